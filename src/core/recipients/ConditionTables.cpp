/*
 * Maps the indexes and words of a condition to each other. The lists are split once, on first use,
 * and then shared by reference; lookups go through tableEntry, so a bad index yields an empty
 * string instead of an assertion. resolvedValue builds on keyWordToValue and lets the field type
 * decide whether a word counts.
 */
#include "recipients/ConditionTables.h"

#include "database/JetSql.h"
#include "text/TextTable.h"

namespace lw::condition {
namespace {

QString tableEntry(const QStringList& table, int index)
{
    return index >= 0 && index < table.size() ? table.at(index) : QString();
}

} // namespace

const QStringList& operatorTable()
{
    // Stored conditions hold these positions as numbers, so reordering the entries would change
    // what existing documents select. "Is" and "Is Not" must stay kNullOffset places after "=" and
    // "<>".
    static const QStringList table = QStringLiteral("=;<>;>;<;Is;Is Not").split(';');
    return table;
}

const QStringList& linkTable()
{
    static const QStringList table = QStringLiteral("AND;OR").split(';');
    return table;
}

const QStringList& keyWordTable()
{
    static const QStringList table = QStringLiteral("Null;True;Vrai;False;Faux;Yes;Oui;No;Non").split(';');
    return table;
}

QString operatorText(int index)
{
    return tableEntry(operatorTable(), index);
}

QString linkText(int index)
{
    return tableEntry(linkTable(), index);
}

QString keyWordToValue(const QString& strText)
{
    // Same order as keyWordTable(): Null, then true and false in both languages.
    static const char* const values[] = {"Null", "-1", "-1", "0", "0", "-1", "-1", "0", "0"};
    const QStringList& words = keyWordTable();
    const QString lower = strText.toLower();
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The position found here indexes values directly, so a word added to keyWordTable() needs
        // its value at the same place.
        if (lower == words.at(i).toLower())
            return QString::fromLatin1(values[i]);
    }
    return {};
}

QString resolvedValue(int type, const QString& value)
{
    const QString keyWord = keyWordToValue(value);
    // "oui" gives "-1" on a Boolean field but stays "oui" on a text field. "NULL" becomes exactly
    // "Null", the spelling that toSqlCondition compares with.
    if (keyWord == QLatin1String("Null") || (!keyWord.isEmpty() && type == jet::kBoolean))
        return keyWord;
    return value;
}

QString delimiterFor(qint16 nType)
{
    switch (nType) {
    case jet::kDate:
        return QStringLiteral("#");
    case jet::kText:
    case jet::kMemo:
        return QStringLiteral("'");
    default:
        return {};
    }
}

int operatorChoiceCount(int nFieldType)
{
    return nFieldType == jet::kLong || nFieldType == jet::kDate ? 4 : 2;
}

QString fieldTypeName(int nFieldType)
{
    // Boolean to Date are numbered in a row in the text table, as their codes are.
    if (nFieldType >= jet::kBoolean && nFieldType <= jet::kDate)
        return text::loadText(420 + nFieldType - jet::kBoolean);
    // These codes lie outside the consecutive run handled above, so each is matched singly.
    switch (nFieldType) {
    case jet::kText:
        return text::loadText(428);
    case jet::kMemo:
        return text::loadText(429);
    case jet::kDecimal:
        return QStringLiteral("Decimal");
    default:
        return {};
    }
}

} // namespace lw::condition
