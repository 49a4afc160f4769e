#pragma once

#include "sending/MimeComposer.h"
#include "sending/SmtpJob.h"

#include <QObject>
#include <QString>
#include <future>
#include <memory>
#include <optional>

class QThreadPool;

namespace lw {

class AttachmentCache;
class MailTransport;

// A message from SmtpMailer::composeInBackground(), written in another thread while the caller
// goes on.
class ComposingJob
{
public:
    // The message, waiting for it to be written; nothing, with the reason, when it could not be.
    std::optional<SmtpJob> take(QString* error = nullptr);

private:
    friend class SmtpMailer;
    SmtpJob m_job;
    std::future<WrittenMessage> m_mail; // none when m_job holds the message already
};

// The mail component of the sending window: one message per send() to the single Recipient,
// with the members the sending code fills in before each message. send() only starts the
// message: the window keeps serving its buttons and timers while it is on the wire, and the
// outcome arrives as events on the owner's thread.
//
// Every accepted send() raises, in this order: Status and Progress while the message goes
// out, then exactly one of sendSucceeded and sendFailed, then sendFinished. A refused send()
// (it returns false, the reason in lastError()) raises none of them: that is the failure the
// caller traps itself.
class SmtpMailer : public QObject
{
    Q_OBJECT

public:
    // With the program's SMTP transport.
    explicit SmtpMailer(QObject* parent = nullptr);
    // With another transport (tests).
    explicit SmtpMailer(std::unique_ptr<MailTransport> transport, QObject* parent = nullptr);
    ~SmtpMailer() override;

    // Read when a message is sent; changing them while one is on the wire touches only the next.
    QString m_smtpHost;
    qint32 m_smtpPort = 25;
    qint32 m_addressCheckLevel = 0; // 1: refuse addresses that are not well-formed
    QString m_listDelimiter = QStringLiteral(";");
    bool m_useLogin = false;
    QString m_loginName;
    QString m_loginPassword;
    QString m_senderAddress;
    QString m_senderName;
    QString m_recipient;
    QString m_replyTo;
    QString m_subject;
    QString m_body;
    QString m_attachmentPaths; // full paths joined by m_listDelimiter
    bool m_html = false;
    qint32 m_priority = 0; // 1 high, 3 normal, 5 low, 0 none
    bool m_readReceipt = false;
    // Extra trust anchors for the server's certificate (PEM file); empty: the system's, or the
    // bundle named by SSL_CERT_FILE.
    QString m_caCertificates;

    // From openConnection to closeConnection every message goes over one kept connection;
    // outside, each message has a connection of its own. The connection itself is made by the
    // first message, so a server that cannot be reached shows as that message's sendFailed.
    void openConnection();
    void closeConnection();

    // Checks and composes the message and hands it to the transport. False, with the reason in
    // lastError(), when the message cannot be sent as set up: a message still on the wire, no
    // host, an unsafe or (with m_addressCheckLevel 1) ill-formed address, an attachment that
    // cannot be read.
    bool send();
    // The first half of send(): checks and composes the message as set up now, without
    // sending it; nothing on refusal, with the reason in lastError(). Allowed while another
    // message is on the wire, so the next one can be ready when that one is through.
    std::optional<SmtpJob> compose();
    // The same, but a message held in memory is written in another thread: the checks are
    // made and the attachments read now, and take() gives the message.
    std::optional<ComposingJob> composeInBackground();
    // The second half: hands a message from compose() to the server. False while another
    // message is on the wire, unless the transport takes one message ahead (see
    // takesMessagesAhead()): that one goes out as soon as the message on the wire is through.
    // With holdEnd, the server does not get the end of the message, the line that commits it,
    // before releaseMessageEnd(): the caller can still record the previous message meanwhile.
    bool sendComposed(SmtpJob job, bool holdEnd = false);
    // How many messages a transport that takes messages ahead may have waiting behind the one
    // on the wire.
    static constexpr int kMessagesAhead = 2;
    // The hold of the last message handed over with holdEnd, for releaseMessageEnd().
    quint64 lastEndHold() const { return m_lastHold; }
    // The same with a message from composeInBackground(), which need not be written yet: the
    // transport waits for it, not the caller.
    bool sendComposed(ComposingJob job, bool holdEnd = false);
    bool takesMessagesAhead() const;
    // Lets the end of that message go, if it is still on its way and held back.
    void releaseMessageEnd(quint64 hold);
    // Every message whose end is still held back never gets it: the server drops it, or it
    // does not go out at all. Its events are not raised.
    void dropHeldMessages();
    // While held, the messages handed over whose ends are held back wait before they begin:
    // the one on the wire ends as usual, and nothing follows it until the hold is lifted.
    void holdWaitingMessages(bool hold);
    // Stops waiting for the server: the message on the wire ends at once with sendFailed (in
    // doubt when the server already had all of it), and every later Send fails.
    void abort();

    QString lastError() const { return m_lastError; }
    bool isBusy() const;
    // The messages handed over whose events are still to come, dropped ones left out.
    qsizetype messagesOnTheirWay() const { return liveCount(); }
    bool isConnectionOpen() const { return m_connectionOpen; }
    // The last message failed before the server took it into a mail transaction: it could not
    // be reached, or refused the session or the login. Cleared by the next send().
    bool isSessionRefused() const { return m_sessionRefused; }
    // The session was refused because the certificate file named for the server cannot be
    // used (isSessionRefused() too). Cleared by the next send().
    bool isCertificateUnusable() const { return m_certificateUnusable; }
    // The last message failed after the server had all of it, without its answer: it may or
    // may not have been delivered. Cleared by the next send().
    bool isInDoubt() const { return m_inDoubt; }

signals:
    void progress(qint32 percent);
    void sendFailed(const QString& explanation);
    void sendSucceeded();
    void statusChanged(const QString& status);
    // After sendSucceeded or sendFailed: the component takes the next message.
    void sendFinished(bool succeeded);

private:
    void onProgress(int percent);
    void onFinished(bool succeeded, const QString& explanation);
    bool refuse(const QString& reason);
    std::nullopt_t refused(const QString& reason);
    std::optional<ComposingJob> composeJob(bool inBackground);

    std::unique_ptr<MailTransport> m_transport;
    // The attachments of the last message, read and encoded once for the messages that follow.
    std::unique_ptr<AttachmentCache> m_attachments;
    // Writes the messages of composeInBackground(), one at a time.
    std::unique_ptr<QThreadPool> m_composer;
    // A message handed to the transport and not yet finished.
    struct OnItsWay
    {
        quint64 endHold = 0;
        bool released = false;
        bool dropped = false; // its events are not raised
    };
    // The one on the wire first, then the one taken ahead.
    QList<OnItsWay> m_onItsWay;
    quint64 m_lastHold = 0;
    quint64 m_attempt = 0; // see SmtpJob::attempt
    QString m_lastError;
    bool m_connectionOpen = false;
    bool m_sessionRefused = false;
    bool m_certificateUnusable = false;
    bool m_inDoubt = false;
    // Of the message on the wire, until it finishes.
    bool m_wireSessionRefused = false;
    bool m_wireCertificateUnusable = false;
    bool m_wireInDoubt = false;
    int m_percent = -1;

    // The messages on their way that have not been dropped.
    qsizetype liveCount() const;
    // The message on the wire, when its events are raised.
    bool isReporting() const { return !m_onItsWay.isEmpty() && !m_onItsWay.first().dropped; }
};

} // namespace lw
