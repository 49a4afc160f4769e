#pragma once

#include "sending/MailTransport.h"

#include <QQueue>
#include <QThread>
#include <QTimer>

namespace lw {

class CurlSmtpWorker;

// The SMTP transport of the program: libcurl in one worker thread of its own, so the window
// stays responsive while a message is on the wire. Its signals reach the owner's thread in the
// order the worker sent them.
class CurlSmtpTransport final : public MailTransport
{
    Q_OBJECT

public:
    explicit CurlSmtpTransport(QObject* parent = nullptr);
    // Breaks off a message on the wire and drops the connection without waiting for the server.
    ~CurlSmtpTransport() override;

    void send(const SmtpJob& job) override;
    bool takesMessagesAhead() const override { return true; }
    void closeConnection() override;
    void releaseMessageEnd(quint64 hold) override;
    void dropMessageEnd(quint64 hold) override;
    void holdWaitingMessages(bool hold) override;
    void cancel() override;

private:
    // Passes on what the worker has gathered of the message's dialogue.
    void passOnReport();
    void startWorker();

    QThread m_thread;
    // While a message is on the wire: the dialogue reaches the window at most this late, and
    // the worker never waits for the owner's thread to take a line.
    QTimer m_reportTimer;
    // The messages handed to the worker and not yet finished, oldest first.
    QQueue<quint64> m_serials;
    quint64 m_lastSerial = 0;
    CurlSmtpWorker* m_worker = nullptr; // lives in m_thread, deleted when it ends
};

} // namespace lw
