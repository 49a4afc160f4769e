/*
 * Supplies the current time and the timers through one replaceable clock, backed by Qt's system
 * time and QTimer unless another is installed.
 */
#include "sending/SendingClock.h"

#include "sending/SendingTimer.h"

#include <QTimer>

namespace lw {
namespace {

class SystemTimer final : public SendingTimer
{
public:
    explicit SystemTimer(QObject* parent) : SendingTimer(parent)
    {
        // Forwards signal to signal, so listeners connect to the SendingTimer interface alone.
        connect(&m_timer, &QTimer::timeout, this, &SendingTimer::timeout);
    }

    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public SendingClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    SendingTimer* createTimer(QObject* parent) override { return new SystemTimer(parent); }
};

SendingClock* g_installed = nullptr;

} // namespace

SendingClock& SendingClock::instance()
{
    static SystemClock system;
    // Chosen at each call: a reference obtained before setInstance() still leads to the earlier
    // clock.
    return g_installed ? *g_installed : system;
}

void SendingClock::setInstance(SendingClock* clock)
{
    g_installed = clock;
}

} // namespace lw
