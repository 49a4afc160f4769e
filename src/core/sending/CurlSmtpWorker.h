#pragma once

#include "sending/MessageFile.h"
#include "sending/SmtpJob.h"

#include <QMutex>
#include <QObject>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWaitCondition>
#include <QString>
#include <QStringList>

#include <atomic>
#include <curl/curl.h>

namespace lw {

// libcurl's side of the SMTP transport. Lives in the transport's own thread: run() blocks that
// thread for one message while the user-interface thread goes on. The connection stays in
// libcurl's cache between messages until closeConnection().
class CurlSmtpWorker : public QObject
{
    Q_OBJECT

public:
    CurlSmtpWorker();
    ~CurlSmtpWorker() override;

    // From any thread: the message goes out once those before it are through; serial names it
    // in takeReport(). True when the worker is idle and must be started with runQueued().
    [[nodiscard]] bool enqueue(const SmtpJob& job, quint64 serial);
    // The same for the end of the kept connection (SMTP QUIT), in its turn.
    [[nodiscard]] bool enqueueClose();
    // In the worker's thread: goes through the queue, one message after the other without
    // waiting for the event loop in between.
    void runQueued();
    void closeConnection();

    // From any thread: ends the message on the wire and every later one at once, without QUIT.
    void abort();
    // From any thread, before the message with this SmtpJob::endHold is run: its end (the line
    // that commits it) waits for releaseMessageEnd() with the same number. The wait ends at once
    // on abort().
    void holdMessageEnd(quint64 hold);
    void releaseMessageEnd(quint64 hold);
    // From any thread: a message whose end is held never gets it; its transfer is cut off, so
    // the server drops the message, or it does not start at all. Nothing happens once the end
    // is released.
    void dropMessageEnd(quint64 hold);
    void dropHeldMessageEnds();
    // From any thread: while held, a message whose end is held does not start (see
    // MailTransport::holdWaitingMessages()); the one on the wire goes on.
    void holdWaitingMessages(bool hold);

    // From any thread: what happened to the message of this serial since the last call, lines
    // of the dialogue and the share of the message sent so far (-1 when it did not move);
    // nothing while another message is run. The owner fetches it now and then instead of being
    // woken for every line; what is left at the end comes with finished().
    QStringList takeReport(quint64 serial, int* percent);

signals:
    // Just before a failed finished(): the session ended before the message was offered
    // (connection, greeting, STARTTLS or login), so the next message cannot fare better.
    void sessionRefused();
    // Just before sessionRefused(): the certificate file named for the server cannot be used.
    void certificateUnusable();
    // Just before a failed finished(): the server had the whole message and gave no answer to
    // it, so it may or may not have taken it.
    void inDoubt();
    // With the rest of the message's report (see takeReport()).
    void finished(bool succeeded, const QString& explanation, const QStringList& lines, int percent);

private:
    static size_t readMessage(char* buffer, size_t size, size_t count, void* self);
    static int onDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    static int onSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose);
    static int onSocketClosed(void* self, curl_socket_t socket);
    static int beforeMail(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);

    void run(const SmtpJob& job, quint64 serial);
    void send(const SmtpJob& job);
    bool setUp(const SmtpJob& job, const QByteArray& caCertificates, curl_slist** recipients, QString* error);
    CURLcode perform(QString* multiError);
    // Sets the state of the message on the wire back for one more try.
    void startAttempt();
    void releaseMessage();
    // Whether a failed try may go again over a new connection: the server ended the
    // connection (421, or closed it) at a point where it cannot have taken the message.
    bool isWorthAnotherConnection(CURLcode result, const QString& multiError) const;
    QString failureText(CURLcode result, const SmtpJob& job) const;
    void dialogueLine(bool fromServer, const QString& line);
    void addLine(const QString& line);
    void setPercent(int percent);
    void finish(bool succeeded, const QString& explanation);
    // Fails the message with a refusal of its session, which the messages of the same attempt
    // behind it share.
    void refuseSession(const SmtpJob& job, const QString& explanation, bool certificate = false);
    // False when the run was aborted while the end was held.
    bool waitForMessageEnd();
    bool isMessageEndHeld();

    struct Queued
    {
        SmtpJob job;
        quint64 serial = 0; // 0: the end of the connection
    };
    QMutex m_queueLock;
    QList<Queued> m_queue; // under m_queueLock
    bool m_running = false; // under m_queueLock: runQueued() is under way or asked for

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr; // holds the connection cache; created and ended under m_lock
    QMutex m_lock;
    QSet<curl_socket_t> m_sockets; // under m_lock: what abort() shuts down
    std::atomic_bool m_aborted{false};
    enum class MessageEnd
    {
        Held,
        Released,
        Dropped,
    };
    QMutex m_endLock;
    QWaitCondition m_endReleased;
    QHash<quint64, MessageEnd> m_ends; // under m_endLock: the holds of messages not yet run through
    quint64 m_endHold = 0;             // the message on the wire's
    bool m_waitingHeld = false;        // under m_endLock: see holdWaitingMessages()

    // The message on the wire: in memory, or in a file read as it goes out.
    QByteArray m_message;
    std::shared_ptr<const MessageFile> m_messageFile;
    qint64 m_messageSize = 0;
    QString m_readError;
    qint64 m_sent = 0;
    // An address of its envelope with letters outside ASCII (RFC 6531): the server must offer
    // SMTPUTF8.
    QString m_utf8Address;
    QString m_envelopeRefusal;
    int m_percent = -1;
    QMutex m_reportLock;
    quint64 m_reportSerial = 0; // under m_reportLock: the message the report is about
    QStringList m_reportLines;  // under m_reportLock: not yet taken
    int m_reportPercent = -1;  // under m_reportLock
    bool m_inAuthentication = false;
    QString m_authRefusal;         // the lines of the server's refusal of the login so far
    bool m_loginUnanswered = false; // AUTH went out and no 2xx has come back for it
    bool m_reachedMessage = false; // MAIL FROM went out: the session itself was accepted
    bool m_handedOverEnd = false;  // libcurl has the whole text: the server may commit it
    bool m_repliedAfterEnd = false; // the server answered after that
    // The last EHLO reply on the connection offered SMTPUTF8; kept while the connection is.
    bool m_serverOffersSmtpUtf8 = false;
    // The lines of the reply to EHLO read so far; -1 outside that reply.
    int m_ehloReplyLines = -1;
    QString m_lastErrorReply;
    // The last attempt whose session was refused, and why (SmtpJob::attempt).
    quint64 m_refusedAttempt = 0;
    QString m_attemptRefusal;
    bool m_attemptRefusalIsCertificate = false;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

} // namespace lw
