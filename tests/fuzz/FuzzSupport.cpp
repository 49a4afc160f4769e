#include "FuzzSupport.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Removes its temporary folders when the run ends.
std::unique_ptr<TestEnvironment> g_environment;

// The readers warn about what they refuse; millions of inputs would bury the report.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted: libFuzzer ends the run with exit(), when Qt's own globals are gone already.
    static int applicationArgc = *argc;
    new QCoreApplication(applicationArgc, *argv);
    g_environment = std::make_unique<TestEnvironment>();
    qInstallMessageHandler(quiet);
    return 0;
}

namespace fuzz {

QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QList<QByteArray> fields(const std::uint8_t* data, std::size_t size, int count)
{
    QList<QByteArray> values = bytes(data, size).split('\0');
    values.resize(count);
    return values;
}

QString scratchFile(const QString& name, const QByteArray& content)
{
    const QString path = g_environment->root() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "The fuzz input cannot be written to %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void check(bool holds, const char* property, const QString& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n%s\n", property, qPrintable(detail));
    std::abort();
}

} // namespace fuzz
