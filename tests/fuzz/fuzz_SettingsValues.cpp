// A numeric or yes/no value of the settings file, as another tool or a hand edit may leave it:
// each line of the input, read by every parser the program reads such values with. Whatever it
// holds, each parser gives what its rule, worked out here from the text itself, says: the
// leading number of the text, a whole number that is that number rounded half to even within
// the field's range, and a yes/no value that is yes exactly when it is "True" or a number other
// than 0.
#include "FuzzSupport.h"

#include "common/Numbers.h"
#include "database/JetSql.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Rounded half to even (the processor's own rounding) and within the field's range: the whole
// number there must be, and no value outside.
template <typename Int> void checkWhole(std::optional<Int> whole, double number, const QString& text)
{
    fuzz::check(std::fegetround() == FE_TONEAREST, "the rounding is the processor's default");
    const double rounded = std::nearbyint(number);
    const bool inRange = std::isfinite(number) && rounded >= double(std::numeric_limits<Int>::min()) &&
                         rounded <= double(std::numeric_limits<Int>::max());
    fuzz::check(whole.has_value() == inRange && (!whole || double(*whole) == rounded),
                "a whole number is its number rounded half to even, within the field's range",
                text + QLatin1Char('\n') + QString::number(number, 'g', 17) + QStringLiteral(" -> ") +
                    (whole ? QString::number(*whole) : QStringLiteral("none")));
}

// The leading number as its rule states it, where the value is known exactly: blanks, tabs and
// line feeds dropped anywhere; then "&H" or "&O" and hexadecimal or octal digits (a signed
// 16-bit value up to &HFFFF, a signed 32-bit one up to &HFFFFFFFF), or an optional sign,
// decimal digits with at most one point, and an exponent after "E" or "D" (its digits may be
// missing). No number gives 0. Nothing when the text is too long to work out exactly here.
std::optional<double> statedLeading(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
    static const QRegularExpression radix(QStringLiteral("^&([HhOo])([0-9A-Fa-f]*)"));
    if (s.size() >= 2 && s.startsWith(QLatin1Char('&'))) {
        const QRegularExpressionMatch match = radix.match(s);
        if (!match.hasMatch())
            return 0.0;
        const bool hex = match.captured(1).toUpper() == QLatin1String("H");
        QString digits = match.captured(2);
        if (!hex) {
            const qsizetype notOctal = digits.indexOf(QRegularExpression(QStringLiteral("[^0-7]")));
            if (notOctal >= 0)
                digits.truncate(notOctal);
        }
        if (digits.size() > (hex ? 13 : 17))
            return std::nullopt;
        const qulonglong value = digits.isEmpty() ? 0 : digits.toULongLong(nullptr, hex ? 16 : 8);
        if (value <= 0xFFFF)
            return double(qint16(quint16(value)));
        if (value <= 0xFFFFFFFFu)
            return double(qint32(quint32(value)));
        return double(value);
    }
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?)([0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eEdD]([+-]?[0-9]*))?"));
    const QRegularExpressionMatch match = decimal.match(s);
    if (!match.hasMatch())
        return 0.0;
    const QString mantissa = match.captured(2);
    QString exponent = match.captured(3);
    if (exponent == QLatin1String("+") || exponent == QLatin1String("-") || exponent.isEmpty())
        exponent = QStringLiteral("0");
    bool ok = false;
    const int power = exponent.toInt(&ok);
    if (mantissa.size() > 40 || !ok || std::abs(power) > 250)
        return std::nullopt;
    const double value = (mantissa + QLatin1Char('e') + QString::number(power)).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? -value : value;
}

// A plain decimal number, without group separators: what every locale reads the same way.
std::optional<double> statedPlainDecimal(const QString& text)
{
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?([0-9]{1,20}(\\.[0-9]{1,20})?)([eE][+-]?[0-9]{1,3})?\\z"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The yes/no rule as the program states it, read off the text itself: "True" in any letter
// case, or a decimal number (sign, digits with at most one point, an exponent) with a digit
// other than 0 before its exponent; blanks around either do not count. Every other text is no.
bool statedYes(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QRegularExpressionMatch match = number.match(t);
    return match.hasMatch() && match.captured(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
}

void checkYesNo(const QString& text, double number)
{
    fuzz::check(lw::jet::isYes(QVariant(text)) == statedYes(text), "a yes/no text reads as the rule says",
                text);
    // The same value as a number, as SQLite hands over a numeric column, and as its text.
    fuzz::check(lw::jet::isYes(QVariant(number)) == (number != 0), "a number is yes when it is not 0", text);
    if (std::isfinite(number)) {
        const QString written = QString::number(number, 'g', 17);
        fuzz::check(lw::jet::isYes(QVariant(written)) == (number != 0), "a number's text reads as the number",
                    written);
    }
    if (std::fabs(number) < 9e18) {
        const auto whole = qlonglong(number);
        fuzz::check(lw::jet::isYes(QVariant(whole)) == (whole != 0), "a whole number is yes when it is not 0",
                    QString::number(whole));
    }
    fuzz::check(!lw::jet::isYes(QVariant(text.toUtf8())) && !lw::jet::isYes(QVariant()),
                "a blob and Null are no");
}

void checkParsers(const QString& text)
{
    const double leading = lw::leadingNumber(text);
    fuzz::check(!std::isnan(leading), "a leading number is a number", text);
    if (const auto stated = statedLeading(text))
        fuzz::check(leading == *stated, "the leading number is the one the text starts with",
                    text + QLatin1Char('\n') + QString::number(leading, 'g', 17) +
                        QStringLiteral(" expected ") + QString::number(*stated, 'g', 17));
    checkWhole(lw::toInt16(leading), leading, text);
    checkWhole(lw::toInt32(leading), leading, text);
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    const bool noDigit = !text.contains(digit);
    const std::optional<double> plain = statedPlainDecimal(text);
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        const auto strict = lw::strictNumber(text, locale);
        if (strict) {
            fuzz::check(std::isfinite(*strict), "a strict number is finite", text);
            checkWhole(lw::toInt16(*strict), *strict, text);
            checkWhole(lw::toInt32(*strict), *strict, text);
        }
        // Text without an ASCII digit is no number in any of these locales.
        if (noDigit)
            fuzz::check(!strict, "a text without a digit is no strict number", text);
        // A plain decimal whole number reads as itself everywhere; with a point, where the
        // point is the decimal separator.
        const bool pointIsDecimal = locale.decimalPoint() == QLatin1String(".");
        if (plain && (pointIsDecimal || !text.contains(QLatin1Char('.'))))
            fuzz::check(strict && *strict == *plain, "a plain decimal is read as itself",
                        text + QLatin1Char('\n') + locale.name());
    }
    checkYesNo(text, leading);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const QByteArray& line : fuzz::bytes(data, size).split('\n'))
        checkParsers(QString::fromUtf8(line));
    return 0;
}
