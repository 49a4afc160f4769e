#pragma once

#include "sending/ConnectionProbe.h"

#include <QStringList>

// A probe whose state the test decides: connecting attempts reach the state given in
// `answer`, and every attempt and close is recorded.
class ScriptedConnectionProbe final : public lw::ConnectionProbe
{
    Q_OBJECT

public:
    using lw::ConnectionProbe::ConnectionProbe;

    int answer = Connected; // the state an attempt reaches
    QStringList attempts;   // "host:port" of each attempt
    int closes = 0;
    bool refused = false; // attempts are turned down by the server

    void connectToHost(const QString& host, int port) override
    {
        attempts << host + ':' + QString::number(port);
        m_state = answer;
    }
    void close() override
    {
        ++closes;
        m_state = Closed;
    }
    int state() const override { return m_state; }
    bool isRefused() const override { return refused; }

    // The server becomes reachable (or not) for the attempt already running.
    void setState(int state)
    {
        m_state = state;
        emit stateChanged();
    }

private:
    int m_state = Closed;
};
