// A numeric or yes/no value of the settings file, as another tool or a hand edit may leave it:
// each line of the input, read by every parser the program reads such values with. Whatever it
// holds, a number is a number and a whole number is that number rounded, and a yes/no value
// is yes exactly when it is "True" or a number other than 0.
#include "FuzzSupport.h"

#include "common/Numbers.h"
#include "database/JetSql.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>

namespace {

template <typename Int>
void checkWhole(std::optional<Int> whole, double number, const QString& text)
{
    if (whole)
        fuzz::check(std::fabs(double(*whole) - number) <= 0.5, "a whole number is its number rounded", text);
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
    checkWhole(lw::toInt16(leading), leading, text);
    checkWhole(lw::toInt32(leading), leading, text);
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        if (const auto strict = lw::strictNumber(text, locale)) {
            fuzz::check(std::isfinite(*strict), "a strict number is finite", text);
            checkWhole(lw::toInt16(*strict), *strict, text);
        }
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
