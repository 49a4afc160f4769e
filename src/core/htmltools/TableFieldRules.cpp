/*
 * Judges the text of one table setting and names the replacement for a refused one. The text is
 * read once as a 16-bit whole number, and each field then applies its own limits to that value.
 */
#include "htmltools/TableFieldRules.h"

#include "common/Numbers.h"

namespace lw::tablefields {

namespace {

std::optional<qint16> integerValue(const QString& text, const QLocale& locale)
{
    const std::optional<double> number = strictNumber(text, locale);
    return number ? toInt16(*number) : std::nullopt;
}

Refusal notAvailable(const char* resetText)
{
    return {Refusal::Message::NotAvailable, QString::fromLatin1(resetText)};
}

} // namespace

bool isIntegerText(const QString& text, const QLocale& locale)
{
    return integerValue(text, locale).has_value();
}

std::optional<Refusal> check(Field field, const QString& text, const QLocale& locale)
{
    const std::optional<qint16> value = integerValue(text, locale);
    switch (field) {
    case Field::Rows:
        if (!value)
            return Refusal{Refusal::Message::NotANumber, QStringLiteral("2")};
        // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused. Rows has a separate
        // message for a text that is no number, while Columns gives one message for both cases.
        if (*value < 1 || *value > 100)
            return notAvailable("2");
        return std::nullopt;
    case Field::Columns:
        if (!value || *value < 1 || *value > 100)
            return notAvailable("2");
        return std::nullopt;
    case Field::Width:
    case Field::Height:
        // The generator writes the text as typed, so its leading number is what a browser sees.
        if (!value || leadingNumber(text) > 100)
            return notAvailable(field == Field::Width ? "0" : "50");
        return std::nullopt;
    case Field::Border:
        if (!value)
            return notAvailable("1");
        return std::nullopt;
    case Field::Padding:
    case Field::Spacing:
        // Empty text has no value either, so it must be caught before the next check to be
        // replaced without a message.
        if (text.isEmpty())
            return Refusal{Refusal::Message::None, QStringLiteral("0")};
        if (!value)
            return notAvailable("0");
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lw::tablefields
