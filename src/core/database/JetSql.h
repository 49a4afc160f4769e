#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// The program writes its statements in the dialect of the desktop database files it was born
// with. These functions turn that dialect into SQLite's, so the statements run unchanged on the
// SQLite files that stand in for them.
namespace lw::jet {

// Field type codes as the recipients side names them.
enum TypeCode
{
    kBoolean = 1,
    kByte = 2,
    kInteger = 3,
    kLong = 4,
    kCurrency = 5,
    kSingle = 6,
    kDouble = 7,
    kDate = 8,
    kText = 10,
    kMemo = 12,
    kDecimal = 20,
};

struct Translation
{
    QString sql;
    QString error; // empty when the statement could be translated
    bool ok() const { return error.isEmpty(); }
};

// Rewrites one statement:
//  - "DELETE * FROM" becomes "DELETE FROM";
//  - #date# literals (month/day/year, or year-month-day, with an optional time) become
//    'yyyy-MM-dd hh:mm:ss' text, the one form dates are stored in;
//  - "..." string literals become '...' literals;
//  - True and False become -1 and 0;
//  - column types of CREATE TABLE and ADD COLUMN become SQLite types that keep the type code
//    (TEXT(n), MEMO, YESNO, COUNTER, AUTOINCREMENT, DATE, INTEGER, LONG, SHORT, BYTE, ...);
//  - a text literal or parameter compared with = <> < > <= >= compares without regard to case,
//    under kNoCaseCollation; in CREATE and ALTER statements, whose text the file keeps for every
//    tool that opens it, under the engine's own NOCASE.
Translation translate(const QString& jetSql);

// The SQLite column type that stands for a Jet column type ("MEMO" -> "LONGTEXT").
QString sqliteType(const QString& jetType);

// The type code of a declared column type, as found in an SQLite file's schema.
int typeCode(const QString& declaredType);

// "[name]" when the name can be put between brackets safely, otherwise nothing.
std::optional<QString> bracket(const QString& name);

// The content of a #date# literal (without the "#"), read the way the desktop engine reads it:
// month/day/year first, day/month/year only when that is the one reading that makes a date, or
// year-month-day; an optional time. No value when the text is no date.
std::optional<QDateTime> parseDateLiteral(const QString& content);

// Whether a yes/no value is yes: any number but 0, a text holding such a number, or the text
// "True" in any letter case. 0, Null and every other text are no. The program writes -1 for
// yes; other SQLite tools write 1; both are yes wherever the program reads one (conditions and
// the merge alike).
bool isYes(const QVariant& value);

// The SQL function every open database knows: YesNo(x) is -1 when x is yes (see isYes) and 0
// otherwise, Null included. Conditions compare yes/no fields through it.
inline constexpr char kYesNoFunction[] = "YesNo";

// The collation every open database knows: text compared without regard to case in every
// script. It has a name of the program's own: the engine's NOCASE, which folds ASCII letters
// only, orders the indexes of the users' NOCASE columns, and redefining it would make a search
// through such an index miss rows (and leave indexes that other tools find out of order).
inline constexpr char kNoCaseCollation[] = "LetterwindNoCase";

// The stored form of a date.
QString dateText(const QDateTime& when);
QString dateText(const QDate& day);
// A stored date read back; invalid when the text is no date.
QDateTime parseDateText(const QString& text);

} // namespace lw::jet
