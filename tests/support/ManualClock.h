#pragma once

#include "sending/SendingClock.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

namespace lw {
class SendingTimer;
}

// A clock that stands still until the test moves it. Moving it second by second fires the
// timers that fall due, in the order they were created, and lets the event loop answer what
// they started. Installs itself as the program-wide clock for its lifetime.
class ManualClock final : public lw::SendingClock
{
public:
    explicit ManualClock(const QDateTime& start);
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    lw::SendingTimer* createTimer(QObject* parent) override;

    // Moves the clock on by this many seconds, one at a time.
    void advance(int seconds = 1);
    // Sets the clock to a moment without firing anything (a sleep or a clock change).
    void jumpTo(const QDateTime& moment) { m_now = moment; }

    int activeTimerCount() const;

private:
    QDateTime m_now;
    QList<QPointer<lw::SendingTimer>> m_timers;
};
