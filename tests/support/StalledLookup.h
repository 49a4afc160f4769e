#pragma once

#include <QProcess>
#include <QStringList>

namespace lw {

// A name whose lookup the system's resolver never answers, as a name server that has gone
// quiet does: a test program that uses this file looks it up through a getaddrinfo() of its
// own that holds it for a minute, and no query leaves the machine. Every other name goes to the
// C library.
inline constexpr char kStalledLookupName[] = "lookup-stalls.test";

// A name whose lookup waits until the test lets it answer (or a minute has gone), and then
// finds 127.0.0.1: a slow name server whose answer the test times.
inline constexpr char kHeldLookupName[] = "lookup-held.test";

// Lookups of that name begun so far, and those that have answered.
int heldLookupsBegun();
int heldLookupsAnswered();
// Lets the lookups of that name under way answer; those begun later are held again.
void releaseHeldLookups();

// In the test program started again: waits, processing events, until a lookup of that name is
// under way, then says "looking up" on the standard output. False when none began in time.
bool waitForStalledLookup(int timeoutMs);

// How a test program started again with some arguments ended once it said "looking up".
struct EndAfterLookup
{
    bool saidLookingUp = false;
    bool ended = false; // within the time given; the process is killed otherwise
    qint64 milliseconds = 0;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
};
EndAfterLookup runUntilEndAfterLookup(const QStringList& arguments, int startTimeoutMs, int endTimeoutMs);

} // namespace lw
