#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// Whether a value typed into the condition editor may be compared with a field, before it
// becomes a row. What is accepted here is exactly what the SQL and stored forms can carry, so
// a refused value never reaches a statement.
namespace lw::condition {

enum class ValueRefusal
{
    None,
    Value,    // the field cannot hold the value
    Operator, // a keyword with ">" or "<"
};

struct CheckedValue
{
    ValueRefusal refusal = ValueRefusal::None;
    // What the value box holds after the check: a number that could only be read with its
    // decimal mark swapped is written back as the user's locale writes it.
    QString shown;
    // What the row keeps in its Value column: numbers in the plain form conditions store them
    // in ("." as decimal point, no thousands separator), anything else as typed.
    QString value;

    bool isAccepted() const { return refusal == ValueRefusal::None; }
};

// Checks a value for a field of type code `nFieldType` compared with the row operator
// `operatorIndex` (0 to 3):
//  - Boolean: a true/false keyword in either language, or exactly "0" or "-1";
//  - Date: Null with "=" or "<>", or a date the user's locale (or year-month-day) can read;
//  - Text and Memo: anything;
//  - every other type, Decimal and codes without a name included: Null with "=" or "<>", or a
//    number within what the field can hold.
// A keyword with ">" or "<" is an operator refusal on every field but Boolean, Text and Memo.
// Values holding "£" or "§" are refused everywhere: the stored form could not carry them.
CheckedValue validateValue(int nFieldType, int operatorIndex, const QString& text, const QLocale& locale);

// A number as the user typed it: under the locale's rules, then with every "," read as ".",
// then with every "." read as ",". `rewritten` tells whether the second or third reading was
// needed. A thousands separator that the locale accepts stays one.
std::optional<double> enteredNumber(const QString& text, const QLocale& locale, bool* rewritten = nullptr);

} // namespace lw::condition
