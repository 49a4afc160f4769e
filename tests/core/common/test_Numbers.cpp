/*
 * Pins down how text becomes a number and how a double becomes a 16-bit or 32-bit integer. Qt Test
 * runs each test slot once for every row its _data partner adds, and the slot fetches the columns
 * by name, so column names and types must match on both sides. leadingNumber reads as far as it
 * can and falls back to 0, whereas strictNumber, toInt16 and toInt32 return an empty optional for
 * input they refuse.
 */
#include "common/Numbers.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT

private slots:
    void leadingNumber_data();
    void leadingNumber();
    void leadingNumberOutOfRange();
    void strictNumber_data();
    void strictNumber();
    void toInt16_data();
    void toInt16();
    void toInt32_data();
    void toInt32();
};

void TestNumbers::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("integer") << "42" << 42.0;
    // Blanks, tabs and line feeds are skipped wherever they stand, so " 1 2 3abc" reads as 123 and
    // stops at the a. A carriage return is not skipped but ends the number.
    QTest::newRow("blanks anywhere") << " 1 2 3abc" << 123.0;
    QTest::newRow("tabs and line feeds") << "\t1\n2\t" << 12.0;
    QTest::newRow("carriage return stops") << "1\r2" << 1.0;
    QTest::newRow("negative decimal") << "-3.7" << -3.7;
    QTest::newRow("sign then blank") << "- 5" << -5.0;
    QTest::newRow("plus sign") << "+8" << 8.0;
    // One sign is taken at most; the second one ends the reading before any digit, which leaves 0.
    QTest::newRow("two signs") << "--5" << 0.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "7." << 7.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("comma stops") << "1,5" << 1.0;
    // E and D both mark an exponent, in either case. It counts only when digits follow, so "4E-"
    // stays 4, and it is whole, so "1E2.5" stops at the point and gives 100.
    QTest::newRow("exponent") << "1.5E2x" << 150.0;
    QTest::newRow("exponent lower case") << "2e3" << 2000.0;
    QTest::newRow("D exponent") << "1D3" << 1000.0;
    QTest::newRow("negative exponent") << "25E-1" << 2.5;
    QTest::newRow("exponent with plus") << "3d+2" << 300.0;
    QTest::newRow("exponent without digits") << "4E" << 4.0;
    QTest::newRow("exponent sign without digits") << "4E-" << 4.0;
    QTest::newRow("exponent stops at point") << "1E2.5" << 100.0;
    QTest::newRow("blank inside exponent") << "1 E 2" << 100.0;
    QTest::newRow("hex") << "&H1F" << 31.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    QTest::newRow("hex stops at non-digit") << "&H1Gz" << 1.0;
    // A value that fits in 16 bits is read as a signed 16-bit number: FFFF is 65535, less 65536
    // gives -1. The value decides, not the count of digits, so 0000FFFF is -1 too, while 10000
    // needs a 17th bit and is read as 32-bit.
    QTest::newRow("hex 16-bit signed") << "&HFFFF" << -1.0;
    QTest::newRow("hex 16-bit lowest") << "&H8000" << -32768.0;
    QTest::newRow("hex 16-bit highest") << "&H7FFF" << 32767.0;
    QTest::newRow("hex leading zeros keep width") << "&H0000FFFF" << -1.0;
    QTest::newRow("hex 32-bit") << "&H10000" << 65536.0;
    QTest::newRow("hex 32-bit signed") << "&HFFFFFFFF" << -1.0;
    QTest::newRow("hex 32-bit lowest") << "&H80000000" << -2147483648.0;
    QTest::newRow("hex without digits") << "&H" << 0.0;
    // Octal follows the same width rule: 17 is 8 + 7 = 15, 177777 is 65535 and turns into -1, and
    // 200000 is 65536. The digit 8 ends the number.
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O178" << 15.0;
    QTest::newRow("octal 16-bit signed") << "&O177777" << -1.0;
    QTest::newRow("octal 32-bit") << "&O200000" << 65536.0;
    // An ampersand needs H or O after it, and a prefixed number takes no sign; both rows give 0.
    QTest::newRow("ampersand alone") << "&12" << 0.0;
    QTest::newRow("sign before hex") << "-&H10" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("tiny underflows to zero") << "1E-999" << 0.0;
}

void TestNumbers::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);

    // For doubles QCOMPARE allows a tiny relative difference, so -3.7 need not match to the last
    // bit. Where 0 is expected, only zero passes.
    QCOMPARE(lw::leadingNumber(text), expected);
}

void TestNumbers::leadingNumberOutOfRange()
{
    // Reading never fails, not even for values no double holds.
    QCOMPARE(lw::leadingNumber("1E999"), std::numeric_limits<double>::infinity());
    // The exponent itself is too large for a 32-bit integer, yet the result must still be infinite
    // and keep the minus sign. In the next check a zero before the exponent wins over any
    // exponent.
    QCOMPARE(lw::leadingNumber("-0.001D99999999999999999999"), -std::numeric_limits<double>::infinity());
    QCOMPARE(lw::leadingNumber("0.0E999"), 0.0);
    // Comparing with 0.0 would not notice a negative zero, as the two are equal; only the sign bit
    // tells them apart.
    QVERIFY(!std::signbit(lw::leadingNumber("-0")));
}

void TestNumbers::strictNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    QTest::newRow("integer") << "42" << "en_US" << true << 42.0;
    QTest::newRow("blanks around") << " 7 " << "en_US" << true << 7.0;
    QTest::newRow("group separator") << "1,000" << "en_US" << true << 1000.0;
    QTest::newRow("group and decimal") << "1,234.5" << "en_US" << true << 1234.5;
    QTest::newRow("negative") << "-2.25" << "en_US" << true << -2.25;
    QTest::newRow("plus sign") << "+3" << "en_US" << true << 3.0;
    QTest::newRow("exponent") << "1.5E3" << "en_US" << true << 1500.0;
    // The locale decides what point and comma mean: "1,5" is 1.5 here, and in "1.000,25" the point
    // only groups digits, which gives 1000.25.
    QTest::newRow("german decimal comma") << "1,5" << "de_DE" << true << 1.5;
    QTest::newRow("german groups") << "1.000,25" << "de_DE" << true << 1000.25;
    QTest::newRow("german plus sign") << "+2,5" << "de_DE" << true << 2.5;
    // In refused rows the last column is a filler that the test does not compare. Unlike
    // leadingNumber, a valid start such as "12" in "12abc" is not enough.
    QTest::newRow("letters") << "abc" << "en_US" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << "en_US" << false << 0.0;
    QTest::newRow("empty") << "" << "en_US" << false << 0.0;
    QTest::newRow("blanks only") << "   " << "en_US" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << "en_US" << false << 0.0;
    QTest::newRow("hex prefix") << "&H1F" << "en_US" << false << 0.0;
    QTest::newRow("infinity word") << "inf" << "en_US" << false << 0.0;
    QTest::newRow("overflow") << "1E999" << "en_US" << false << 0.0;
}

void TestNumbers::strictNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, valid);
    QFETCH(double, expected);

    QLocale strictLocale(locale);
    // Group separators are accepted even when the caller's locale object rejects them.
    strictLocale.setNumberOptions(QLocale::RejectGroupSeparator);

    const std::optional<double> value = lw::strictNumber(text, strictLocale);
    // A failed QCOMPARE returns from the slot, so the optional is read below only when it holds a
    // value.
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);
}

void TestNumbers::toInt16_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("whole") << 12.0 << true << 12;
    QTest::newRow("below half") << 2.4999 << true << 2;
    QTest::newRow("above half") << 2.5001 << true << 3;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    QTest::newRow("half to even down") << 2.5 << true << 2;
    QTest::newRow("half to even up") << 3.5 << true << 4;
    QTest::newRow("half zero") << 0.5 << true << 0;
    QTest::newRow("negative half down") << -2.5 << true << -2;
    QTest::newRow("negative half up") << -3.5 << true << -4;
    QTest::newRow("negative above half") << -2.6 << true << -3;
    // The range is checked after rounding. 32767.4 becomes 32767 and fits, 32767.5 goes to the
    // even 32768 and is refused, and -32768.5 goes to the even -32768 and still fits.
    QTest::newRow("highest") << 32767.4 << true << 32767;
    QTest::newRow("half past highest") << 32767.5 << false << 0;
    QTest::newRow("half below highest") << 32766.5 << true << 32766;
    QTest::newRow("lowest") << -32768.0 << true << -32768;
    QTest::newRow("half below lowest") << -32768.5 << true << -32768;
    QTest::newRow("below lowest") << -32769.0 << false << 0;
    QTest::newRow("far out") << 1e12 << false << 0;
    // NaN and the infinities have no integer value, so they give an empty result like numbers out
    // of range.
    QTest::newRow("NaN") << nan << false << 0;
    QTest::newRow("infinity") << inf << false << 0;
    QTest::newRow("negative infinity") << -inf << false << 0;
}

void TestNumbers::toInt16()
{
    QFETCH(double, value);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    const std::optional<qint16> result = lw::toInt16(value);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, qint16(expected));
}

void TestNumbers::toInt32_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("beyond 16 bits") << 40000.0 << true << 40000;
    QTest::newRow("half to even down") << 2.5 << true << 2;
    QTest::newRow("half to even up") << 3.5 << true << 4;
    QTest::newRow("negative half") << -2.5 << true << -2;
    QTest::newRow("large half") << 1000001.5 << true << 1000002;
    QTest::newRow("highest") << 2147483647.4 << true << 2147483647;
    // A double holds these halves exactly, so this is a true tie: it goes to the even 2147483648,
    // one past the highest value.
    QTest::newRow("half past highest") << 2147483647.5 << false << 0;
    QTest::newRow("half below highest") << 2147483646.5 << true << 2147483646;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign
    // would apply only after the literal is read.
    QTest::newRow("lowest") << -2147483648.0 << true << qint32(-2147483647 - 1);
    QTest::newRow("half below lowest") << -2147483648.5 << true << qint32(-2147483647 - 1);
    QTest::newRow("below lowest") << -2147483649.0 << false << 0;
    QTest::newRow("NaN") << nan << false << 0;
    QTest::newRow("infinity") << inf << false << 0;
}

void TestNumbers::toInt32()
{
    QFETCH(double, value);
    QFETCH(bool, valid);
    QFETCH(qint32, expected);

    const std::optional<qint32> result = lw::toInt32(value);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, expected);
}

// Runs the tests without an application object, which they do not need. The moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestNumbers)
#include "test_Numbers.moc"
