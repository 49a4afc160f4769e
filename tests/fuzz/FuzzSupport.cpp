/*
 * Sets a fuzz run up once and gives the targets their shared helpers: cutting and storing the
 * input, ending the run on a broken property, and plain models of the expected results.
 * LLVMFuzzerInitialize must run first, since scratchFile uses the environment it creates. A
 * failure is printed to stderr and ends in abort(), which libFuzzer treats as a crash. The models
 * only return a value, which the caller compares with the real result.
 */
#include "FuzzSupport.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QtGlobal>

#include <algorithm>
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
    // QCoreApplication keeps a reference to the argument count, so the count has to live as long
    // as the object does.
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
    // Cuts surplus values off as well as adding missing ones: with count 2, the bytes a, NUL, b,
    // NUL, c give "a" and "b".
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

namespace fuzz {

QString mergedByRule(QString text, const QSqlRecord& record, bool keepNull)
{
    for (int i = 0; i < record.count(); ++i) {
        if (keepNull && record.isNull(i))
            continue;
        const QString value = record.isNull(i) ? QString() : record.value(i).toString();
        // Each field works on the text the earlier ones left, so a value can bring in a later
        // place-holder: with a = "[b]" and b = "x", "[a]" becomes "[b]" and then "x".
        text.replace(QLatin1Char('[') + record.fieldName(i) + QLatin1Char(']'), value);
    }
    return text;
}

QString controlsAsBlanks(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return text;
}

namespace {

bool isHostCharacter(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return c != QLatin1Char('[') && c != QLatin1Char(']');
    }
}

// The port's digits as a number, or 0 when they are none or worth more than a port can be.
int portOf(const QString& digits)
{
    static const QRegularExpression onlyDigits(QStringLiteral("^[0-9]+\\z"));
    if (!onlyDigits.match(digits).hasMatch())
        return 0;
    QString significant = digits;
    while (significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    // Leading zeros are gone by now, so more than five digits is above 65535 and toInt() cannot
    // overflow. "00587" gives 587; "000" leaves nothing and gives 0.
    if (significant.size() > 5)
        return 0;
    const int port = significant.toInt();
    return port <= 65535 ? port : 0;
}

} // namespace

StatedServer statedServer(const QString& typed, int defaultPort)
{
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]*)\\](?::([\\s\\S]*))?\\z"));
    // A host holds no colon here, so "::1" without brackets matches neither pattern.
    static const QRegularExpression plain(QStringLiteral("^([^:\\[]*)(?::([^:]*))?\\z"));
    const QString text = typed.trimmed();
    QRegularExpressionMatch match = bracketed.match(text);
    if (!match.hasMatch())
        match = plain.match(text);
    if (!match.hasMatch())
        return {};
    const QString host = match.captured(1);
    if (host.isEmpty() || !std::all_of(host.begin(), host.end(), isHostCharacter))
        return {};
    // The start of group 2 is negative only when no port separator was typed: "host" takes the
    // default port, while "host:" captures an empty port, which portOf turns into 0 and so into a
    // refusal.
    const int port = match.capturedStart(2) < 0 ? defaultPort : portOf(match.captured(2));
    if (port == 0)
        return {};
    return {true, host, port};
}

} // namespace fuzz
