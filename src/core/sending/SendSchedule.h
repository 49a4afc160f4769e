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

// What one tick of the timer does. The programmed minute is the only one that sends: a minute
// that went by without a tick (the computer asleep, the program busy) is not caught up, and the
// user is told once that it passed. A minute reached while another mailing runs waits for that
// run to end and then goes out.
class SendTicker
{
public:
    enum class Action
    {
        Wait,     // nothing to do on this tick
        Send,     // hand the document over now
        Postpone, // the minute came while another mailing runs: try again on the next tick
        Missed,   // the minute passed without being seen: tell the user, send nothing
    };

    // Forgets what earlier ticks saw; called whenever a new moment is programmed.
    void reset();
    Action tick(const QDateTime& now, const QDateTime& programmed, bool isSenderBusy);

private:
    bool m_postponed = false;
    bool m_missedTold = false;
};

// What the user is told when the programmed minute passed without a send.
QString missedMinuteText(const QDateTime& moment);

// The status bar's text: "Send automatically on the :", the moment as the system writes a date
// and a time, and two blanks.
QString statusText(const QDateTime& moment);

} // namespace lw::schedule
