/*
 * Replaces getaddrinfo() for the whole test program and sorts lookups by name: one name sleeps and
 * then fails, one waits on a condition variable, and the rest go on to the C library. Lookup
 * threads and the test meet through two atomic counters and one record guarded by a mutex. A test
 * can also start its own executable again and time how that process ends during a lookup.
 */
#include "StalledLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace {

std::atomic_int stalledLookups{0};
std::atomic_int answeredHeldLookups{0};

using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

Lookup realLookup()
{
    // RTLD_NEXT finds the definition that comes after this program's own; a call to getaddrinfo by
    // name would come straight back here.
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

// The lookups of the held name wait here until the test lets them go. Never destroyed: a lookup
// thread nobody waits for may still be held when the test program ends.
struct HeldLookups
{
    std::mutex lock;
    std::condition_variable released;
    int begun = 0;
    int releases = 0; // how many times the test has let them go
};

HeldLookups& heldLookups()
{
    static auto* held = new HeldLookups;
    return *held;
}

int holdLookup(const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    HeldLookups& held = heldLookups();
    {
        std::unique_lock<std::mutex> guard(held.lock);
        ++held.begun;
        // The wait is for the count to change, not for a flag: a lookup that enters at 1 leaves at
        // 2, so an earlier release can't let it through. After 60 seconds it goes on anyway.
        const int releases = held.releases;
        held.released.wait_for(guard, std::chrono::seconds(60), [&] { return held.releases != releases; });
    }
    addrinfo numeric = hints ? *hints : addrinfo{};
    numeric.ai_family = AF_INET;
    // The address is parsed as a number, so no name query is made; the caller's other hints, such
    // as the socket type, stay.
    numeric.ai_flags = AI_NUMERICHOST;
    const int answer = realLookup()("127.0.0.1", service, &numeric, result);
    ++answeredHeldLookups;
    return answer;
}

} // namespace

// Stands in for the C library's lookup in the test programs that use this file.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (node && std::strcmp(node, lw::kStalledLookupName) == 0) {
        ++stalledLookups;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return EAI_AGAIN;
    }
    if (node && std::strcmp(node, lw::kHeldLookupName) == 0)
        return holdLookup(service, hints, result);
    return realLookup()(node, service, hints, result);
}

namespace lw {

bool waitForStalledLookup(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (stalledLookups == 0 && waited.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (stalledLookups == 0)
        return false;
    std::puts("looking up");
    // Standard output to a pipe is fully buffered, so without the flush the parent would see the
    // line only when this process ends.
    std::fflush(stdout);
    return true;
}

int heldLookupsBegun()
{
    HeldLookups& held = heldLookups();
    const std::lock_guard<std::mutex> guard(held.lock);
    return held.begun;
}

int heldLookupsAnswered()
{
    return answeredHeldLookups;
}

void releaseHeldLookups()
{
    HeldLookups& held = heldLookups();
    {
        const std::lock_guard<std::mutex> guard(held.lock);
        // Changed under the lock, so a waiter can't miss it between testing the count and going to
        // sleep.
        ++held.releases;
    }
    held.released.notify_all();
}

EndAfterLookup runUntilEndAfterLookup(const QStringList& arguments, int startTimeoutMs, int endTimeoutMs)
{
    EndAfterLookup end;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (program.waitForStarted() && program.waitForReadyRead(startTimeoutMs))
        end.saidLookingUp = program.readAll().trimmed() == "looking up";
    // Started after the wait for the line, so milliseconds leaves out the program's start-up.
    QElapsedTimer clock;
    clock.start();
    end.ended = program.waitForFinished(endTimeoutMs);
    end.milliseconds = clock.elapsed();
    if (!end.ended) {
        // status and exitCode keep their defaults, CrashExit and -1, on this path.
        program.kill();
        program.waitForFinished();
        return end;
    }
    end.status = program.exitStatus();
    end.exitCode = program.exitCode();
    return end;
}

} // namespace lw
