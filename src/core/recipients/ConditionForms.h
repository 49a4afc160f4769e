#pragma once

#include "recipients/ConditionRow.h"
#include "recipients/SqlCondition.h"

#include <QLocale>
#include <QString>
#include <optional>

// The three forms of a condition and the conversions between them: the editor's rows, the
// stored form a document keeps in its file, and the SQL form run against the recipients table.
//
// Stored form: the rows in order, a comparison as field§type§operator§value and a link as
// £index£ ("£" U+00A3, "§" U+00A7). Values are stored resolved (Null, and -1/0 for the
// true/false words on Boolean fields) and dates as yyyy-MM-dd, so the form means the same on
// every machine. It has no escape, so fields and values holding "£" or "§" cannot be stored.
// Commas are kept: the document header writes its own separators as character references.
//
// A Boolean field of the desktop engine is never Null; a column added to an SQLite table later
// is Null in the rows that were there before. Comparisons with true or false therefore read a
// Null Boolean as false, so "not yet sent" finds the rows no mailing has marked. Any other value
// but 0 is true: this program writes -1, other SQLite tools write 1.
//
// Dates compare as dates, whether a field holds "yyyy-MM-dd" or a day and a time; a value that
// is no date (see UnreadableDates) is selected by no date comparison.
namespace lw::condition {

// The SQL form of the editor's rows. Dates typed in the editor are read under `locale`.
// Links and comparisons out of turn are left for the database engine to refuse, as it refuses
// any other broken statement.
SqlCondition toSqlCondition(const ConditionRows& rows, const QLocale& locale = QLocale::system());

// The stored form of the editor's rows; nothing when the rows cannot be stored faithfully
// (a "£" or "§" in a field or value, links and comparisons out of turn, a value its field
// cannot take, Null with ">" or "<").
std::optional<QString> toStoredCondition(const ConditionRows& rows,
                                           const QLocale& locale = QLocale::system());

// Appends the rows a stored form describes behind `rows`. A stored form that breaks the grammar
// (see isStoredCondition) appends nothing and gives false.
bool readStoredCondition(const QString& storedCondition, ConditionRows& rows);

// The SQL form of a stored form; empty when the stored form breaks the grammar. Runs the same
// condition as toSqlCondition on the rows it was stored from.
SqlCondition sqlFromStoredCondition(const QString& storedCondition);

// Whether a stored form (from a document file, possibly edited by hand) follows the grammar:
// comparisons and links alternate, starting and ending with a comparison; a comparison has a
// usable field name, a whole type code, an operator 0 to 3 and a value its type can take
// ("Null" with "=" or "<>" only; numbers written with "." for every type but text, memo and
// date; a readable date without "#" for dates). The empty text is the empty condition.
bool isStoredCondition(const QString& storedCondition);

} // namespace lw::condition
