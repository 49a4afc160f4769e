#pragma once

#include "sending/SmtpJob.h"

#include <QObject>
#include <QString>

namespace lw {

// Carries composed messages to an SMTP server without blocking the thread that asks. The mail
// component talks to this interface only, so a test can put a scripted transport in its place.
//
// Every send() is answered by exactly one finished(), after all of that message's progress()
// and status() signals. Signals arrive on the thread the transport lives in, in order.
class MailTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~MailTransport() override = default;

    // Starts one message. A transport that takes messages ahead accepts the next one while a
    // message is on the wire: it goes out as soon as that one is through, and the finished()
    // signals come in the order of the messages. Any other transport takes one at a time.
    virtual void send(const SmtpJob& job) = 0;
    virtual bool takesMessagesAhead() const { return false; }
    // Ends a kept connection (SMTP QUIT). Harmless when none is open. Every message whose end
    // is held back is dropped: the server never gets its end.
    virtual void closeConnection() = 0;
    // The end of the message sent with this SmtpJob::endHold goes to the server. From the
    // owner's thread. A transport that commits nothing on its own may ignore holds.
    virtual void releaseMessageEnd(quint64 hold) { Q_UNUSED(hold) }
    // That message never gets its end: its transfer is cut off, so the server drops it, or it
    // does not go out at all if it has not started. Nothing happens once the end is released.
    virtual void dropMessageEnd(quint64 hold) { Q_UNUSED(hold) }
    // While held, a message taken ahead whose end is still held back does not start when the
    // one on the wire is through: it waits, its mail transaction not begun, until the hold is
    // lifted, its end released or it is dropped. A transport that takes one message at a time
    // has nothing to hold.
    virtual void holdWaitingMessages(bool hold) { Q_UNUSED(hold) }
    // Breaks off the message on the wire without waiting for the server any longer, and
    // refuses every later one; the message's finished() follows as usual. A transport whose
    // messages end on their own may ignore it.
    virtual void cancel() {}

signals:
    void progress(int percent);
    // A line of the dialogue with the server, never a part of the authentication.
    void status(const QString& line);
    // Just before a failed finished(), when the server could not be reached or refused the
    // session (greeting, STARTTLS, login) before the message was offered to it.
    void sessionRefused();
    // Just before sessionRefused(), when it was the certificate file named for the server that
    // could not be used: nothing was said to the server.
    void certificateUnusable();
    // Just before a failed finished(), when the server had the whole message and its answer
    // never came (the connection was lost, or the wait was cancelled): it may have taken it.
    void inDoubt();
    void finished(bool succeeded, const QString& explanation);
};

} // namespace lw
