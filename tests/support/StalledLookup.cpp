#include "StalledLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

namespace {
std::atomic_int stalledLookups{0};
}

// Stands in for the C library's lookup in the test programs that use this file.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (node && std::strcmp(node, lw::kStalledLookupName) == 0) {
        ++stalledLookups;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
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
    std::fflush(stdout);
    return true;
}

EndAfterLookup runUntilEndAfterLookup(const QStringList& arguments, int startTimeoutMs, int endTimeoutMs)
{
    EndAfterLookup end;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (program.waitForStarted() && program.waitForReadyRead(startTimeoutMs))
        end.saidLookingUp = program.readAll().trimmed() == "looking up";
    QElapsedTimer clock;
    clock.start();
    end.ended = program.waitForFinished(endTimeoutMs);
    end.milliseconds = clock.elapsed();
    if (!end.ended) {
        program.kill();
        program.waitForFinished();
        return end;
    }
    end.status = program.exitStatus();
    end.exitCode = program.exitCode();
    return end;
}

} // namespace lw
