/*
 * Timers made here keep a due time on the manual clock instead of running in real time. advance()
 * moves that clock, fires what is due and then runs the event loop.
 */
#include "ManualClock.h"

#include "sending/SendingTimer.h"

#include <QCoreApplication>

namespace {

class ManualTimer final : public lw::SendingTimer
{
public:
    ManualTimer(const ManualClock& clock, QObject* parent) : lw::SendingTimer(parent), m_clock(clock) {}

    void start(int intervalMs) override
    {
        // At least 1 ms, so that each tick moves the due time forward.
        m_interval = qMax(1, intervalMs);
        m_due = m_clock.now().addMSecs(m_interval);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Fires when due; a timer started or stopped by another's tick keeps its own schedule.
    void fireIfDue()
    {
        if (!m_active || m_due > m_clock.now())
            return;
        // The next due time is set before the signal, so a slot that restarts or stops the timer
        // has the last word. It counts from the old due time: a 250 ms timer still fires once per
        // one-second step.
        m_due = m_due.addMSecs(m_interval);
        emit timeout();
    }

private:
    const ManualClock& m_clock;
    int m_interval = 1000;
    QDateTime m_due;
    bool m_active = false;
};

} // namespace

ManualClock::ManualClock(const QDateTime& start) : m_now(start)
{
    lw::SendingClock::setInstance(this);
}

ManualClock::~ManualClock()
{
    lw::SendingClock::setInstance(nullptr);
}

lw::SendingTimer* ManualClock::createTimer(QObject* parent)
{
    auto* timer = new ManualTimer(*this, parent);
    m_timers.append(timer);
    return timer;
}

void ManualClock::advance(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        m_now = m_now.addSecs(1);
        // A slot may create timers, which appends to m_timers, so the loop walks a copy. Timers
        // deleted meanwhile show up as null pointers.
        const QList<QPointer<lw::SendingTimer>> timers = m_timers;
        for (const QPointer<lw::SendingTimer>& timer : timers) {
            if (timer)
                static_cast<ManualTimer*>(timer.data())->fireIfDue();
        }
        QCoreApplication::processEvents();
        // The second pass delivers events that were posted while the first one ran.
        QCoreApplication::processEvents();
    }
}

int ManualClock::activeTimerCount() const
{
    int n = 0;
    for (const QPointer<lw::SendingTimer>& timer : m_timers)
        n += timer && timer->isActive() ? 1 : 0;
    return n;
}
