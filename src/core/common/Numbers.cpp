#include "common/Numbers.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lw {
namespace {

bool isIgnoredBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

int digitValue(QChar c, int radix)
{
    const char16_t u = c.unicode();
    int value = radix; // anything >= radix means "not a digit"
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < radix ? value : -1;
}

// "&H" and "&O" numbers keep the width they have as literals in the old settings files:
// up to 16 bits they are a signed 16-bit value ("&HFFFF" is -1), up to 32 bits a signed
// 32-bit one. Wider values are taken as they stand.
double radixNumber(const QString& s, qsizetype pos, int radix)
{
    double value = 0;
    for (; pos < s.size(); ++pos) {
        const int digit = digitValue(s.at(pos), radix);
        if (digit < 0)
            break;
        value = value * radix + digit;
    }
    if (value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    if (value <= 0xFFFFFFFFu)
        return static_cast<qint32>(static_cast<quint32>(value));
    return value;
}

// Decimal exponent of the leading significant digit of a mantissa of digits with an optional
// ".", used only to tell overflow from underflow when the value cannot be represented.
long long leadingDigitExponent(const std::string& mantissa)
{
    const auto point = mantissa.find('.');
    const auto integerDigits = static_cast<long long>(point == std::string::npos ? mantissa.size() : point);
    long long position = 0; // digits seen so far, not counting the point
    for (char c : mantissa) {
        if (c == '.')
            continue;
        if (c != '0')
            return integerDigits - 1 - position;
        ++position;
    }
    return 0;
}

} // namespace

double leadingNumber(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (!isIgnoredBlank(c))
            s.append(c);
    }

    if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
        const QChar kind = s.at(1).toUpper();
        if (kind == QLatin1Char('H'))
            return radixNumber(s, 2, 16);
        if (kind == QLatin1Char('O'))
            return radixNumber(s, 2, 8);
        return 0;
    }

    qsizetype pos = 0;
    bool negative = false;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('+') || s.at(pos) == QLatin1Char('-'))) {
        negative = s.at(pos) == QLatin1Char('-');
        ++pos;
    }

    std::string mantissa;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; pos < s.size(); ++pos) {
        const QChar c = s.at(pos);
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            mantissa += static_cast<char>(c.unicode());
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            mantissa += '.';
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0;

    // "D" is the old double-precision exponent letter and still turns up in stored texts.
    long long exponent = 0;
    if (pos < s.size()) {
        const QChar letter = s.at(pos).toUpper();
        if (letter == QLatin1Char('E') || letter == QLatin1Char('D')) {
            ++pos;
            bool negativeExponent = false;
            if (pos < s.size() && (s.at(pos) == QLatin1Char('+') || s.at(pos) == QLatin1Char('-'))) {
                negativeExponent = s.at(pos) == QLatin1Char('-');
                ++pos;
            }
            for (; pos < s.size() && s.at(pos).unicode() >= u'0' && s.at(pos).unicode() <= u'9'; ++pos) {
                // Far beyond any double already; capping keeps the arithmetic from overflowing.
                if (exponent < 100000)
                    exponent = exponent * 10 + (s.at(pos).unicode() - u'0');
            }
            if (negativeExponent)
                exponent = -exponent;
        }
    }

    // Parsing a composed C-form text keeps correct rounding without depending on the process
    // locale, as strtod would.
    const std::string composed = mantissa + 'e' + std::to_string(exponent);
    double value = 0;
    const auto [end, ec] = std::from_chars(composed.data(), composed.data() + composed.size(), value);
    Q_UNUSED(end);
    if (ec == std::errc::result_out_of_range) {
        value = leadingDigitExponent(mantissa) + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    if (value == 0)
        return 0; // no negative zero
    return negative ? -value : value;
}

std::optional<double> strictNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // Users type thousands separators, whatever the caller's locale object was told.
    QLocale reader(locale);
    reader.setNumberOptions(reader.numberOptions() & ~QLocale::RejectGroupSeparator);

    bool ok = false;
    double value = reader.toDouble(trimmed, &ok);
    if (!ok && trimmed.startsWith(QLatin1Char('+')) && reader.positiveSign() != QLatin1String("+")) {
        // A plain "+" is accepted even where the locale writes its plus sign differently.
        value = reader.toDouble(reader.positiveSign() + trimmed.mid(1), &ok);
    }
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> strictNumber(const QString& text)
{
    return strictNumber(text, QLocale::system());
}

namespace {

// Rounds half to even explicitly rather than trusting the floating-point environment's
// current rounding mode. Non-finite values have no whole number.
std::optional<double> roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // value - trunc(value) is exact, so only true halves take the even branch.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

template <typename Int>
std::optional<Int> toWhole(double value)
{
    const std::optional<double> rounded = roundHalfEven(value);
    if (!rounded || *rounded < std::numeric_limits<Int>::min() || *rounded > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(*rounded);
}

} // namespace

std::optional<qint16> toInt16(double value)
{
    return toWhole<qint16>(value);
}

std::optional<qint32> toInt32(double value)
{
    return toWhole<qint32>(value);
}

} // namespace lw
