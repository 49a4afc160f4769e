#include "sending/CurlSmtpWorker.h"

#include "common/SafeFile.h"
#include "sending/MailAddress.h"
#include "settings/SmtpServerAddress.h"

#include <QMutexLocker>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace lw {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// RFC 5321 4.5.3.2.6: the reply to the end of the message may take up to ten minutes.
constexpr long kReplyTimeoutSeconds = 600;
constexpr int kPollMilliseconds = 1000;
// A server's refusal of the login is kept up to this length, whatever it sends.
constexpr qsizetype kLongestAuthRefusal = 512;
// Why a message broken off by the user's Stop failed.
const QString kStoppedByUser = QStringLiteral("Sending stopped by the user");
// A bundle of every public certificate authority is about 200 KB.
constexpr qint64 kCaCertificatesLimit = 4 * 1024 * 1024;

// The trust anchors named for the server: the file of the SMTP account dialog, else the bundle
// in SSL_CERT_FILE; empty when neither names one. The file is read here, as a regular file of
// a bounded size, and libcurl gets its bytes: libcurl would open whatever stands there, and a
// FIFO would hold the mailer thread, and Stop with it, for ever. False, with a reason that
// names the file, when it cannot be used.
bool readCaCertificates(const SmtpServer& server, QByteArray* bytes, QString* error)
{
    const bool fromAccount = !server.caCertificates.isEmpty();
    const QString path = fromAccount ? server.caCertificates : qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty())
        return true;
    const QString file = fromAccount ? QStringLiteral("The certificate file named in the SMTP account dialog")
                                     : QStringLiteral("The certificate file named by SSL_CERT_FILE");
    bool cut = false;
    QString reason;
    const std::optional<QByteArray> read = readRegularFile(path, kCaCertificatesLimit, &cut, &reason);
    if (!read) {
        *error = file + QStringLiteral(" cannot be used : ") + reason;
        return false;
    }
    if (cut || read->isEmpty()) {
        *error = file +
                 (cut ? QStringLiteral(" is larger than a certificate file can be (%1 MB) : ")
                            .arg(kCaCertificatesLimit / (1024 * 1024))
                      : QStringLiteral(" is empty : ")) +
                 path;
        return false;
    }
    *bytes = *read;
    return true;
}

QString serverUrl(const SmtpServer& server)
{
    QString host = server.host;
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    // RFC 5321 4.1.1.1: EHLO names this machine; libcurl takes that name from the URL's path.
    static const QString ehloName = [] {
        const QString name = QSysInfo::machineHostName();
        return isSafeHostName(name) && !name.contains(':') ? name : QStringLiteral("localhost");
    }();
    // Port 465 speaks TLS from the first byte (RFC 8314 3.3); any other port may use STARTTLS.
    const QString scheme = server.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp");
    return scheme + "://" + host + ':' + QString::number(server.port) + '/' + ehloName;
}

// Whether an SMTP reply ends with this line: "250-" goes on, "250 " ends it (RFC 5321 4.2.1).
bool isLastReplyLine(const QString& line)
{
    return line.size() <= 3 || line.at(3) != '-';
}

// A line of a reply as libcurl reads one: three digits, then a blank, "-" or nothing. libcurl
// passes over any other line a server sends, as if it were not there.
bool isReplyLine(const QString& line)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    return line.size() >= 3 && isDigit(line.at(0)) && isDigit(line.at(1)) && isDigit(line.at(2)) &&
           (line.size() == 3 || line.at(3) == u' ' || line.at(3) == u'-');
}

} // namespace

CurlSmtpWorker::CurlSmtpWorker() = default;

CurlSmtpWorker::~CurlSmtpWorker()
{
    closeConnection();
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

void CurlSmtpWorker::holdMessageEnd(quint64 hold)
{
    QMutexLocker lock(&m_endLock);
    m_ends.insert(hold, MessageEnd::Held);
}

void CurlSmtpWorker::releaseMessageEnd(quint64 hold)
{
    QMutexLocker lock(&m_endLock);
    auto end = m_ends.find(hold);
    if (end == m_ends.end() || *end != MessageEnd::Held)
        return;
    *end = MessageEnd::Released;
    m_endReleased.wakeAll();
}

void CurlSmtpWorker::dropMessageEnd(quint64 hold)
{
    QMutexLocker lock(&m_endLock);
    auto end = m_ends.find(hold);
    if (end == m_ends.end() || *end != MessageEnd::Held)
        return;
    *end = MessageEnd::Dropped;
    m_endReleased.wakeAll();
}

void CurlSmtpWorker::dropHeldMessageEnds()
{
    QMutexLocker lock(&m_endLock);
    for (MessageEnd& end : m_ends) {
        if (end == MessageEnd::Held)
            end = MessageEnd::Dropped;
    }
    m_endReleased.wakeAll();
}

void CurlSmtpWorker::holdWaitingMessages(bool hold)
{
    QMutexLocker lock(&m_endLock);
    m_waitingHeld = hold;
    m_endReleased.wakeAll();
}

bool CurlSmtpWorker::isMessageEndHeld()
{
    if (m_endHold == 0)
        return false;
    QMutexLocker lock(&m_endLock);
    return m_ends.value(m_endHold, MessageEnd::Released) == MessageEnd::Held;
}

bool CurlSmtpWorker::waitForMessageEnd()
{
    if (m_endHold == 0)
        return !m_aborted;
    QMutexLocker lock(&m_endLock);
    while (m_ends.value(m_endHold, MessageEnd::Released) == MessageEnd::Held && !m_aborted)
        m_endReleased.wait(&m_endLock);
    return m_ends.value(m_endHold, MessageEnd::Released) == MessageEnd::Released && !m_aborted;
}

void CurlSmtpWorker::abort()
{
    m_aborted = true;
    {
        QMutexLocker lock(&m_endLock);
        m_endReleased.wakeAll();
    }
    QMutexLocker lock(&m_lock);
    // Shutting the sockets down makes every wait on the server end at once, QUIT included.
    for (curl_socket_t socket : std::as_const(m_sockets))
        ::shutdown(socket, SHUT_RDWR);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

bool CurlSmtpWorker::enqueue(const SmtpJob& job, quint64 serial)
{
    QMutexLocker lock(&m_queueLock);
    m_queue.append({job, serial});
    return !std::exchange(m_running, true);
}

bool CurlSmtpWorker::enqueueClose()
{
    QMutexLocker lock(&m_queueLock);
    m_queue.append({SmtpJob(), 0});
    return !std::exchange(m_running, true);
}

void CurlSmtpWorker::runQueued()
{
    for (;;) {
        Queued next;
        {
            QMutexLocker lock(&m_queueLock);
            if (m_queue.isEmpty()) {
                m_running = false;
                return;
            }
            next = m_queue.takeFirst();
        }
        if (next.serial == 0)
            closeConnection();
        else
            run(next.job, next.serial);
    }
}

void CurlSmtpWorker::closeConnection()
{
    QMutexLocker lock(&m_lock);
    if (m_multi) {
        CURLM* multi = m_multi;
        m_multi = nullptr;
        lock.unlock();
        // Ends the cached connection with QUIT (RFC 5321 4.1.1.10).
        curl_multi_cleanup(multi);
    }
}

void CurlSmtpWorker::startAttempt()
{
    m_readError.clear();
    m_envelopeRefusal.clear();
    m_sent = 0;
    m_percent = -1;
    m_inAuthentication = false;
    m_authRefusal.clear();
    m_loginUnanswered = false;
    m_reachedMessage = false;
    m_handedOverEnd = false;
    m_repliedAfterEnd = false;
    m_lastErrorReply.clear();
    m_errorBuffer[0] = '\0';
}

void CurlSmtpWorker::releaseMessage()
{
    m_message.clear();
    m_messageFile.reset(); // a message file goes with its last holder
}

void CurlSmtpWorker::run(const SmtpJob& job, quint64 serial)
{
    {
        QMutexLocker lock(&m_reportLock);
        m_reportSerial = serial;
        m_reportLines.clear();
        m_reportPercent = -1;
    }
    m_endHold = job.endHold;
    bool dropped = false;
    if (m_endHold != 0) {
        QMutexLocker lock(&m_endLock);
        // Held before it began: the server sees no transaction until the owner goes on.
        while (m_waitingHeld && !m_aborted && m_ends.value(m_endHold) == MessageEnd::Held)
            m_endReleased.wait(&m_endLock);
        dropped = m_ends.value(m_endHold) == MessageEnd::Dropped;
    }
    if (dropped)
        finish(false, QStringLiteral("The message was withdrawn before it went out"));
    else
        send(job);
    if (m_endHold != 0) {
        QMutexLocker lock(&m_endLock);
        m_ends.remove(m_endHold);
        m_endHold = 0;
    }
}

void CurlSmtpWorker::send(const SmtpJob& job)
{
    m_message = job.message;
    if (job.writing.valid()) {
        const WrittenMessage& written = job.writing.get();
        if (!written.error.isEmpty()) {
            finish(false, withoutControlCharacters(written.error));
            return;
        }
        m_message = written.bytes;
    }
    m_messageFile = job.messageFile;
    m_messageSize = m_messageFile ? m_messageFile->size() : m_message.size();
    m_utf8Address.clear();
    for (const QString& address : {job.mailFrom, job.recipient}) {
        if (m_utf8Address.isEmpty() && needsSmtpUtf8(address))
            m_utf8Address = address;
    }
    startAttempt();

    if (m_aborted) {
        releaseMessage();
        finish(false, kStoppedByUser);
        return;
    }
    if (job.attempt != 0 && job.attempt == m_refusedAttempt) {
        // The same login again would only be refused again.
        releaseMessage();
        refuseSession(job, m_attemptRefusal, m_attemptRefusalIsCertificate);
        return;
    }
    QByteArray caCertificates;
    if (job.server.useLogin) {
        QString refusal;
        if (!readCaCertificates(job.server, &caCertificates, &refusal)) {
            // No message can go to this server without it.
            releaseMessage();
            refuseSession(job, withoutControlCharacters(refusal), true);
            return;
        }
    }

    // A server may end a connection between two messages: with 421 when it takes no more over
    // it (RFC 5321 3.8), or by simply closing it. The message then goes once more, over a new
    // connection, as long as the server cannot have taken it.
    for (int attempt = 1;; ++attempt) {
        curl_slist* recipients = nullptr;
        QString error;
        bool ok = setUp(job, caCertificates, &recipients, &error);
        if (ok && attempt > 1 && curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L) != CURLE_OK) {
            error = QStringLiteral("The mail library refused the settings of the message");
            ok = false;
        }
        if (!ok) {
            curl_slist_free_all(recipients);
            releaseMessage();
            finish(false, error);
            return;
        }
        const CURLcode result = perform(&error);
        curl_slist_free_all(recipients);

        if (result == CURLE_OK && error.isEmpty()) {
            releaseMessage();
            finish(true, QString());
            return;
        }
        if (attempt == 1 && isWorthAnotherConnection(result, error)) {
            addLine(QStringLiteral("The server ended the connection; the message goes again over a new one"));
            startAttempt();
            continue;
        }
        // Nothing of a message that did not go out is kept until the next one.
        releaseMessage();
        if (m_handedOverEnd && !m_repliedAfterEnd) {
            // No answer to the end of the message, whether the user stopped the wait or the
            // connection was lost: sending it again could deliver it twice.
            emit inDoubt();
            finish(false, QStringLiteral("The server did not confirm the message to ") + job.recipient +
                              QStringLiteral(", so it may or may not have been delivered"));
            return;
        }
        // Whatever libcurl made of the cut (a callback's abort, a read from a closed socket).
        if (m_aborted)
            error = kStoppedByUser;
        if (error.isEmpty())
            error = !m_envelopeRefusal.isEmpty() ? m_envelopeRefusal : m_readError;
        if (error.isEmpty())
            error = failureText(result, job);
        // An address this server cannot take is this message's failure, not the session's.
        if (!m_reachedMessage && !m_aborted && m_envelopeRefusal.isEmpty())
            refuseSession(job, withoutControlOrFormatCharacters(error).trimmed(),
                          result == CURLE_SSL_CACERT_BADFILE);
        else
            finish(false, withoutControlOrFormatCharacters(error).trimmed());
        return;
    }
}

bool CurlSmtpWorker::isWorthAnotherConnection(CURLcode result, const QString& multiError) const
{
    // Once libcurl has the end of the message, the server may have committed it.
    if (m_aborted || !multiError.isEmpty() || m_handedOverEnd || !m_envelopeRefusal.isEmpty() ||
        !m_readError.isEmpty())
        return false;
    // A login this connection sent and the server never accepted, whether it answered 421 or
    // closed the connection: a new connection would only try the same password again, and
    // servers lock an account after a few failures.
    if (m_loginUnanswered)
        return false;
    if (m_lastErrorReply.startsWith(QLatin1String("421")))
        return true;
    if (!m_lastErrorReply.isEmpty())
        return false; // a refusal of the session or of the message: the same again would fail
    switch (result) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true; // the connection was lost
    default:
        return false;
    }
}

QString CurlSmtpWorker::failureText(CURLcode result, const SmtpJob& job) const
{
    const QString library = QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result));
    // A failure of the connection itself names the host and the port tried: the port may be the
    // one typed after the host, or the configured one.
    const QString server =
        SmtpServerAddress{job.server.host, job.server.port, std::nullopt}.toDisplayString();
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The certificate of the SMTP server ") + server +
               QStringLiteral(" could not be verified (") + library +
               QStringLiteral("). The password is only sent to a server whose certificate is trusted: name "
                              "the file of its certificate in the SMTP account dialog (Options, Parameters).");
    case CURLE_SSL_CACERT_BADFILE:
        if (job.server.caCertificates.isEmpty())
            return QStringLiteral("The certificate file named by SSL_CERT_FILE cannot be read : ") +
                   qEnvironmentVariable("SSL_CERT_FILE");
        return QStringLiteral("The certificate file named in the SMTP account dialog cannot be read : ") +
               job.server.caCertificates;
    default:
        break;
    }
    if (!m_lastErrorReply.isEmpty())
        return m_lastErrorReply + " (" + library + ')';
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("The SMTP server ") + server + QStringLiteral(" cannot be reached (") + library + ')';
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The SMTP server ") + server + QStringLiteral(" did not answer in time (") + library +
               ')';
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No secure connection could be made with the SMTP server ") + server + " (" +
               library + ')';
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The connection to the SMTP server ") + server + QStringLiteral(" was lost (") +
               library + ')';
    default:
        return library;
    }
}

bool CurlSmtpWorker::setUp(const SmtpJob& job, const QByteArray& caCertificates, curl_slist** recipients,
                           QString* error)
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_multi)
            m_multi = curl_multi_init();
    }
    if (!m_easy)
        m_easy = curl_easy_init();
    else
        curl_easy_reset(m_easy); // live connections stay in the multi handle's cache
    if (!m_easy || !m_multi) {
        *error = QStringLiteral("The mail library could not be started");
        return false;
    }

    const SmtpServer& server = job.server;
    const QByteArray url = serverUrl(server).toUtf8();
    const QByteArray from = '<' + job.mailFrom.toUtf8() + '>';
    *recipients = curl_slist_append(nullptr, ('<' + job.recipient.toUtf8() + '>').constData());

    CURL* h = m_easy;
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.constData()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK;
    // A message ended while the server's name is still being looked up (Stop, or the time to
    // connect running out) would otherwise wait for the system's resolver to give up, half a
    // minute or more; libcurl then leaves the lookup's thread to end on its own.
    ok = ok && curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeoutSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAIL_RCPT, *recipients) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_UPLOAD, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_READFUNCTION, &CurlSmtpWorker::readMessage) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_READDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_messageSize)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &CurlSmtpWorker::beforeMail) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PREREQDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlSmtpWorker::onProgress) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, this) == CURLE_OK;
    // The dialogue with the server reaches us only through the debug callback.
    ok = ok && curl_easy_setopt(h, CURLOPT_VERBOSE, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CurlSmtpWorker::onDebug) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_DEBUGDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &CurlSmtpWorker::onSocketOpened) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CurlSmtpWorker::onSocketClosed) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK;
    if (!job.keepConnection)
        ok = ok && curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;

    // A password never crosses the network in clear: with a login, STARTTLS is required
    // (RFC 3207) and the server's certificate must verify, against the system's store or the
    // file the user named for it. Without a login, STARTTLS is used whenever the server offers
    // it, as relays do between themselves (RFC 3207 4.1): a certificate that cannot be
    // verified still gives an encrypted session, and refusing it would send nothing at all.
    ok = ok && curl_easy_setopt(h, CURLOPT_USE_SSL,
                                long(server.useLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY)) == CURLE_OK;
    if (server.useLogin) {
        // A private CA is trusted the way OpenSSL and the curl tool let a user name one without
        // touching the system's store: a bundle in SSL_CERT_FILE. libcurl itself never reads
        // it, as it is built with the system bundle's path; the system's bundle and folder stay
        // trusted beside the bytes given here.
        if (!caCertificates.isEmpty()) {
            curl_blob blob{const_cast<char*>(caCertificates.constData()), size_t(caCertificates.size()),
                           CURL_BLOB_COPY};
            ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
        }
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
    }
    if (server.useLogin) {
        const QByteArray user = server.userName.toUtf8();
        const QByteArray password = server.password.toUtf8();
        ok = ok && curl_easy_setopt(h, CURLOPT_USERNAME, user.constData()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData()) == CURLE_OK;
    }
    if (!ok)
        *error = QStringLiteral("The mail library refused the settings of the message");
    return ok;
}

CURLcode CurlSmtpWorker::perform(QString* multiError)
{
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        *multiError = QStringLiteral("The mail library could not start the message");
        return CURLE_FAILED_INIT;
    }
    for (bool done = false; !done;) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(m_multi, &running);
        if (code != CURLM_OK) {
            *multiError = QString::fromUtf8(curl_multi_strerror(code));
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (m_aborted) {
            *multiError = kStoppedByUser;
            break;
        }
        curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    // Removing a message that did not end closes its connection without QUIT.
    curl_multi_remove_handle(m_multi, m_easy);
    return result;
}

int CurlSmtpWorker::beforeMail(void* self, char*, char*, int, int)
{
    // Called once the session is ready (greeting, EHLO, STARTTLS, login), before MAIL FROM. An
    // address with letters outside ASCII in its local part goes only to a server that offers
    // SMTPUTF8 (RFC 6531 3.4); libcurl would send it to any server as it is. The domain is in
    // its ASCII form already.
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    if (!worker->m_utf8Address.isEmpty() && !worker->m_serverOffersSmtpUtf8) {
        worker->m_envelopeRefusal =
            QStringLiteral("The server does not take addresses with letters outside ASCII (no SMTPUTF8) : ") +
            worker->m_utf8Address;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t CurlSmtpWorker::readMessage(char* buffer, size_t size, size_t count, void* self)
{
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    const qint64 left = worker->m_messageSize - worker->m_sent;
    qint64 n = qMin<qint64>(left, qint64(size * count));
    if (n > 0 && n == left) {
        // This read would end the text, and libcurl ends the message right after it. A held end
        // keeps the text's last byte back until the release.
        if (n > 1 && worker->isMessageEndHeld())
            --n;
        else if (!worker->waitForMessageEnd())
            return CURL_READFUNC_ABORT;
    }
    if (n > 0) {
        if (!worker->m_messageFile) {
            std::memcpy(buffer, worker->m_message.constData() + worker->m_sent, size_t(n));
        } else if (worker->m_messageFile->read(worker->m_sent, buffer, n) != n) {
            worker->m_readError = QStringLiteral("The message could not be read back from its temporary file : ") +
                                  QString::fromLocal8Bit(std::strerror(errno));
            return CURL_READFUNC_ABORT;
        }
        worker->m_sent += n;
        if (n == left)
            worker->m_handedOverEnd = true;
    }
    if (n == left)
        worker->setPercent(100);
    return size_t(n);
}

int CurlSmtpWorker::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    if (ulTotal > 0) {
        worker->setPercent(int(std::clamp<curl_off_t>(ulNow * 100 / ulTotal, 0, 100)));
    }
    return worker->m_aborted ? 1 : 0;
}

int CurlSmtpWorker::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    const char* end = data + size;
    for (const char* line = data; line < end;) {
        const char* lineEnd = std::find_if(line, end, [](char c) { return c == '\r' || c == '\n'; });
        if (lineEnd > line)
            worker->dialogueLine(type == CURLINFO_HEADER_IN, QString::fromUtf8(line, lineEnd - line));
        line = lineEnd + 1;
    }
    return 0;
}

void CurlSmtpWorker::dialogueLine(bool fromServer, const QString& line)
{
    // Nothing of the authentication is shown: the client's lines carry the credentials, and
    // the server's 334 challenges may echo them (RFC 4954 4).
    if (!fromServer) {
        if (line.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive)) {
            m_inAuthentication = true;
            m_loginUnanswered = true;
        }
        // RFC 5321 4.1.1.1: each greeting gets the server's extensions anew (after STARTTLS too).
        // Only the reply to EHLO names extensions; HELO, libcurl's fallback when EHLO is
        // refused, offers none whatever its reply says.
        const bool ehlo = line.startsWith(QLatin1String("EHLO "), Qt::CaseInsensitive);
        if (ehlo || line.startsWith(QLatin1String("HELO "), Qt::CaseInsensitive))
            m_serverOffersSmtpUtf8 = false;
        m_ehloReplyLines = ehlo ? 0 : -1;
        // RFC 5321 3.3: a mail transaction starts with MAIL; everything before it is the session.
        if (line.startsWith(QLatin1String("MAIL FROM"), Qt::CaseInsensitive))
            m_reachedMessage = true;
        if (!m_inAuthentication)
            addLine(withoutControlCharacters(line));
        return;
    }
    if (m_handedOverEnd)
        m_repliedAfterEnd = true;
    if (m_inAuthentication) {
        if (line.startsWith(QLatin1String("334")))
            return;
        // A refusal of the login (RFC 4954 6: 535, 454...) is the server's own verdict, not a
        // challenge: the user is told it, all its lines, while it stays out of the status lines.
        if (line.startsWith('4') || line.startsWith('5')) {
            if (!m_authRefusal.isEmpty())
                m_authRefusal += ' ';
            m_authRefusal += QStringView(line).left(kLongestAuthRefusal);
            m_authRefusal.truncate(kLongestAuthRefusal);
        }
        if (isLastReplyLine(line)) {
            m_inAuthentication = false;
            if (line.startsWith('2'))
                m_loginUnanswered = false;
            if (!m_authRefusal.isEmpty())
                m_lastErrorReply = withoutControlOrFormatCharacters(std::exchange(m_authRefusal, QString()));
        }
        return;
    }
    if (m_ehloReplyLines >= 0 && isReplyLine(line)) {
        // RFC 5321 4.1.1.1: the first line of the reply names the server, each later one an
        // extension; a reply that does not end in 250, the code that accepts EHLO, offers nothing.
        if (++m_ehloReplyLines > 1 && line.size() > 4 && line.startsWith(QLatin1String("250")) &&
            QStringView(line).mid(4).trimmed().compare(QLatin1String("SMTPUTF8"), Qt::CaseInsensitive) == 0)
            m_serverOffersSmtpUtf8 = true;
        if (isLastReplyLine(line)) {
            if (!line.startsWith(QLatin1String("250")))
                m_serverOffersSmtpUtf8 = false;
            m_ehloReplyLines = -1;
        }
    }
    if (line.startsWith('4') || line.startsWith('5'))
        m_lastErrorReply = withoutControlOrFormatCharacters(line);
    addLine(withoutControlOrFormatCharacters(line));
}

void CurlSmtpWorker::addLine(const QString& line)
{
    QMutexLocker lock(&m_reportLock);
    m_reportLines.append(line);
}

void CurlSmtpWorker::setPercent(int percent)
{
    if (percent <= m_percent)
        return;
    m_percent = percent;
    QMutexLocker lock(&m_reportLock);
    m_reportPercent = percent;
}

QStringList CurlSmtpWorker::takeReport(quint64 serial, int* percent)
{
    QMutexLocker lock(&m_reportLock);
    if (serial != m_reportSerial) {
        *percent = -1;
        return {};
    }
    *percent = std::exchange(m_reportPercent, -1);
    return std::exchange(m_reportLines, {});
}

void CurlSmtpWorker::finish(bool succeeded, const QString& explanation)
{
    // Only this thread changes the serial: it is read here without the lock.
    int percent = -1;
    const QStringList lines = takeReport(m_reportSerial, &percent);
    emit finished(succeeded, explanation, lines, percent);
}

void CurlSmtpWorker::refuseSession(const SmtpJob& job, const QString& explanation, bool certificate)
{
    m_refusedAttempt = job.attempt;
    m_attemptRefusal = explanation;
    m_attemptRefusalIsCertificate = certificate;
    if (certificate)
        emit certificateUnusable();
    emit sessionRefused();
    finish(false, explanation);
}

int CurlSmtpWorker::onSocketOpened(void* self, curl_socket_t socket, curlsocktype)
{
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    QMutexLocker lock(&worker->m_lock);
    worker->m_sockets.insert(socket);
    return CURL_SOCKOPT_OK;
}

int CurlSmtpWorker::onSocketClosed(void* self, curl_socket_t socket)
{
    auto* worker = static_cast<CurlSmtpWorker*>(self);
    {
        QMutexLocker lock(&worker->m_lock);
        worker->m_sockets.remove(socket);
    }
    return ::close(socket);
}

} // namespace lw
