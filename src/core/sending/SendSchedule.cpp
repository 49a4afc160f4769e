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
    const QDateTime minute = currentMinute(now);
    const QDateTime target = currentMinute(programmed);
    if (minute == target)
        return Tick::Due;
    return minute > target ? Tick::Late : Tick::Wait;
}

QString statusText(const QDateTime& moment)
{
    return text::LoadResString(144) + systemDateTimeText(moment) + QStringLiteral("  ");
}

} // namespace lw::schedule
