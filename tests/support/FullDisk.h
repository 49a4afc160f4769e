#pragma once

#include "TestEnvironment.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <sys/resource.h>

// Stands in for a disk with no room left for one file, without a link to /dev/full (the
// program never writes its own files through a link): the file is made as large as the limit
// this object puts on every file of the process, so opening it works and writing more to it
// fails with "File too large", as a full disk fails with "No space left on device". Other files
// stay writable up to the limit, which is far above what a test writes.
class FullDisk
{
public:
    static constexpr rlim_t kLimit = 1024 * 1024;

    explicit FullDisk(const QString& path)
    {
        TestEnvironment::writeFile(path, QByteArray(qsizetype(kLimit), '.'));
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Past the limit a write fails instead of the process ending.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = kLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // What a write beyond the limit reports.
    static QString reason() { return QStringLiteral("File too large"); }

private:
    rlimit m_saved = {};
    void (*m_savedHandler)(int) = nullptr;
};
