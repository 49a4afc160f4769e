#pragma once

#include "recipients/SqlCondition.h"

#include <QList>
#include <QString>
#include <optional>

namespace lw {
class JetConnection;
}

// Dates as the conditions read them, and the rows whose date fields they cannot read.
//
// A date is text written year-month-day ("2024-03-05"), as SQLite tools store it, optionally
// followed by a time ("2024-03-05 14:30", "2024-03-05 14:30:00", a "T" between, fractions of a
// second or a zone as SQLite reads them). Anything else a date field may hold (05/03/2024,
// 20240305, a number, "now", a day that does not exist) is no date: no date comparison selects
// its row, and the user is told how many such rows there are.
namespace lw::condition {

// An SQL expression that gives the field's value as a point in time (a Julian day number) when
// it holds a date as described above, and Null otherwise. The field comes bracketed.
QString readableDateSql(const QString& bracketedField);

// A date field of a condition with the rows whose value is no date.
struct UnreadableDates
{
    QString field;
    qint64 count = 0;
    QString example; // one of those values, as text
    // Every branch of the condition compares the field with a date, so none of those rows is
    // selected; otherwise another branch may still select some of them.
    bool leftOut = true;
};

// For each field the condition compares with a date, the rows of the table whose field holds a
// value that is no date (Null and blank text are no value and are not counted); fields without
// such rows are left out. Nothing, with the engine's error, when a count fails.
std::optional<QList<UnreadableDates>> findUnreadableDates(JetConnection& db, const QString& table,
                                                          const SqlCondition& condition,
                                                          QString* error = nullptr);

// What the user is told about them: two short lines per field and one on how dates are read;
// empty when there is nothing to tell. Lines are joined by CR LF. Rows that another branch of
// the condition may still select are said to be beyond comparison, not left out.
QString unreadableDatesNote(const QList<UnreadableDates>& found);

} // namespace lw::condition
