#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The measures of the sending window's progress bars and the texts of its report.
namespace lw {

// A bar's percentage: numerator × 100 / denominator, rounded down and kept within 0..100.
// Nothing is measured yet when the denominator is 0 or less: 0.
int progressPercent(qint64 numerator, qint64 denominator);

// A number of seconds as a time of day after midnight, "hh:mm:ss" (899 gives 00:14:59).
QString secondsAsClock(qint64 seconds);

// A moment as the system writes a date and a time.
QString systemDateTimeText(const QDateTime& moment);

// The first line of a printed or saved report: "Letterwind - Report ", a blank, the day as
// dd/MM/yyyy, a blank and the time as hh:mm:ss (24-hour clock).
QString reportHeading(const QDateTime& now);

// The saved report: the heading, two empty lines, then every line of the status list, each
// ended by CR LF. Replaces an existing file. False, with the reason, when it was not written.
bool writeReport(const QString& path, const QStringList& lines, const QDateTime& now,
                 QString* error = nullptr);

} // namespace lw
