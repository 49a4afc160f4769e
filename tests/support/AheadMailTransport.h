#pragma once

#include "sending/MailTransport.h"

#include <QList>
#include <QStringList>

// A transport that takes messages ahead as the program's SMTP transport does, and keeps each
// message on the wire until the test ends it. A message handed over waits behind the one on the
// wire and begins when that one is through, unless the waiting messages are held; a message
// whose end is held back is committed only once its end is released. Its log tells what the
// server saw: "begin:<recipient>" when a mail transaction starts, "commit:<recipient>" when a
// message becomes final, "cut:<recipient>" when one that had begun is dropped.
class AheadMailTransport final : public lw::MailTransport
{
    Q_OBJECT

public:
    using lw::MailTransport::MailTransport;

    QList<lw::SmtpJob> jobs;
    QStringList log;

    void send(const lw::SmtpJob& job) override;
    bool takesMessagesAhead() const override { return true; }
    void closeConnection() override;
    void releaseMessageEnd(quint64 hold) override;
    void dropMessageEnd(quint64 hold) override;
    void holdWaitingMessages(bool hold) override;

    bool isOnWire() const { return m_onWire; }
    // The message on the wire is accepted once its end has gone (at once when it is not held).
    void accept();

private:
    void beginNext();

    QList<lw::SmtpJob> m_waiting;
    lw::SmtpJob m_wire;
    bool m_onWire = false;
    bool m_endPending = false; // the message on the wire waits for its end
    bool m_held = false;
};
