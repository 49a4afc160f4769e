/*
 * Turns the message set up in the mailer's members into a checked, composed SmtpJob, hands it to
 * the transport and turns the transport's signals into the mailer's own events. Sending at once,
 * composing ahead and composing in the background all go through composeJob(), and both
 * sendComposed() overloads end in the one that queues the job. The queue m_onItsWay mirrors what
 * the transport holds, in the same order: onFinished() takes its first entry for each finished
 * signal. Failure details arrive as separate signals before that and wait in the m_wire members
 * until then.
 */
#include "sending/SmtpMailer.h"

#include "sending/AttachmentCache.h"
#include "sending/CurlSmtpTransport.h"
#include "common/ProgramFolder.h"
#include "sending/MailAddress.h"
#include "sending/MessageFile.h"
#include "sending/MimeComposer.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

namespace lw {

namespace {

// Attachments beyond this size go into a message composed in a file rather than in memory:
// composing and sending then take about the same memory whatever the attachments' size.
constexpr qint64 kLargestAttachmentsInMemory = 1024 * 1024;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// SMTP takes a path of at most 256 octets, its angle brackets included (RFC 5321 4.5.3.1.3).
constexpr qsizetype kLongestAddress = 254;

// Why the address is too long to go into the envelope (libcurl fails a much longer one as if
// memory had run out); empty when it is not.
QString lengthProblem(const QString& address)
{
    const QString ascii = withAsciiDomain(address);
    // Counts UTF-8 bytes of the form that will be sent, not characters. A domain without an ASCII
    // form is measured as typed here and refused later by addressProblem(). An empty reply address
    // measures 0 and passes.
    if ((ascii.isEmpty() ? address : ascii).toUtf8().size() <= kLongestAddress)
        return {};
    return QStringLiteral("is too long to send (%1 characters; SMTP takes at most %2)")
        .arg(address.size())
        .arg(kLongestAddress);
}

// Why the address cannot go into the envelope and the headers; empty when it can. The domain
// is then in its ASCII form (*ascii).
QString addressProblem(const QString& address, QString* ascii)
{
    if (hasUnreadableCharacter(address))
        return QStringLiteral("holds a character that could not be read");
    if (holdsSeveralAddresses(address))
        return QStringLiteral("holds more than one address");
    *ascii = withAsciiDomain(address);
    if (ascii->isEmpty())
        return QStringLiteral("has a domain that cannot be written in ASCII");
    return {};
}

} // namespace

SmtpMailer::SmtpMailer(QObject* parent) : SmtpMailer(std::make_unique<CurlSmtpTransport>(), parent) {}

SmtpMailer::SmtpMailer(std::unique_ptr<MailTransport> transport, QObject* parent)
    : QObject(parent), m_transport(std::move(transport)), m_attachments(std::make_unique<AttachmentCache>()),
      m_composer(std::make_unique<QThreadPool>())
{
    // One thread, so messages composed in the background are written one after another, in the
    // order they were asked for.
    m_composer->setMaxThreadCount(1);
    connect(m_transport.get(), &MailTransport::progress, this, &SmtpMailer::onProgress);
    connect(m_transport.get(), &MailTransport::status, this, [this](const QString& line) {
        if (isReporting())
            emit statusChanged(line);
    });
    // This and the next two signals only leave a note about the message on the wire. onFinished()
    // reads and clears the notes, so they count for a message only when they come before its
    // finished signal.
    connect(m_transport.get(), &MailTransport::sessionRefused, this, [this] { m_wireSessionRefused = true; });
    connect(m_transport.get(), &MailTransport::certificateUnusable, this,
            [this] { m_wireCertificateUnusable = true; });
    connect(m_transport.get(), &MailTransport::inDoubt, this, [this] { m_wireInDoubt = true; });
    connect(m_transport.get(), &MailTransport::finished, this, &SmtpMailer::onFinished);
}

// Defined here, where the types the header only declares are complete. Members are destroyed in
// reverse order, so m_composer goes before the transport, and its destructor waits for messages
// still being written.
SmtpMailer::~SmtpMailer() = default;

void SmtpMailer::openConnection()
{
    m_connectionOpen = true;
}

void SmtpMailer::closeConnection()
{
    // Jobs already handed over carry their own copy of this flag in keepConnection; clearing it
    // changes only those that follow.
    m_connectionOpen = false;
    m_transport->closeConnection();
}

bool SmtpMailer::refuse(const QString& reason)
{
    // The reason often quotes what the user typed, such as a host or an address, so control
    // characters are taken out before it is kept for display.
    m_lastError = withoutControlCharacters(reason);
    return false;
}

std::nullopt_t SmtpMailer::refused(const QString& reason)
{
    refuse(reason);
    return std::nullopt;
}

bool SmtpMailer::send()
{
    m_lastError.clear();
    // Stricter than sendComposed(): send() does not queue behind a live message, even when the
    // transport takes messages ahead.
    if (isBusy())
        return refuse(QStringLiteral("A message is still being sent"));
    const auto job = compose();
    return job && sendComposed(*job);
}

std::optional<SmtpJob> SmtpMailer::compose()
{
    auto composing = composeJob(false);
    if (!composing)
        return std::nullopt;
    QString error;
    // Nothing to wait for here: without the background thread the message is already in the job or
    // in its file, and composing errors were refused above.
    auto job = composing->take(&error);
    if (!job)
        return refused(error);
    return job;
}

std::optional<ComposingJob> SmtpMailer::composeInBackground()
{
    return composeJob(true);
}

std::optional<SmtpJob> ComposingJob::take(QString* error)
{
    // get() blocks until the composing thread has delivered and uses up the future, and the job is
    // moved out below, so take() is for one call. A job without a future already holds its message
    // or file.
    if (m_mail.valid()) {
        WrittenMessage mail = m_mail.get();
        if (!mail.error.isEmpty()) {
            if (error)
                *error = mail.error;
            return std::nullopt;
        }
        m_job.message = std::move(mail.bytes);
    }
    return std::move(m_job);
}

std::optional<ComposingJob> SmtpMailer::composeJob(bool inBackground)
{
    // The checks run from cheap to costly: server, addresses, then attachments, and the message is
    // composed last. The first problem ends the call with its reason in m_lastError.
    m_lastError.clear();
    const QString host = m_smtpHost.trimmed();
    if (!isSafeHostName(host))
        return refused(QStringLiteral("No usable SMTP server : ") + host);
    if (m_smtpPort < 1 || m_smtpPort > 65535)
        return refused(QStringLiteral("No usable SMTP port (1 to 65535) for the server ") + host +
                       QStringLiteral(" : ") + QString::number(m_smtpPort));

    QString recipient = m_recipient.trimmed();
    QString sender = m_senderAddress.trimmed();
    QString replyTo = m_replyTo.trimmed();
    // These addresses go into SMTP commands and headers as they are: whatever the check level,
    // nothing that could end the command or the header gets through.
    if (!isSafeEnvelopeAddress(recipient))
        return refused(QStringLiteral("Empty or incorrect recipient address : ") + recipient);
    if (!isSafeEnvelopeAddress(sender))
        return refused(QStringLiteral("Empty or incorrect sender address : ") + sender);
    if (!replyTo.isEmpty() && !isSafeEnvelopeAddress(replyTo))
        return refused(QStringLiteral("Incorrect reply address : ") + replyTo);
    // Whatever the check level; the address itself is left out, as it may be of any length.
    if (const QString problem = lengthProblem(recipient); !problem.isEmpty())
        return refused(QStringLiteral("The recipient address ") + problem);
    if (const QString problem = lengthProblem(sender); !problem.isEmpty())
        return refused(QStringLiteral("The sender address ") + problem);
    if (const QString problem = lengthProblem(replyTo); !problem.isEmpty())
        return refused(QStringLiteral("The reply address ") + problem);
    if (m_addressCheckLevel != 0) {
        if (!isWellFormedMailAddress(recipient))
            return refused(QStringLiteral("Incorrect recipient address : ") + recipient);
        if (!isWellFormedMailAddress(sender))
            return refused(QStringLiteral("Incorrect sender address : ") + sender);
        if (!replyTo.isEmpty() && !isWellFormedMailAddress(replyTo))
            return refused(QStringLiteral("Incorrect reply address : ") + replyTo);
    }
    // Nor, whatever the check level, an address other than the one given: the envelope and the
    // headers name the same single mailbox.
    QString ascii;
    if (const QString problem = addressProblem(recipient, &ascii); !problem.isEmpty())
        return refused(QStringLiteral("The recipient address ") + problem + QStringLiteral(" : ") + recipient);
    // From here on the ASCII form is used, so the envelope and the headers carry the same text.
    recipient = ascii;
    if (const QString problem = addressProblem(sender, &ascii); !problem.isEmpty())
        return refused(QStringLiteral("The sender address ") + problem + QStringLiteral(" : ") + sender);
    sender = ascii;
    if (!replyTo.isEmpty()) {
        if (const QString problem = addressProblem(replyTo, &ascii); !problem.isEmpty())
            return refused(QStringLiteral("The reply address ") + problem + QStringLiteral(" : ") + replyTo);
        replyTo = ascii;
    }

    mime::MailParts parts;
    // A line break in a name or subject would end its header line, so these texts are stripped of
    // control characters. The body keeps its line breaks.
    parts.senderName = utf8(withoutControlCharacters(m_senderName).trimmed());
    parts.senderAddress = utf8(sender);
    parts.replyTo = utf8(replyTo);
    parts.recipient = utf8(recipient);
    parts.subject = utf8(withoutControlCharacters(m_subject));
    parts.body = utf8(m_body);
    parts.html = m_html;
    parts.priority = m_priority;
    parts.readReceipt = m_readReceipt;

    // Splitting at an empty delimiter would cut the text into single characters, so without a
    // delimiter the whole text is one path. With ";", "a.pdf; b.pdf;" gives two paths: the blanks
    // are trimmed and the empty last entry is skipped.
    const QStringList entries =
        m_listDelimiter.isEmpty() ? QStringList{m_attachmentPaths} : m_attachmentPaths.split(m_listDelimiter);
    QList<QFileInfo> files;
    qint64 attachedBytes = 0;
    for (const QString& entry : entries) {
        const QString path = entry.trimmed();
        if (path.isEmpty())
            continue;
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            return refused(QStringLiteral("Attachment not found : ") + path);
        // The sum decides, not the single file: two attachments of 600 KB make 1228800 bytes, over
        // the limit of 1048576, and send the message to a file.
        attachedBytes += file.size();
        files.append(file);
    }
    // Small attachments are encoded once and taken from the cache while their file stays the
    // same; large ones are read as the message is written.
    const bool inMemory = attachedBytes <= kLargestAttachmentsInMemory;
    for (const QFileInfo& file : std::as_const(files)) {
        QString error;
        const auto attachment = m_attachments->get(file.absoluteFilePath(), inMemory, &error);
        if (!attachment)
            return refused(error);
        parts.attachments.push_back({QFile::encodeName(file.absoluteFilePath()).toStdString(),
                                     utf8(withoutControlCharacters(file.fileName())),
                                     utf8(attachment->contentType), attachment->encoded, attachment->charset});
    }
    m_attachments->keepOnlyUsed();

    ComposingJob composing;
    SmtpJob& job = composing.m_job;
    if (!inMemory) {
        // Composed into a file of the program's working folder; where none can be written,
        // in memory after all.
        QString fileError;
        if (auto file = MessageFile::create(tempHtmFolder(), &fileError)) {
            // Runs on the calling thread, even for composeInBackground(). If composing into the
            // file fails, the file is let go and the message is composed again in memory below; an
            // error reported to the caller comes from that second attempt.
            const mime::ComposedMail mail = mime::composeMessage(parts, file->descriptor());
            if (mail.error.empty()) {
                file->setSize(mail.size);
                job.messageFile = std::move(file);
            }
        }
    }
    if (!job.messageFile && inBackground) {
        // The parts hold copies of every text and the attachments' encodings, shared read-only.
        auto mail = std::make_shared<std::promise<WrittenMessage>>();
        // The promise sits behind a shared pointer because the pool's task must be copyable and a
        // promise is not. Letting go of this future does not wait for the thread.
        composing.m_mail = mail->get_future();
        // The task owns its parts and touches no member of the mailer, so the next message can be
        // set up meanwhile. A composing error travels in WrittenMessage, not in m_lastError.
        m_composer->start([mail, parts = std::move(parts)] {
            const mime::ComposedMail composed = mime::composeMessage(parts);
            mail->set_value({QByteArray::fromStdString(composed.bytes), QString::fromStdString(composed.error)});
        });
    } else if (!job.messageFile) {
        const mime::ComposedMail mail = mime::composeMessage(parts);
        if (!mail.error.empty())
            return refused(QString::fromStdString(mail.error));
        job.message = QByteArray::fromStdString(mail.bytes);
    }

    // Server settings are copied as they stand now; later changes to the members do not reach this
    // job. Its attempt, hold and connection flag are filled in by sendComposed().
    job.server.host = host;
    job.server.port = m_smtpPort;
    job.server.useLogin = m_useLogin;
    job.server.userName = m_loginName;
    job.server.password = m_loginPassword;
    job.server.caCertificates = m_caCertificates;
    job.mailFrom = sender;
    job.recipient = recipient;

    return composing;
}

qsizetype SmtpMailer::liveCount() const
{
    // Dropped messages stay in the list until the transport finishes them, but they no longer make
    // the mailer busy or use up a place in the queue.
    return std::count_if(m_onItsWay.cbegin(), m_onItsWay.cend(), [](const OnItsWay& m) { return !m.dropped; });
}

bool SmtpMailer::isBusy() const
{
    return liveCount() > 0;
}

bool SmtpMailer::takesMessagesAhead() const
{
    return m_transport->takesMessagesAhead();
}

void SmtpMailer::releaseMessageEnd(quint64 hold)
{
    for (OnItsWay& message : m_onItsWay) {
        // A message that has finished is no longer in the list, and one released or dropped is
        // passed over, so a late or repeated call does nothing.
        if (message.endHold == hold && !message.released && !message.dropped) {
            message.released = true;
            m_transport->releaseMessageEnd(hold);
            return;
        }
    }
}

void SmtpMailer::dropHeldMessages()
{
    for (OnItsWay& message : m_onItsWay) {
        if (message.endHold != 0 && !message.released && !message.dropped) {
            // Marked, not removed: the transport still reports an end for it, and onFinished()
            // matches ends to entries by position. Removing it here would make its end count for
            // the message behind it.
            message.dropped = true;
            m_transport->dropMessageEnd(message.endHold);
        }
    }
}

void SmtpMailer::holdWaitingMessages(bool hold)
{
    m_transport->holdWaitingMessages(hold);
}

void SmtpMailer::abort()
{
    // No state changes here; the failure comes back through the finished signal and onFinished(),
    // like any other outcome.
    m_transport->cancel();
}

bool SmtpMailer::sendComposed(ComposingJob job, bool holdEnd)
{
    if (job.m_mail.valid())
        job.m_job.writing = job.m_mail.share();
    return sendComposed(std::move(job.m_job), holdEnd);
}

bool SmtpMailer::sendComposed(SmtpJob job, bool holdEnd)
{
    m_lastError.clear();
    const qsizetype live = liveCount();
    // With a transport that takes messages ahead, 0, 1 or 2 live messages let another one in and 3
    // refuse it: one on the wire and two waiting. Otherwise a single live message refuses it.
    if (live > (m_transport->takesMessagesAhead() ? kMessagesAhead : 0))
        return refuse(QStringLiteral("A message is still being sent"));
    // Nothing live is left, so a new series begins: old failure results are cleared and the
    // attempt number moves on. A message queued behind a live one keeps the number, and so shares
    // a refused session with it.
    if (live == 0) {
        m_sessionRefused = false;
        m_certificateUnusable = false;
        m_inDoubt = false;
        ++m_attempt;
    }
    job.attempt = m_attempt;
    job.keepConnection = m_connectionOpen;
    // Numbers start at 1 and are not reused, as 0 stands for a message that is not held.
    job.endHold = holdEnd ? ++m_lastHold : 0;
    // With entries in the list, dropped ones included, the percentage belongs to the first of
    // them; onFinished() resets it when that one ends.
    if (m_onItsWay.isEmpty())
        m_percent = -1;
    // Listed before the transport gets the job, so that a signal raised during send() already
    // finds its entry.
    m_onItsWay.append({job.endHold, false, false});
    m_transport->send(job);
    return true;
}

void SmtpMailer::onProgress(int percent)
{
    // Only rising values pass: 10, 10, 5, 20 are reported as 10 and 20. The start value of -1 lets
    // a first 0 through.
    if (!isReporting() || percent <= m_percent)
        return;
    m_percent = percent;
    emit progress(percent);
}

void SmtpMailer::onFinished(bool succeeded, const QString& explanation)
{
    if (m_onItsWay.isEmpty())
        return;
    const OnItsWay message = m_onItsWay.takeFirst();
    // The notes and the percentage are taken and reset even for a dropped message; left standing,
    // they would be counted against the next one.
    const bool sessionRefused = std::exchange(m_wireSessionRefused, false);
    const bool certificateUnusable = std::exchange(m_wireCertificateUnusable, false);
    const bool inDoubt = std::exchange(m_wireInDoubt, false);
    const int percent = std::exchange(m_percent, -1);
    if (message.dropped)
        return;
    // Set before the events below, so their receivers can already ask why the message failed. The
    // entry is off the list by then too, so a receiver may hand over the next message.
    m_sessionRefused = !succeeded && sessionRefused;
    m_certificateUnusable = m_sessionRefused && certificateUnusable;
    m_inDoubt = !succeeded && inDoubt;
    if (succeeded) {
        // The window empties the message's bar at 100 for the next message.
        if (percent < 100)
            emit progress(100);
        emit sendSucceeded();
    } else {
        emit sendFailed(explanation);
    }
    emit sendFinished(succeeded);
}

} // namespace lw
