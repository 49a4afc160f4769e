/*
 * Works out bar percentages and clock texts for sending, and writes the status lines under a dated
 * heading to a text file.
 */
#include "sending/SendingReport.h"

#include "common/TextFile.h"
#include "text/TextTable.h"

#include <QLocale>
#include <QTime>

#include <cmath>

namespace lw {

int progressPercent(qint64 numerator, qint64 denominator)
{
    if (denominator <= 0 || numerator <= 0)
        return 0;
    // Rounding down keeps an unfinished bar from looking full: 199 of 200 is 99.5 and gives 99.
    const double p = std::floor(double(numerator) * 100.0 / double(denominator));
    return p >= 100.0 ? 100 : int(p);
}

QString secondsAsClock(qint64 seconds)
{
    constexpr qint64 kDay = 24 * 3600;
    // The second modulo brings negative values into the day: -1 becomes 86399, 23:59:59. Longer
    // spans wrap, so 90000 gives 01:00:00.
    const qint64 s = ((seconds % kDay) + kDay) % kDay;
    return QTime(0, 0).addSecs(int(s)).toString(QStringLiteral("hh:mm:ss"));
}

QString systemDateTimeText(const QDateTime& moment)
{
    return QLocale::system().toString(moment, QLocale::ShortFormat);
}

QString reportHeading(const QDateTime& now)
{
    return text::loadText(214) + QLatin1Char(' ') + now.toString(QStringLiteral("dd/MM/yyyy")) +
           QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss"));
}

bool writeReport(const QString& path, const QStringList& lines, const QDateTime& now, QString* error)
{
    QString text = reportHeading(now) + QStringLiteral("\r\n\r\n\r\n");
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return writeTextFile(path, text, error);
}

} // namespace lw
