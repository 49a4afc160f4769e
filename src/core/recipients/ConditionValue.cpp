/*
 * Turns the text of a condition's value into the parameter bound when the SQL runs. parameterValue
 * picks the reading by field type: text passes unchanged, a date goes through enteredDate or
 * storedDate depending on its source, and the rest must parse as a number. An entered date is
 * tried as digits, then in the locale's forms, then by the JetSql parser, and the first success
 * wins. A failed reading comes back as nullopt, which toSqlCondition reports as an error and
 * parseStored treats as a broken form.
 */
#include "recipients/ConditionValue.h"

#include "common/Numbers.h"
#include "database/JetSql.h"

#include <QRegularExpression>

#include <cmath>

namespace lw::condition {
namespace {

int expandYear(int year, qsizetype digits)
{
    // The count of typed digits decides, not the number: 29 becomes 2029 and 30 becomes 1930,
    // while 0029 stays the year 29.
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// The order in which the locale writes day, month and year, as "dMy", "Mdy" or "ydM"...
QString fieldOrder(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString order;
    for (const QChar c : format) {
        // Only the first of each letter counts, so dd/MM/yyyy gives "dMy". The result must hold
        // all three letters, because numericDate indexes it from 0 to 2.
        if ((c == 'd' || c == 'M' || c == 'y') && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}

std::optional<QTime> timeOfDay(const QString& hours, const QString& minutes, const QString& seconds,
                               const QString& half)
{
    // The hours are empty when the optional time did not match; the date then stands for midnight.
    if (hours.isEmpty())
        return QTime(0, 0);
    int hour = hours.toInt();
    const QString upperHalf = half.toUpper();
    // With AM or PM the hour must be 1 to 12, so 13:00 PM is refused. 12 AM becomes 0, 12 PM stays
    // 12 and 1 PM becomes 13.
    if (!upperHalf.isEmpty() && (hour < 1 || hour > 12))
        return std::nullopt;
    if (upperHalf == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (upperHalf == QLatin1String("AM") && hour == 12)
        hour = 0;
    // Absent seconds convert to 0. QTime rejects values such as 24:00 or 10:60.
    const QTime time(hour, minutes.toInt(), seconds.toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Three numbers in the locale's order, with an optional time behind them.
std::optional<QDateTime> numericDate(const QString& text, const QLocale& locale)
{
    // The \2 demands the same separator twice, so 1/2-2020 does not match. One point may follow
    // the last number, as in 15.01.2020.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,4})\s*([/.\-])\s*(\d{1,2})\s*\2\s*(\d{1,4})\.?)"
                       R"((?:(?:\s+|T)(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString parts[3] = {m.captured(1), m.captured(3), m.captured(4)};
    // A first number of three or four digits can only be a year, so 2020-01-15 reads the same
    // under every locale.
    const QString order = parts[0].size() > 2 ? QStringLiteral("yMd") : fieldOrder(locale);
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        const int value = parts[i].toInt();
        if (order[i] == 'y')
            year = expandYear(value, parts[i].size());
        else if (order[i] == 'M')
            month = value;
        else
            day = value;
    }
    const QDate date(year, month, day);
    const auto time = timeOfDay(m.captured(5), m.captured(6), m.captured(7), m.captured(8));
    // An impossible date such as 31/02/2020 gives nothing here, and enteredDate goes on to its
    // other readings.
    if (!date.isValid() || !time)
        return std::nullopt;
    return QDateTime(date, *time);
}

} // namespace

std::optional<double> plainNumber(const QString& text)
{
    return strictNumber(text, QLocale::c());
}

std::optional<QDateTime> enteredDate(const QString& text, const QLocale& locale)
{
    if (auto numeric = numericDate(text, locale))
        return numeric;
    const QString trimmed = text.trimmed();
    for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        const QDateTime when = locale.toDateTime(trimmed, format);
        if (when.isValid())
            return when;
        // A text without a time fails as a date and time, so it is tried as a day alone and set to
        // midnight.
        const QDate day = locale.toDate(trimmed, format);
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    return jet::parseDateLiteral(text);
}

std::optional<QDateTime> storedDate(const QString& text)
{
    return jet::parseDateLiteral(text);
}

QString storedDateText(const QDateTime& when)
{
    // Midnight is the mark for "no time given", so a date typed with 00:00 is stored as the day
    // alone.
    if (when.time() == QTime(0, 0))
        return when.date().toString(QStringLiteral("yyyy-MM-dd"));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QVariant> parameterValue(int type, const QString& value, ValueSource source,
                                       const QLocale& locale)
{
    switch (type) {
    case jet::kText:
    case jet::kMemo:
        return QVariant(value);
    case jet::kDate: {
        // A "#" would end the date where the old form of the condition writes it.
        if (value.contains('#'))
            return std::nullopt;
        // The locale matters for entered dates only; a stored date is read without it.
        const auto when = source == ValueSource::Entered ? enteredDate(value, locale) : storedDate(value);
        if (!when)
            return std::nullopt;
        return QVariant(jet::dateText(*when));
    }
    default: {
        // Every other type, named or not, takes numbers only: a value is never SQL.
        const auto number = plainNumber(value);
        if (!number)
            return std::nullopt;
        // A yes/no field compares its truth: any number but 0 is yes (-1).
        if (type == jet::kBoolean)
            return QVariant(qlonglong(*number != 0 ? -1 : 0));
        constexpr double kExactWhole = 9007199254740992.0; // 2^53
        // Up to 2^53 a double holds each whole number exactly, so 3.0 is bound as the integer 3.
        // Fractions such as 29.5 and larger numbers stay doubles, which also keeps the cast within
        // range.
        if (std::trunc(*number) == *number && std::fabs(*number) <= kExactWhole)
            return QVariant(static_cast<qlonglong>(*number));
        return QVariant(*number);
    }
    }
}

} // namespace lw::condition
