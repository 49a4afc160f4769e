// A numeric or yes/no value of the settings file, as another tool or a hand edit may leave it:
// each line of the input, read by every parser the program reads such values with. Whatever it
// holds, a number is a number and a whole number is that number rounded.
#include "FuzzSupport.h"

#include "common/Numbers.h"
#include "database/JetSql.h"

#include <QLocale>

#include <cmath>

namespace {

template <typename Int>
void checkWhole(std::optional<Int> whole, double number, const QString& text)
{
    if (whole)
        fuzz::check(std::fabs(double(*whole) - number) <= 0.5, "a whole number is its number rounded", text);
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
    lw::jet::isYes(QVariant(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const QByteArray& line : fuzz::bytes(data, size).split('\n'))
        checkParsers(QString::fromUtf8(line));
    return 0;
}
