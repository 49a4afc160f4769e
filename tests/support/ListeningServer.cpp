/*
 * Counts each accepted connection and lowers the open count when its socket disconnects. Port 0
 * lets the system choose, so port() is meaningful only after listen() succeeds.
 */
#include "ListeningServer.h"

#include <QTcpSocket>

bool ListeningServer::listen()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            ++m_open;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
        }
    });
    return m_server.listen(QHostAddress::LocalHost, 0);
}
