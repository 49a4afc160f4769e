#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace lw {

// The checks the table editor makes on its numeric settings fields each time their text
// changes, and what a refused text is replaced with.
namespace tablefields {

enum class Field
{
    Rows,
    Columns,
    Width,
    Height,
    Border,
    Padding,
    Spacing,
};

// A text whose strict number (under the locale) rounds to a 16-bit signed whole number. An
// empty text is not one.
bool isIntegerText(const QString& text, const QLocale& locale = QLocale::system());

struct Refusal
{
    enum class Message
    {
        None,         // replaced silently
        NotANumber,   // "Not a number"
        NotAvailable, // the "Number is not available" text
    };
    Message message = Message::None;
    QString resetText; // what the field's text becomes
};

// Nothing when the field accepts the text as typed.
std::optional<Refusal> check(Field field, const QString& text, const QLocale& locale = QLocale::system());

} // namespace tablefields
} // namespace lw
