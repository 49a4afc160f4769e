/*
 * Turns the mail fields set on the object into a finished message and hands it to a transport, one
 * message at a time. Send() does both steps in one go; Compose() or ComposeInBackground() followed
 * by SendComposed() lets a caller prepare a message while another is still going out. Composing
 * checks the server and addresses first, then gathers attachments, then builds the message in a
 * file or in memory. The busy flag is set in SendComposed() and cleared in onFinished(), and
 * transport signals that arrive outside that span are dropped. A refusal made here leaves its text
 * in m_lastError, while a failed transfer is reported through signals.
 */
#include "sending/vbSendMail.h"

#include "sending/AttachmentCache.h"
#include "sending/CurlSmtpTransport.h"
#include "common/ProgramFolder.h"
#include "sending/MailAddress.h"
#include "sending/MessageFile.h"
#include "sending/MimeComposer.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace lw {

namespace {

// Attachments beyond this size go into a message composed in a file rather than in memory:
// composing and sending then take about the same memory whatever the attachments' size.
constexpr qint64 kLargestAttachmentsInMemory = 1024 * 1024;

std::string utf8(const QString& text)
{
    return text.toStdString();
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

vbSendMail::vbSendMail(QObject* parent) : vbSendMail(std::make_unique<CurlSmtpTransport>(), parent) {}

vbSendMail::vbSendMail(std::unique_ptr<MailTransport> transport, QObject* parent)
    : QObject(parent), m_transport(std::move(transport)), m_attachments(std::make_unique<AttachmentCache>()),
      m_composer(std::make_unique<QThreadPool>())
{
    // One thread means background messages are composed one after another, so several prepared at
    // once do not compete for memory and processor.
    m_composer->setMaxThreadCount(1);
    connect(m_transport.get(), &MailTransport::progress, this, &vbSendMail::onProgress);
    connect(m_transport.get(), &MailTransport::status, this, [this](const QString& line) {
        if (m_isBusy)
            emit Status(line);
    });
    connect(m_transport.get(), &MailTransport::sessionRefused, this, [this] {
        if (m_isBusy)
            m_isSessionRefused = true;
    });
    connect(m_transport.get(), &MailTransport::inDoubt, this, [this] {
        if (m_isBusy)
            m_isInDoubt = true;
    });
    connect(m_transport.get(), &MailTransport::finished, this, &vbSendMail::onFinished);
}

vbSendMail::~vbSendMail() = default;

// Nothing is connected here. The flag is copied into the next job's keepConnection by
// SendComposed(), so it has to be set before that call to count for the message.
void vbSendMail::OpenConnection()
{
    m_isConnectionOpen = true;
}

void vbSendMail::CloseConnection()
{
    m_isConnectionOpen = false;
    m_transport->closeConnection();
}

bool vbSendMail::refuse(const QString& reason)
{
    m_lastError = withoutControlCharacters(reason);
    return false;
}

// The nullopt result converts to any std::optional, so the composing methods can store the reason
// and return in one statement.
std::nullopt_t vbSendMail::refused(const QString& reason)
{
    refuse(reason);
    return std::nullopt;
}

bool vbSendMail::Send()
{
    m_lastError.clear();
    // Checked before composing so that a busy object does not read and encode attachments for
    // nothing; SendComposed() checks again for callers that come to it directly.
    if (m_isBusy)
        return refuse(QStringLiteral("A message is still being sent"));
    // Cleared before composing, not just in SendComposed(): a message refused while composing
    // would otherwise still show the flags of the one before it.
    m_isSessionRefused = false;
    m_isInDoubt = false;
    const auto job = Compose();
    return job && SendComposed(*job);
}

std::optional<SmtpJob> vbSendMail::Compose()
{
    auto composing = composeJob(false);
    if (!composing)
        return std::nullopt;
    QString error;
    auto job = composing->take(&error);
    if (!job)
        return refused(error);
    return job;
}

std::optional<ComposingJob> vbSendMail::ComposeInBackground()
{
    return composeJob(true);
}

// The future is valid only for a message composed in the background, and get() then waits until
// the pool thread has finished it. Without a future the message is already in the job, as bytes or
// as a file. The job is moved out on success, so a ComposingJob can be taken once.
std::optional<SmtpJob> ComposingJob::take(QString* error)
{
    if (m_mail.valid()) {
        const mime::ComposedMail mail = m_mail.get();
        if (!mail.error.empty()) {
            if (error)
                *error = QString::fromStdString(mail.error);
            return std::nullopt;
        }
        m_job.message = QByteArray::fromStdString(mail.bytes);
    }
    return std::move(m_job);
}

std::optional<ComposingJob> vbSendMail::composeJob(bool inBackground)
{
    m_lastError.clear();
    const QString host = SmtpHost.trimmed();
    if (!isSafeHostName(host))
        return refused(QStringLiteral("No usable SMTP server : ") + host);
    if (SmtpPort < 1 || SmtpPort > 65535)
        return refused(QStringLiteral("No usable SMTP port : ") + QString::number(SmtpPort));

    QString recipient = Recipient.trimmed();
    QString sender = SenderAddress.trimmed();
    QString replyTo = ReplyTo.trimmed();
    // These addresses go into SMTP commands and headers as they are: whatever the check level,
    // nothing that could end the command or the header gets through.
    if (!isSafeEnvelopeAddress(recipient))
        return refused(QStringLiteral("Empty or incorrect recipient address : ") + recipient);
    if (!isSafeEnvelopeAddress(sender))
        return refused(QStringLiteral("Empty or incorrect sender address : ") + sender);
    if (!replyTo.isEmpty() && !isSafeEnvelopeAddress(replyTo))
        return refused(QStringLiteral("Incorrect reply address : ") + replyTo);
    if (AddressCheckLevel != 0) {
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
    parts.senderName = utf8(withoutControlCharacters(SenderName).trimmed());
    parts.senderAddress = utf8(sender);
    parts.replyTo = utf8(replyTo);
    parts.recipient = utf8(recipient);
    parts.subject = utf8(withoutControlCharacters(MailSubject));
    parts.body = utf8(MailBody);
    parts.html = HtmlFormat;
    parts.priority = PriorityLevel;
    parts.readReceipt = ReadReceipt;

    // An empty delimiter means the whole text is one path; split() with an empty separator would
    // cut it up between its characters.
    const QStringList entries =
        ListDelimiter.isEmpty() ? QStringList{Attachments} : Attachments.split(ListDelimiter);
    QList<QFileInfo> files;
    qint64 attachedBytes = 0;
    for (const QString& entry : entries) {
        const QString path = entry.trimmed();
        if (path.isEmpty())
            continue;
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            return refused(QStringLiteral("Attachment not found : ") + path);
        // The limit applies to the sum, not to each file: two files of 600000 bytes make 1200000,
        // which is over 1048576, so the message goes to a file although either one alone would
        // stay in memory.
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
                                     utf8(attachment->contentType), attachment->encoded});
    }
    // Reached only when every attachment was obtained; a refusal in the loop returns before it and
    // leaves the cache untrimmed.
    m_attachments->keepOnlyUsed();

    ComposingJob composing;
    SmtpJob& job = composing.m_job;
    if (!inMemory) {
        // Composed into a file of the program's working folder; where none can be written,
        // in memory after all.
        QString fileError;
        if (auto file = MessageFile::create(tempHtmFolder(), &fileError)) {
            const mime::ComposedMail mail = mime::composeMessage(parts, file->descriptor());
            // The file is handed to the job only when composing into it succeeded. Otherwise
            // messageFile stays empty, which is what sends the code on to the in-memory branches
            // below. This step runs in the calling thread even for ComposeInBackground().
            if (mail.error.empty()) {
                file->setSize(mail.size);
                job.messageFile = std::move(file);
            }
        }
    }
    if (!job.messageFile && inBackground) {
        // The parts hold copies of every text and the attachments' encodings, shared read-only.
        auto mail = std::make_shared<std::promise<mime::ComposedMail>>();
        // The future must be fetched before the task starts using the promise. A promise can only
        // be moved, so it is held by a shared pointer, which keeps the lambda copyable and lets
        // its const call operator set the value. An error from the composer travels inside the
        // result and comes out in take().
        composing.m_mail = mail->get_future();
        m_composer->start([mail, parts = std::move(parts)] { mail->set_value(mime::composeMessage(parts)); });
    } else if (!job.messageFile) {
        const mime::ComposedMail mail = mime::composeMessage(parts);
        if (!mail.error.empty())
            return refused(QString::fromStdString(mail.error));
        job.message = QByteArray::fromStdString(mail.bytes);
    }

    job.server.host = host;
    job.server.port = SmtpPort;
    job.server.useLogin = UseLogin;
    job.server.userName = LoginName;
    job.server.password = LoginPassword;
    job.server.caCertificates = CaCertificates;
    // Taken from the local strings because parts may have been moved into the background task by
    // now.
    job.mailFrom = sender;
    job.recipient = recipient;

    return composing;
}

void vbSendMail::ReleaseMessageEnd()
{
    m_transport->releaseMessageEnd();
}

// The object stays busy after this call: only the transport's finished signal clears the flag, so
// a new message is refused until then.
void vbSendMail::Abort()
{
    m_transport->cancel();
}

bool vbSendMail::SendComposed(SmtpJob job, bool holdEnd)
{
    m_lastError.clear();
    if (m_isBusy)
        return refuse(QStringLiteral("A message is still being sent"));
    m_isSessionRefused = false;
    m_isInDoubt = false;
    job.keepConnection = m_isConnectionOpen;
    // Set before the transport is called, since a signal emitted from within send() would be
    // ignored while the object is not busy.
    m_isBusy = true;
    // Below any real percentage, so that a first report of 0 still counts as an advance in
    // onProgress().
    m_percent = -1;
    // The hold is placed before send(), so the transport knows of it before the message can reach
    // its end; ReleaseMessageEnd() lifts it.
    if (holdEnd)
        m_transport->holdMessageEnd();
    m_transport->send(job);
    return true;
}

// Lets through only rising values: reports of 10, 40, 40, 30 and 55 are passed on as 10, 40 and
// 55.
void vbSendMail::onProgress(int percent)
{
    if (!m_isBusy || percent <= m_percent)
        return;
    m_percent = percent;
    emit Progress(percent);
}

void vbSendMail::onFinished(bool succeeded, const QString& explanation)
{
    if (!m_isBusy)
        return;
    // Cleared before the signals go out, so that a slot called directly from one of them can start
    // the next message instead of being refused as busy.
    m_isBusy = false;
    if (succeeded) {
        // The window empties the message's bar at 100 for the next message.
        if (m_percent < 100) {
            m_percent = 100;
            emit Progress(100);
        }
        emit SendSuccesful();
    } else {
        emit SendFailed(explanation);
    }
    emit SendFinished(succeeded);
}

} // namespace lw
