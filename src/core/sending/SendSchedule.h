#pragma once

#include <QDateTime>
#include <QString>

// The programmed send of a document: the moment it is programmed for, and what each tick of its
// one-second timer finds.
namespace lw::schedule {

// The moment with its seconds (and milliseconds) set to 0.
QDateTime currentMinute(const QDateTime& now);
// What ticking the box proposes: the current minute plus one hour (the next day past midnight).
QDateTime programmedMoment(const QDateTime& now);
// The earliest moment the picker allows: the current minute plus two minutes.
QDateTime earliestMoment(const QDateTime& now);

enum class Tick
{
    Wait, // the programmed minute has not come
    Due,  // this is the programmed minute
    Late, // the programmed minute went by without a tick (sleep, load, clock put forward)
};
Tick tickAt(const QDateTime& now, const QDateTime& programmed);

// The status bar's text: "Send automatically on the :", the moment as the system writes a date
// and a time, and two blanks.
QString statusText(const QDateTime& moment);

} // namespace lw::schedule
