#pragma once

#include "sending/ConnectionProbe.h"

#include <QAbstractSocket>

class QTcpSocket;

namespace lw {

// The socket control's number for a socket state; an unconnected socket whose last attempt
// failed is in error (9).
int socketStateNumber(QAbstractSocket::SocketState state, bool failed);

// The probe over a real TCP socket.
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
    void letGo();

    QTcpSocket* m_socket = nullptr;
    bool m_failed = false;
    bool m_refused = false;
    bool m_reached = false; // the server answered; the connection is gone since
};

} // namespace lw
