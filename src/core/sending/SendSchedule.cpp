/*
 * Decides, tick by tick, whether a programmed mailing goes out, waits or has been missed. All
 * comparisons are made on whole minutes: tickAt() places the current minute before, at or after
 * the programmed one, and SendTicker adds the memory of earlier ticks that a late minute needs.
 */
#include "sending/SendSchedule.h"

#include "sending/SendingReport.h"
#include "text/TextTable.h"

namespace lw::schedule {

QDateTime currentMinute(const QDateTime& now)
{
    QDateTime minute = now;
    minute.setTime(QTime(now.time().hour(), now.time().minute()));
    return minute;
}

QDateTime programmedMoment(const QDateTime& now)
{
    return currentMinute(now).addSecs(3600);
}

QDateTime earliestMoment(const QDateTime& now)
{
    return currentMinute(now).addSecs(120);
}

Tick tickAt(const QDateTime& now, const QDateTime& programmed)
{
    // Both sides lose their seconds, so with 14:07 programmed a tick at 14:07:42 is still Due, and
    // one at 14:08:00 is Late.
    const QDateTime minute = currentMinute(now);
    const QDateTime target = currentMinute(programmed);
    if (minute == target)
        return Tick::Due;
    return minute > target ? Tick::Late : Tick::Wait;
}

void SendTicker::reset()
{
    m_postponed = false;
    m_missedTold = false;
}

SendTicker::Action SendTicker::tick(const QDateTime& now, const QDateTime& programmed, bool isSenderBusy)
{
    switch (tickAt(now, programmed)) {
    case Tick::Wait:
        return Action::Wait;
    case Tick::Due:
        if (isSenderBusy) {
            m_postponed = true;
            return Action::Postpone;
        }
        // Nothing records that Send was given: another tick in the same minute gives it again, so
        // the caller has to stop ticking once it has handed the document over.
        return Action::Send;
    case Tick::Late:
        break;
    }
    // Tested before the missed case: a 14:07 mailing held back by another run until 14:12 is Late
    // by then, yet is sent.
    if (m_postponed)
        return isSenderBusy ? Action::Postpone : Action::Send;
    if (m_missedTold)
        return Action::Wait;
    m_missedTold = true;
    return Action::Missed;
}

QString missedMinuteText(const QDateTime& moment)
{
    return QStringLiteral("The mailing was programmed for %1, and that moment has passed: it was not "
                          "sent.\r\nChoose a new moment, or untick \"%2\".")
        .arg(systemDateTimeText(moment), text::loadText(143));
}

QString statusText(const QDateTime& moment)
{
    return text::loadText(144) + systemDateTimeText(moment) + QStringLiteral("  ");
}

} // namespace lw::schedule
