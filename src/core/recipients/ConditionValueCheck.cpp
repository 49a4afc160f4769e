#include "recipients/ConditionValueCheck.h"

#include "common/Numbers.h"
#include "database/JetSql.h"
#include "recipients/ConditionTables.h"
#include "recipients/ConditionValue.h"

#include <cmath>

namespace lw::condition {
namespace {

constexpr QChar kLinkMark(0x00A3); // "£"
constexpr QChar kPartMark(0x00A7); // "§"

// Whether a field of this type can hold the number. Whole-number fields compare with
// fractions well enough ("Age > 29.5"); what they cannot hold is a number out of their range.
bool fitsField(int type, double number)
{
    const double size = std::fabs(number);
    switch (type) {
    case jet::kByte:
        return number >= 0 && number <= 255;
    case jet::kInteger:
        return number >= -32768 && number <= 32767;
    case jet::kLong:
        return number >= -2147483648.0 && number <= 2147483647.0;
    case jet::kCurrency:
        return size <= 922337203685477.5807;
    case jet::kSingle:
        return size <= 3.402823466e38;
    case jet::kDecimal:
        return size < 1e28; // 28 digits
    default:
        return std::isfinite(number);
    }
}

CheckedValue refused(ValueRefusal why, const QString& text)
{
    return {why, text, text};
}

CheckedValue accepted(const QString& shown, const QString& value)
{
    return {ValueRefusal::None, shown, value};
}

} // namespace

std::optional<double> enteredNumber(const QString& text, const QLocale& locale, bool* rewritten)
{
    if (rewritten)
        *rewritten = false;
    if (auto number = strictNumber(text, locale))
        return number;
    for (const auto& [from, to] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
        if (auto number = strictNumber(QString(text).replace(QLatin1Char(from), QLatin1Char(to)), locale)) {
            if (rewritten)
                *rewritten = true;
            return number;
        }
    }
    return std::nullopt;
}

CheckedValue validateValue(int nFieldType, int operatorIndex, const QString& text, const QLocale& locale)
{
    if (text.contains(kLinkMark) || text.contains(kPartMark))
        return refused(ValueRefusal::Value, text);

    const QString keyWord = keyWordToValue(text);
    const bool isNull = keyWord == QLatin1String("Null");

    if (nFieldType == jet::kBoolean) {
        const bool isTruth = !keyWord.isEmpty() && !isNull;
        if (isTruth || text == QLatin1String("0") || text == QLatin1String("-1"))
            return accepted(text, text);
        return refused(ValueRefusal::Value, text);
    }
    // Only "=" and "<>" have a form for Null ("Is", "Is Not").
    if (!keyWord.isEmpty() && operatorIndex > 1)
        return refused(ValueRefusal::Operator, text);
    if (isNull || nFieldType == jet::kText || nFieldType == jet::kMemo)
        return accepted(text, text);
    // True and false mean -1 and 0 on Boolean fields only; elsewhere they are words, which no
    // date or number field can hold.
    if (!keyWord.isEmpty())
        return refused(ValueRefusal::Value, text);

    if (nFieldType == jet::kDate) {
        if (!parameterValue(jet::kDate, text, ValueSource::Entered, locale))
            return refused(ValueRefusal::Value, text);
        return accepted(text, text);
    }

    bool rewritten = false;
    const auto number = enteredNumber(text, locale, &rewritten);
    if (!number || !fitsField(nFieldType, *number))
        return refused(ValueRefusal::Value, text);
    const QString shown = rewritten ? locale.toString(*number, 'g', QLocale::FloatingPointShortest) : text;
    return accepted(shown, QLocale::c().toString(*number, 'g', QLocale::FloatingPointShortest));
}

} // namespace lw::condition
