#pragma once

#include "settings/SmtpServerAddress.h"

#include <QObject>
#include <QString>

namespace lw {

// A socket that only tries to connect to the SMTP server's port, to learn whether the server
// can be reached. Its state is the socket control's number: 0 closed, 1 open, 2 listening,
// 3 connection pending, 4 resolving host, 5 host resolved, 6 connecting, 7 connected,
// 8 closing, 9 error. It holds no connection: once the server has answered, the connection is
// let go and the state stays 7 until close() or the next attempt.
class ConnectionProbe : public QObject
{
    Q_OBJECT

public:
    enum State : int
    {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        Closing = 8,
        Error = 9,
    };

    using QObject::QObject;
    ~ConnectionProbe() override = default;

    // Starts a connection attempt; the state says how it goes.
    virtual void connectToHost(const QString& host, int port) = 0;
    // Starts an attempt at the SMTP server of the settings, on the port typed after its host or
    // else on nSMTPPort, and gives the server tried.
    SmtpServerAddress connectToServer(const SettingsRecord& settings);
    // Drops the connection or the attempt at once.
    virtual void close() = 0;
    virtual int state() const = 0;
    // Whether the last attempt was turned down by the server itself (the host answered).
    virtual bool isRefused() const { return false; }

signals:
    // The attempt's outcome is known: it reached the server, or failed.
    void stateChanged();
};

} // namespace lw
