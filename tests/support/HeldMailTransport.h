#pragma once

#include "sending/MailTransport.h"

#include <QList>
#include <QStringList>

#include <functional>

// A transport that keeps each message on the wire until the test says how it ends, so a test
// can press the window's buttons while a message is being sent. Its log shows the SMTP sessions:
// "send:<recipient>" per message, "close" per ended connection.
class HeldMailTransport final : public lw::MailTransport
{
    Q_OBJECT

public:
    using lw::MailTransport::MailTransport;

    QList<lw::SmtpJob> jobs;
    QStringList log;

    void send(const lw::SmtpJob& job) override;
    // A message whose end is held back is dropped, as a server drops a message whose end
    // never came: it is never committed and fails.
    void closeConnection() override;
    void releaseMessageEnd(quint64 hold) override;
    // Called when a message becomes final at the server: when it is sent, or when its end is
    // released if it was held back.
    std::function<void(const lw::SmtpJob&)> onCommit;
    int heldEnds = 0;    // messages sent with their end held back
    int droppedEnds = 0; // of these, dropped with their connection

    bool isHolding() const { return m_holding; }
    // Ends the message on the wire: accepted, rejected, or refused at the session (connection
    // or login). Its events arrive from the event loop, as the real transport's do.
    void accept();
    void reject(const QString& explanation);
    void refuseSession(const QString& explanation);

    // Lists of recipients, one per SMTP session (messages between two closes).
    QList<QStringList> sessions() const;

private:
    void finish(bool succeeded, const QString& explanation, bool refused);

    bool m_holding = false;
    bool m_endHeld = false;
    bool m_commitPending = false;
};
