#include "sending/TcpConnectionProbe.h"

#include <QTcpSocket>

namespace lw {

int socketStateNumber(QAbstractSocket::SocketState state, bool failed)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return failed ? ConnectionProbe::Error : ConnectionProbe::Closed;
    case QAbstractSocket::HostLookupState:
        return ConnectionProbe::ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return ConnectionProbe::Connecting;
    case QAbstractSocket::ConnectedState:
        return ConnectionProbe::Connected;
    case QAbstractSocket::BoundState:
        return ConnectionProbe::Open;
    case QAbstractSocket::ListeningState:
        return ConnectionProbe::Listening;
    case QAbstractSocket::ClosingState:
        return ConnectionProbe::Closing;
    }
    return ConnectionProbe::Error;
}

TcpConnectionProbe::TcpConnectionProbe(QObject* parent)
    : ConnectionProbe(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_reached)
            return;
        m_failed = true;
        m_refused = error == QAbstractSocket::ConnectionRefusedError;
        emit stateChanged();
    });
    // Whether the server can be reached is known the moment it accepts: the connection goes at
    // once, so that no server keeps a connection open that the program never speaks on. From
    // the event loop, not inside the socket's own signal.
    connect(m_socket, &QAbstractSocket::connected, this, &TcpConnectionProbe::letGo, Qt::QueuedConnection);
}

TcpConnectionProbe::~TcpConnectionProbe() = default;

void TcpConnectionProbe::connectToHost(const QString& host, int port)
{
    m_socket->abort();
    m_failed = false;
    m_refused = false;
    m_reached = false;
    if (port < 1 || port > 65535) {
        m_failed = true;
        return;
    }
    m_socket->connectToHost(host, quint16(port));
}

void TcpConnectionProbe::close()
{
    // Nothing was said on the connection, so there is nothing to wait for.
    m_socket->abort();
    m_failed = false;
    m_reached = false;
}

void TcpConnectionProbe::letGo()
{
    // Closed since, or another attempt still on its way: nothing to let go.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_reached = true;
    m_socket->abort();
    emit stateChanged();
}

bool TcpConnectionProbe::isRefused() const
{
    return m_refused;
}

int TcpConnectionProbe::state() const
{
    return m_reached ? Connected : socketStateNumber(m_socket->state(), m_failed);
}

} // namespace lw
