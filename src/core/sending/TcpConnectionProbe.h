#pragma once

#include "sending/ConnectionProbe.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>

#include <memory>

class QTcpSocket;

namespace lw {

// The socket control's number for a socket state; an unconnected socket whose last attempt
// failed is in error (9).
int socketStateNumber(QAbstractSocket::SocketState state, bool failed);

// The probe over a real TCP socket. It looks the server's name up in a thread of its own that
// nothing waits for: a name server that never answers holds a lookup for minutes, and Qt's own
// lookups are waited for when the application object goes, which would keep the program
// running long after its last window.
class TcpConnectionProbe final : public ConnectionProbe
{
    Q_OBJECT

public:
    explicit TcpConnectionProbe(QObject* parent = nullptr);
    ~TcpConnectionProbe() override;

    void connectToHost(const QString& host, int port) override;
    void close() override;
    int state() const override;
    bool isRefused() const override;

private:
    struct Lookup;

    void letGo();
    void lookUp(const QString& host);
    void lookedUp(const std::shared_ptr<Lookup>& lookup, const QList<QHostAddress>& addresses);
    void connectToNextAddress();
    // Nobody waits for the answer of the lookup under way any longer.
    void forgetLookup();

    QTcpSocket* m_socket = nullptr;
    std::shared_ptr<Lookup> m_lookup; // the lookup under way, if any
    bool m_attempting = false;        // an attempt is on its way: from connectToHost() to close()
    int m_port = 0;
    QList<QHostAddress> m_addresses; // those of the server's name still to try
    bool m_nextPending = false;      // the next of them is tried from the event loop
    bool m_failed = false;
    bool m_refused = false;
    bool m_reached = false; // the server answered; the connection is gone since
};

} // namespace lw
