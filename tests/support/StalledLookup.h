#pragma once

#include <QProcess>
#include <QStringList>

namespace lw {

// A name whose lookup the system's resolver never answers, as a name server that has gone
// quiet does: a test program that uses this file looks it up through a getaddrinfo() of its
// own that holds it for a minute, and no query leaves the machine. Every other name goes to the
// C library.
inline constexpr char kStalledLookupName[] = "lookup-stalls.test";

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
