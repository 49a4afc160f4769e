#include "recipients/UnreadableDates.h"

#include "database/JetConnection.h"
#include "database/JetSql.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace lw::condition {
namespace {

// An example is there to be recognised, not read in full; the lines stay short enough for the
// sending window's status list.
constexpr qsizetype kExampleLength = 20;

} // namespace

QString readableDateSql(const QString& bracketedField)
{
    // The engine's own date functions also take numbers (as Julian days), "now", a time alone
    // and days such as 2024-02-30; none of these is a date a user meant, so only text that
    // starts with a year-month-day the engine's calendar gives back unchanged is handed to them.
    const QString& f = bracketedField;
    return QStringLiteral("julianday(CASE WHEN typeof(%1) = 'text' AND %1 GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND "
                          "date(julianday(substr(%1, 1, 10))) = substr(%1, 1, 10) THEN %1 END)")
        .arg(f);
}

std::optional<QList<UnreadableDates>> findUnreadableDates(JetConnection& db, const QString& table,
                                                          const SqlCondition& condition, QString* error)
{
    QList<UnreadableDates> found;
    if (condition.dateFields.isEmpty())
        return found;
    const auto bracketedTable = jet::bracket(table);
    if (!bracketedTable) {
        if (error)
            *error = QStringLiteral("The name \"%1\" cannot be used in a statement.").arg(table);
        return std::nullopt;
    }
    for (const QString& field : condition.dateFields) {
        const auto f = jet::bracket(field);
        if (!f)
            continue; // a condition that holds such a field does not run at all
        // A text shows best what went wrong (05/03/2024); a number is shown when there is none.
        auto rows = db.select(QStringLiteral("SELECT Count(*), coalesce(Min(CASE WHEN typeof(%1) = 'text' THEN %1 "
                                             "END), Min(%1)) FROM %2 WHERE %1 IS NOT NULL AND trim(%1) <> '' AND "
                                             "%3 IS NULL")
                                  .arg(*f, *bracketedTable, readableDateSql(*f)));
        if (!rows || !rows->next()) {
            if (error)
                *error = db.lastError();
            return std::nullopt;
        }
        const qint64 count = rows->value(0).toLongLong();
        const bool leftOut =
            std::all_of(condition.dateFieldsByBranch.cbegin(), condition.dateFieldsByBranch.cend(),
                        [&field](const QStringList& branch) { return branch.contains(field); });
        if (count > 0)
            found.append({field, count, rows->value(1).toString().left(kExampleLength), leftOut});
    }
    return found;
}

QString unreadableDatesNote(const QList<UnreadableDates>& found)
{
    if (found.isEmpty())
        return QString();
    QStringList lines;
    for (const UnreadableDates& field : found) {
        lines << QStringLiteral("%1 record(s) hold in \"%2\" a value that is not a date,")
                     .arg(QString::number(field.count), field.field);
        lines << (field.leftOut ? QStringLiteral("for example \"%1\": the condition leaves them out.")
                                : QStringLiteral("for example \"%1\": they cannot be compared as dates."))
                     .arg(field.example);
    }
    lines << QStringLiteral("Dates are read as 2024-03-05 or 2024-03-05 14:30:00.");
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace lw::condition
