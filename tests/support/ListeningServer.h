#pragma once

#include <QTcpServer>

// A server of a test's own on 127.0.0.1, at a port the system picks, that only accepts
// connections: it counts them, and those still open.
class ListeningServer
{
public:
    bool listen();
    int port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    int open() const { return m_open; }

private:
    QTcpServer m_server;
    int m_connections = 0;
    int m_open = 0;
};
