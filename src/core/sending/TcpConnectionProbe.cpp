#include "sending/TcpConnectionProbe.h"

#include <QTcpSocket>
#include <QUrl>

#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace lw {

namespace {

// The addresses of the name, as the system's resolver gives them (its order is the order of
// preference); none when it cannot be looked up. Blocks for as long as the resolver takes.
QList<QHostAddress> addressesOf(const QByteArray& name)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    QList<QHostAddress> addresses;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !addresses.contains(address))
            addresses.append(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace

// What the probe and the thread of a lookup share; the thread holds it until the resolver
// answers, however long after the probe has gone.
struct TcpConnectionProbe::Lookup
{
    std::mutex lock;
    TcpConnectionProbe* waiting = nullptr; // under lock: who gets the answer
    QString host;
};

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
        if (!m_addresses.isEmpty()) {
            // As Qt does with a name: the next address of the server, from the event loop,
            // outside the socket's own signal.
            m_nextPending = true;
            QMetaObject::invokeMethod(this, &TcpConnectionProbe::connectToNextAddress, Qt::QueuedConnection);
            return;
        }
        m_failed = true;
        m_refused = error == QAbstractSocket::ConnectionRefusedError;
        emit stateChanged();
    });
    // Whether the server can be reached is known the moment it accepts: the connection goes at
    // once, so that no server keeps a connection open that the program never speaks on. From
    // the event loop, not inside the socket's own signal.
    connect(m_socket, &QAbstractSocket::connected, this, &TcpConnectionProbe::letGo, Qt::QueuedConnection);
}

TcpConnectionProbe::~TcpConnectionProbe()
{
    forgetLookup();
}

void TcpConnectionProbe::connectToHost(const QString& host, int port)
{
    m_socket->abort();
    m_failed = false;
    m_refused = false;
    m_reached = false;
    m_addresses.clear();
    m_nextPending = false;
    m_attempting = true;
    // An attempt that needs no lookup is this attempt alone: a lookup of an earlier name still
    // under way would otherwise keep the probe "looking up", and its answer, when it came,
    // would connect to the server the user has just left.
    if (port < 1 || port > 65535 || host.isEmpty()) {
        forgetLookup();
        m_failed = true;
        return;
    }
    m_port = port;
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        forgetLookup();
        m_socket->connectToHost(literal, quint16(port));
        return;
    }
    // A lookup of this name still under way answers this attempt too: a name server that
    // never answers gets one question at a time from the probe, not one more at each attempt.
    if (m_lookup && m_lookup->host == host)
        return;
    forgetLookup();
    lookUp(host);
}

void TcpConnectionProbe::lookUp(const QString& host)
{
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) {
        m_failed = true;
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->waiting = this;
    lookup->host = host;
    try {
        std::thread([lookup, name] {
            const QList<QHostAddress> addresses = addressesOf(name);
            const std::lock_guard<std::mutex> guard(lookup->lock);
            if (TcpConnectionProbe* probe = lookup->waiting) {
                QMetaObject::invokeMethod(
                    probe, [probe, lookup, addresses] { probe->lookedUp(lookup, addresses); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        m_failed = true; // no thread for it: the name cannot be looked up now
        return;
    }
    m_lookup = std::move(lookup);
}

void TcpConnectionProbe::lookedUp(const std::shared_ptr<Lookup>& lookup, const QList<QHostAddress>& addresses)
{
    if (lookup != m_lookup)
        return; // an answer nobody waits for since
    m_lookup.reset();
    if (!m_attempting)
        return; // closed since
    m_addresses = addresses;
    if (m_addresses.isEmpty()) {
        m_failed = true;
        emit stateChanged();
        return;
    }
    connectToNextAddress();
}

void TcpConnectionProbe::connectToNextAddress()
{
    if (!m_nextPending && m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_nextPending = false;
    if (!m_attempting || m_addresses.isEmpty())
        return;
    m_socket->connectToHost(m_addresses.takeFirst(), quint16(m_port));
}

void TcpConnectionProbe::forgetLookup()
{
    if (!m_lookup)
        return;
    {
        const std::lock_guard<std::mutex> guard(m_lookup->lock);
        m_lookup->waiting = nullptr;
    }
    m_lookup.reset();
}

void TcpConnectionProbe::close()
{
    // Nothing was said on the connection, so there is nothing to wait for. A lookup under way
    // goes on: the next attempt at the same name takes its answer, any other attempt drops it.
    m_socket->abort();
    m_attempting = false;
    m_addresses.clear();
    m_nextPending = false;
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
    if (m_reached)
        return Connected;
    if (m_attempting && m_lookup)
        return ResolvingHost;
    if (m_nextPending)
        return Connecting;
    return socketStateNumber(m_socket->state(), m_failed);
}

} // namespace lw
