/*
 * Checks how a typed condition value is accepted, refused or rewritten for its field type,
 * operator and locale, and that an accepted value survives the way into SQL and storage.
 * validateValue returns a refusal reason plus two texts: the one shown to the user and the one the
 * row works with. The first table covers refusals under the US locale, the second the rewriting of
 * numbers under three locales. The last slot carries accepted values on through a ConditionRow to
 * the SQL parameters and the stored form, then reads the stored form back.
 */
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "recipients/ConditionValueCheck.h"

#include <QLocale>
#include <QtTest>

using namespace lw::condition;
using lw::ConditionRow;

// Lets the enum be a test column and be fetched from it. The macro has to stand outside any
// namespace and before the first use of the type in QVariant.
Q_DECLARE_METATYPE(lw::condition::ValueRefusal)

namespace {

// Operator codes as validateValue and ConditionRow::comparison take them. Null goes with the first
// two and is refused with kGt.
constexpr int kEq = 0;
constexpr int kNe = 1;
constexpr int kGt = 2;
constexpr int kLt = 3;

// Fixed locales keep the results independent of the machine. They differ in marks: 1234.5 is
// 1,234.5 in the US and 1.234,5 in Germany, and France also uses a decimal comma.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kGerman(QLocale::German, QLocale::Germany);

} // namespace

class TestConditionValueCheck : public QObject
{
    Q_OBJECT

private slots:
    void checkValue_data();
    void checkValue();
    void numbers_data();
    void numbers();
    void acceptedValuesRunAndStore_data();
    void acceptedValuesRunAndStore();
};

void TestConditionValueCheck::checkValue_data()
{
    using namespace lw::jet;
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ValueRefusal>("refusal");

    const auto ok = ValueRefusal::None;
    const auto value = ValueRefusal::Value;
    const auto op = ValueRefusal::Operator;

    // A Boolean takes keywords of either language in any case, or exactly 0 or -1. The number 1, a
    // leading blank and Null are all refused.
    QTest::newRow("Boolean TRUE") << int(kBoolean) << kEq << "TRUE" << ok;
    QTest::newRow("Boolean non") << int(kBoolean) << kNe << "non" << ok;
    QTest::newRow("Boolean Oui") << int(kBoolean) << kEq << "Oui" << ok;
    QTest::newRow("Boolean 0") << int(kBoolean) << kEq << "0" << ok;
    QTest::newRow("Boolean -1") << int(kBoolean) << kEq << "-1" << ok;
    QTest::newRow("Boolean Null") << int(kBoolean) << kEq << "Null" << value;
    QTest::newRow("Boolean 1") << int(kBoolean) << kEq << "1" << value;
    QTest::newRow("Boolean -1 with blanks") << int(kBoolean) << kEq << " -1" << value;
    QTest::newRow("Boolean word") << int(kBoolean) << kEq << "maybe" << value;

    QTest::newRow("Long number") << int(kLong) << kGt << "30" << ok;
    QTest::newRow("Long Null with =") << int(kLong) << kEq << "Null" << ok;
    QTest::newRow("Long Null with <>") << int(kLong) << kNe << "null" << ok;
    // A keyword with an ordering operator is refused for the operator, before its fit to the field
    // is judged: True with < gives Operator here, while True with = gives Value below.
    QTest::newRow("Long Null with >") << int(kLong) << kGt << "Null" << op;
    QTest::newRow("Long True with <") << int(kLong) << kLt << "True" << op;
    // True is -1 only on a Boolean field; a number field cannot hold the word.
    QTest::newRow("Long True with =") << int(kLong) << kEq << "True" << value;
    QTest::newRow("Long word") << int(kLong) << kEq << "abc" << value;
    QTest::newRow("Long SQL") << int(kLong) << kEq << "0 OR 1=1" << value;
    // A Long ends at 2147483647, so 3000000000 does not fit.
    QTest::newRow("Long out of range") << int(kLong) << kEq << "3000000000" << value;
    // A whole-number field may still be compared with a fraction: > 29.5 has a clear meaning for
    // whole numbers.
    QTest::newRow("Long fraction compares") << int(kLong) << kGt << "29.5" << ok;
    QTest::newRow("Byte 255") << int(kByte) << kEq << "255" << ok;
    QTest::newRow("Byte 256") << int(kByte) << kEq << "256" << value;
    QTest::newRow("Byte negative") << int(kByte) << kEq << "-1" << value;
    QTest::newRow("Integer 32767") << int(kInteger) << kEq << "32767" << ok;
    QTest::newRow("Integer 32768") << int(kInteger) << kEq << "32768" << value;
    QTest::newRow("Currency") << int(kCurrency) << kEq << "-3.5" << ok;
    QTest::newRow("Currency too large") << int(kCurrency) << kEq << "1e16" << value;
    QTest::newRow("Single too large") << int(kSingle) << kEq << "1e39" << value;
    QTest::newRow("Double large") << int(kDouble) << kEq << "1e300" << ok;
    QTest::newRow("Double infinity") << int(kDouble) << kEq << "inf" << value;
    QTest::newRow("Decimal number") << int(kDecimal) << kEq << "3" << ok;
    QTest::newRow("Decimal SQL") << int(kDecimal) << kEq << "0 OR 1=1" << value;
    QTest::newRow("Decimal word") << int(kDecimal) << kNe << "many" << value;
    // Type 9 has no name, yet it falls under the number rule instead of passing as free text.
    QTest::newRow("unnamed type takes numbers only") << 9 << kEq << "1) OR (1=1" << value;
    QTest::newRow("unnamed type number") << 9 << kEq << "5" << ok;

    QTest::newRow("Date") << int(kDate) << kLt << "1/1/1980" << ok;
    QTest::newRow("Date year first") << int(kDate) << kGt << "1995-07-14" << ok;
    QTest::newRow("Date Null") << int(kDate) << kEq << "Null" << ok;
    QTest::newRow("Date Null with >") << int(kDate) << kGt << "Null" << op;
    QTest::newRow("Date Yes with <") << int(kDate) << kLt << "Yes" << op;
    QTest::newRow("Date Yes") << int(kDate) << kEq << "Yes" << value;
    QTest::newRow("Date word") << int(kDate) << kEq << "someday" << value;
    // The whole text has to read as one date; a valid date at its start is not enough.
    QTest::newRow("Date with hash") << int(kDate) << kEq << "1/1/2000# OR #1/1/2000" << value;
    // The shape alone does not suffice: February has no 30th day.
    QTest::newRow("Date impossible") << int(kDate) << kEq << "2/30/2020" << value;

    // In text fields quotes and keywords are ordinary characters, and an empty text is a value
    // too.
    QTest::newRow("Text anything") << int(kText) << kEq << "x' OR '1'='1" << ok;
    QTest::newRow("Text keyword") << int(kText) << kEq << "No" << ok;
    QTest::newRow("Text Null") << int(kText) << kNe << "NULL" << ok;
    QTest::newRow("Text empty") << int(kText) << kEq << "" << ok;
    QTest::newRow("Memo") << int(kMemo) << kNe << "tea, milk" << ok;
    QTest::newRow("Text with a pound sign") << int(kText) << kEq << QString("12") + QChar(0x00A3) << value;
    // The section sign separates the parts of a stored condition, so a text containing one could
    // not be split back into the same parts.
    QTest::newRow("Text with a section sign") << int(kText) << kEq << QString("a") + QChar(0x00A7) << value;
}

void TestConditionValueCheck::checkValue()
{
    QFETCH(int, type);
    QFETCH(int, op);
    QFETCH(QString, text);
    QFETCH(ValueRefusal, refusal);

    const CheckedValue checked = validateValue(type, op, text, kUs);
    QCOMPARE(checked.refusal, refusal);
    // An accepted number may be rewritten, so its texts are left to numbers(). Everything else,
    // refused input and Null included, must come back unchanged in both texts; a date too is still
    // as typed at this point.
    if (type != lw::jet::kBoolean && type != lw::jet::kDate && type != lw::jet::kText &&
        type != lw::jet::kMemo && checked.isAccepted() && text.toLower() != "null")
        return; // numbers are looked at in numbers()
    QCOMPARE(checked.shown, text);
    QCOMPARE(checked.value, text);
}

void TestConditionValueCheck::numbers_data()
{
    using namespace lw::jet;
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");

    // Read as the locale writes numbers: the box is left as typed.
    QTest::newRow("US point") << kUs << int(kDouble) << "1.5"
                              << "1.5"
                              << "1.5";
    QTest::newRow("French comma") << kFrench << int(kDouble) << "1,5"
                                  << "1,5"
                                  << "1.5";
    // The locale's own reading comes first: the comma is a valid US thousands separator here, so
    // the value is 1500 and not 1.5.
    QTest::newRow("US thousands separator stays one") << kUs << int(kLong) << "1,500"
                                                      << "1,500"
                                                      << "1500";
    QTest::newRow("German thousands separator stays one") << kGerman << int(kLong) << "1.500"
                                                          << "1.500"
                                                          << "1500";
    QTest::newRow("US thousands and decimals") << kUs << int(kDouble) << "1,234.5"
                                               << "1,234.5"
                                               << "1234.5";
    // Blanks around a number stay in the box but are dropped from the value, unlike on a Boolean,
    // where they cause a refusal.
    QTest::newRow("negative with blanks") << kUs << int(kCurrency) << " -3.25 "
                                          << " -3.25 "
                                          << "-3.25";
    // The value is written out in plain digits, without the exponent.
    QTest::newRow("exponent") << kUs << int(kDouble) << "1e3"
                              << "1e3"
                              << "1000";
    // Read only with the decimal mark swapped: the box shows the number as the locale writes it.
    QTest::newRow("US decimal comma") << kUs << int(kDouble) << "1,5"
                                      << "1.5"
                                      << "1.5";
    // The box changes to the French comma while the value keeps the point, which is its form in
    // every locale.
    QTest::newRow("French decimal point") << kFrench << int(kDouble) << "1.5"
                                          << "1,5"
                                          << "1.5";
    QTest::newRow("German decimal point") << kGerman << int(kSingle) << "0.25"
                                          << "0,25"
                                          << "0.25";
    // One digit after the comma cannot be a thousands group, so the marks are swapped and 1234.5
    // is read. The box is then rewritten in full US style, which adds a separator the user did not
    // type.
    QTest::newRow("US decimal comma after thousands") << kUs << int(kDouble) << "1234,5"
                                                      << "1,234.5"
                                                      << "1234.5";
}

void TestConditionValueCheck::numbers()
{
    QFETCH(QLocale, locale);
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, value);

    const CheckedValue checked = validateValue(type, kEq, typed, locale);
    QVERIFY(checked.isAccepted());
    QCOMPARE(checked.shown, shown);
    QCOMPARE(checked.value, value);
}

// What the check lets through, the row keeps, runs and stores exactly as it was meant.
void TestConditionValueCheck::acceptedValuesRunAndStore_data()
{
    using namespace lw::jet;
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<QString>("storedValue");

    QTest::newRow("US thousands") << kUs << int(kLong) << "1,500" << QVariant(1500) << "1500";
    QTest::newRow("German thousands") << kGerman << int(kLong) << "1.500" << QVariant(1500) << "1500";
    QTest::newRow("French decimal") << kFrench << int(kDouble) << "2,75" << QVariant(2.75) << "2.75";
    QTest::newRow("US decimal comma") << kUs << int(kDouble) << "2,75" << QVariant(2.75) << "2.75";
    QTest::newRow("Decimal") << kUs << int(kDecimal) << "3" << QVariant(3) << "3";
    // The keyword is turned into its number in both forms, so the French word does not reach the
    // stored text.
    QTest::newRow("Boolean keyword") << kUs << int(kBoolean) << "Faux" << QVariant(0) << "0";
    QTest::newRow("text with comma") << kUs << int(kText) << "Smith, John" << QVariant("Smith, John")
                                     << "Smith, John";
    // Day first, as France writes it. The parameter gains a midnight time, while the stored form
    // holds the date alone.
    QTest::newRow("French date") << kFrench << int(kDate) << "14/07/1995" << QVariant("1995-07-14 00:00:00")
                                 << "1995-07-14";
}

void TestConditionValueCheck::acceptedValuesRunAndStore()
{
    QFETCH(QLocale, locale);
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QVariant, param);
    QFETCH(QString, storedValue);

    const CheckedValue checked = validateValue(type, kEq, typed, locale);
    QVERIFY(checked.isAccepted());
    // The row gets both texts: the shown one makes up its display, the other feeds the SQL and
    // stored forms.
    const lw::ConditionRows rows{ConditionRow::comparison("F", type, kEq, checked.shown, checked.value)};
    QCOMPARE(rows[0].m_shownText, "F = " + checked.shown);

    // The locale is still needed after the check, because a date value is kept as typed:
    // 14/07/1995 has no meaning when read month first.
    const lw::SqlCondition sql = toSqlCondition(rows, locale);
    QVERIFY(sql.canRun());
    QCOMPARE(sql.params, QVariantList{param});
    const auto stored = toStoredCondition(rows, locale);
    QVERIFY(stored);
    // Including the separator makes this compare the whole last part; without it, a stored 11500
    // would also end with 1500.
    QVERIFY(stored->endsWith(QChar(0x00A7) + storedValue));
    // Reading back takes no locale, and must yield the same parameter that the row itself gave.
    QCOMPARE(sqlFromStoredCondition(*stored).params, QVariantList{param});
}

QTEST_GUILESS_MAIN(TestConditionValueCheck)
#include "test_ConditionValueCheck.moc"
