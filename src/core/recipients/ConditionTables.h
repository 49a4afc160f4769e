#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The fixed tables a condition is spelled with: comparison operators, AND/OR links and the
// keywords a user may type as a value, with the helpers that read them.
namespace lw::condition {

// "=", "<>", ">", "<", "Is", "Is Not": a row holds 0 to 3; 4 and 5 only appear when a row
// compares with Null.
const QStringList& operatorTable();
// "AND", "OR".
const QStringList& linkTable();
// "Null", "True", "Vrai", "False", "Faux", "Yes", "Oui", "No", "Non".
const QStringList& keyWordTable();

constexpr int kNullOffset = 4; // "=" + 4 is "Is", "<>" + 4 is "Is Not"
constexpr int kLastRowOperator = 3;
constexpr int kOrLink = 1;
constexpr int kLastLink = 1;

// The operator or link of an index; empty outside the table.
QString operatorText(int index);
QString linkText(int index);

// The keyword value of a value text ("Null", "-1" or "0"), matched without regard to case and
// without trimming; empty when the text is no keyword.
QString keyWordToValue(const QString& strText);

// What a row's value stands for on a field of this type. Null is Null on every field; the
// true/false words only mean -1 and 0 on a Boolean field, elsewhere they are ordinary values
// (a country code "NO" on a text field is the text "NO"). Anything else is returned unchanged.
QString resolvedValue(int type, const QString& value);

// The delimiter a value of this type is written between in the SQL text: "#" for dates, "'" for
// text and memo, nothing for the rest.
QString delimiterFor(qint16 nType);

// How many of the row operators ("=", "<>", ">", "<") a field of this type is offered: all four
// for Long and Date fields, only the first two for every other type, numeric ones included.
int operatorChoiceCount(int nFieldType);

// The name the editor shows for a field type code, in the language in force; empty for codes
// the program has no name for.
QString fieldTypeName(int nFieldType);

} // namespace lw::condition
