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

    // Starts one message. A transport takes one message at a time.
    virtual void send(const SmtpJob& job) = 0;
    // Ends a kept connection (SMTP QUIT). Harmless when none is open. A message whose end is
    // held back is dropped: the server never gets its end.
    virtual void closeConnection() = 0;
    // The next message goes out with its end held back: the server gets its envelope and its
    // text, but not the line that commits it, until releaseMessageEnd(). From the owner's
    // thread; every hold is followed by a release. A transport that commits nothing on its own
    // may ignore both.
    virtual void holdMessageEnd() {}
    virtual void releaseMessageEnd() {}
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
    // Just before a failed finished(), when the server had the whole message and its answer
    // never came (the connection was lost, or the wait was cancelled): it may have taken it.
    void inDoubt();
    void finished(bool succeeded, const QString& explanation);
};

} // namespace lw
