#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

// How the value of one comparison is read: the numbers and dates of a condition, and the
// parameter a value is bound as when the condition runs.
namespace lw::condition {

// Where a value comes from decides how an ambiguous date is read.
enum class ValueSource
{
    Entered, // typed by the user in the condition editor, under the user's locale
    Stored,  // read from a stored condition
};

// A number as conditions hold it: "." as the decimal point whatever the user's locale, so a
// stored condition means the same on every machine.
std::optional<double> plainNumber(const QString& text);

// A date typed by a user: year-month-day first, then three numbers in the locale's own order
// (so 01/02/2020 is the first of February for a French user), then the locale's written forms,
// then the database engine's literal reading. An optional time may follow.
std::optional<QDateTime> enteredDate(const QString& text, const QLocale& locale);
// A date from a stored condition: year-month-day as this program writes it, or, in files
// written before, the form the database engine read between "#" (month/day/year first).
std::optional<QDateTime> storedDate(const QString& text);
// How a date is stored: yyyy-MM-dd, with HH:mm:ss when there is a time of day.
QString storedDateText(const QDateTime& when);

// The parameter a (keyword-resolved, non-Null) value is bound as on a field of this type:
// text for text and memo fields, the stored date text for dates, -1 (yes) or 0 (no) for yes/no
// fields, a number for every other type. Nothing when the type cannot take the value.
std::optional<QVariant> parameterValue(int type, const QString& value, ValueSource source,
                                       const QLocale& locale = QLocale::system());

} // namespace lw::condition
