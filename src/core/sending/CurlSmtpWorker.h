#pragma once

#include "sending/MessageFile.h"
#include "sending/SmtpJob.h"

#include <QMutex>
#include <QObject>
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

    // In the worker's thread.
    void run(const SmtpJob& job);
    void closeConnection();

    // From any thread: ends the message on the wire and every later one at once, without QUIT.
    void abort();
    // From any thread: the end of the message (the line that commits it) waits until the
    // release. The wait ends at once on abort().
    void holdMessageEnd();
    void releaseMessageEnd();
    // From any thread: a message whose end is held never gets it; its transfer is cut off, so
    // the server drops the message. Nothing happens when no end is held.
    void dropHeldMessageEnd();

    // From any thread: what happened since the last call, lines of the dialogue and the share
    // of the message sent so far (-1 when it did not move). The owner fetches it now and then
    // instead of being woken for every line; what is left at the end comes with finished().
    QStringList takeReport(int* percent);

signals:
    // Just before a failed finished(): the session ended before the message was offered
    // (connection, greeting, STARTTLS or login), so the next message cannot fare better.
    void sessionRefused();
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

    bool setUp(const SmtpJob& job, curl_slist** recipients, QString* error);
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
    // False when the run was aborted while the end was held.
    bool waitForMessageEnd();
    bool isMessageEndHeld();

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr; // holds the connection cache; created and ended under m_lock
    QMutex m_lock;
    QSet<curl_socket_t> m_sockets; // under m_lock: what abort() shuts down
    std::atomic_bool m_aborted{false};
    QMutex m_endLock;
    QWaitCondition m_endReleased;
    bool m_endHeld = false; // under m_endLock
    bool m_endDropped = false; // under m_endLock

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
    QStringList m_reportLines; // under m_reportLock: not yet taken
    int m_reportPercent = -1;  // under m_reportLock
    bool m_inAuthentication = false;
    bool m_reachedMessage = false; // MAIL FROM went out: the session itself was accepted
    bool m_handedOverEnd = false;  // libcurl has the whole text: the server may commit it
    bool m_repliedAfterEnd = false; // the server answered after that
    // The last EHLO reply on the connection offered SMTPUTF8; kept while the connection is.
    bool m_serverOffersSmtpUtf8 = false;
    QString m_lastErrorReply;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

} // namespace lw
