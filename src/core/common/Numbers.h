#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QLocale;

// Conversions of stored texts into numbers, as the settings and dialogs read them.
namespace lw {

// The number at the start of a text. Blanks, tabs and line feeds anywhere are ignored; an
// optional sign, digits, one decimal point and an exponent ("E" or "D") are read; "&H" and
// "&O" introduce hexadecimal and octal digits. Reading stops at the first character that
// cannot continue the number; no number gives 0. Never fails.
double leadingNumber(const QString& text);

// The whole text as a number under the locale's rules (blanks around it, sign, decimal and
// group separators, exponent). Empty or non-numeric text gives no value.
std::optional<double> strictNumber(const QString& text, const QLocale& locale);
// The same under the system locale.
std::optional<double> strictNumber(const QString& text);

// Rounds to the nearest whole number (an exact half to the even neighbour); no value when the
// result lies outside the field's signed range.
std::optional<qint16> toInt16(double value);
std::optional<qint32> toInt32(double value);

} // namespace lw
