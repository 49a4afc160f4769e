/*
 * Checks a fixed table of named colours that is read by number, counting from 1. One test samples
 * entries where one group of colours gives way to the next or where a value is easily mistaken,
 * and another asks for numbers outside the table. The remaining tests walk the whole table up to
 * kNamedColorCount and check rules that hold across entries: the form of the codes, distinct names
 * and the computed greys. Since callers refer to colours by number, inserting or reordering
 * entries breaks the sampled rows.
 */
#include "htmltools/NamedColors.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <climits>
#include <cmath>

class TestNamedColors : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void outsideTheTable_data();
    void outsideTheTable();
    void codesAreKeywordsOrHexadecimal();
    void namesAreDistinct();
    void greysArePercentagesOfFullIntensity();
};

void TestNamedColors::lookup_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("first keyword") << 1 << "aqua" << "aqua";
    QTest::newRow("keyword keeps its capital") << 3 << "Gray" << "Gray";
    QTest::newRow("last keyword") << 8 << "teal" << "teal";
    QTest::newRow("first X11 name") << 9 << "#fffafa" << "snow";
    QTest::newRow("Bisque keeps its own value") << 19 << "#fffaf0" << "Bisque";
    QTest::newRow("X11 grey is not the HTML grey") << 40 << "#bebebe" << "Grey";
    QTest::newRow("X11 green is full green") << 78 << "#00ff00" << "Green";
    QTest::newRow("shortened MediumSpringGreen") << 80 << "#00fa9a" << "MedSpringGreen";
    QTest::newRow("shortened LightGoldenrodYellow") << 88 << "#fafad2" << "LtGoldenrodYello";
    QTest::newRow("X11 maroon") << 123 << "#b03060" << "Maroon";
    QTest::newRow("last X11 name") << 136 << "#d8bfd8" << "Thistle";
    // Variants come in families of four: 137 is Snow1, 140 is Snow4 and 141 starts Seashell.
    QTest::newRow("first variant") << 137 << "#fffafa" << "Snow1";
    QTest::newRow("last cell of the first page") << 140 << "#8b8989" << "Snow4";
    QTest::newRow("first cell of the second page") << 141 << "#fff5ee" << "Seashell1";
    QTest::newRow("Chartreuse4 keeps its own value") << 284 << "#45b000" << "Chartreuse4";
    QTest::newRow("DarkGoldenrod4 keeps its own value") << 320 << "#8b658b" << "DarkGoldenrod4";
    QTest::newRow("family before Red") << 384 << "#8b2500" << "OrangeRed4";
    // Red has a single variant, so the numbering shifts here. Up to 384 a family ends on a
    // multiple of four; afterwards the families start at 386, and the last one ends at 445.
    QTest::newRow("Red has one variant") << 385 << "#ff0000" << "Red1";
    QTest::newRow("family after Red") << 386 << "#ff1493" << "DeepPink1";
    QTest::newRow("last variant") << 445 << "#8b7b8b" << "Thistle4";
    QTest::newRow("first grey") << 446 << "#1c1c1c" << "grey11";
    QTest::newRow("gray spelled with a") << 454 << "#e8e8e8" << "gray91";
    QTest::newRow("first extra") << 455 << "#a9a9a9" << "DarkGrey";
    QTest::newRow("last colour") << 460 << "#90ee90" << "LightGreen";
}

void TestNamedColors::lookup()
{
    QFETCH(int, number);
    QFETCH(QString, code);
    QFETCH(QString, name);

    const auto color = lw::namedColor(number);
    // A failed QVERIFY leaves the function, so the result is not dereferenced when the lookup came
    // back empty.
    QVERIFY(color);
    QCOMPARE(color->code, code);
    QCOMPARE(color->name, name);
}

void TestNamedColors::outsideTheTable_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the end") << 461;
    // Subtracting 1 from INT_MIN to get an index from 0 would overflow, so the range has to be
    // checked on the number itself.
    QTest::newRow("smallest int") << INT_MIN;
    QTest::newRow("largest int") << INT_MAX;
}

void TestNamedColors::outsideTheTable()
{
    QFETCH(int, number);
    QVERIFY(!lw::namedColor(number));
}

void TestNamedColors::codesAreKeywordsOrHexadecimal()
{
    // Lower-case digits only: a code such as #FFFAFA would fail.
    const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    for (int number = 1; number <= lw::kNamedColorCount; ++number) {
        const auto color = lw::namedColor(number);
        QVERIFY(color);
        // The eight keywords serve as their own code, capital included, as with "Gray" at number
        // 3.
        if (number <= 8)
            QVERIFY2(color->code == color->name, qPrintable(color->name));
        else
            QVERIFY2(hex.match(color->code).hasMatch(), qPrintable(color->name + " " + color->code));
    }
}

void TestNamedColors::namesAreDistinct()
{
    QSet<QString> names;
    for (int number = 1; number <= lw::kNamedColorCount; ++number) {
        // Names are compared without regard to case, so two entries differing only in capitals
        // count as duplicates. "Gray" and "Grey" differ in a letter and may both stand.
        const QString name = lw::namedColor(number)->name.toLower();
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(number)));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
    }
}

void TestNamedColors::greysArePercentagesOfFullIntensity()
{
    // Digits are required and the match starts at the beginning, which leaves out "Gray", "Grey"
    // and "DarkGrey".
    const QRegularExpression grey(QStringLiteral("^gr[ae]y(\\d+)$"));
    int greys = 0;
    for (int number = 1; number <= lw::kNamedColorCount; ++number) {
        const auto color = lw::namedColor(number);
        const auto match = grey.match(color->name);
        if (!match.hasMatch())
            continue;
        ++greys;
        // The number in the name is a percentage of 255: grey11 gives 28.05, rounded to 28 or 1c,
        // and gray91 gives 232.05, rounded to 232 or e8.
        const int level = int(std::lround(match.captured(1).toInt() * 255 / 100.0));
        // Padding to two digits matters for levels below 16. The pair is then repeated for red,
        // green and blue.
        const QString expected = "#" + QString("%1").arg(level, 2, 16, QChar('0')).repeated(3);
        QCOMPARE(color->code, expected);
    }
    // Without this count the loop would also pass if the pattern matched nothing. Numbers 446 to
    // 454 are the nine greys.
    QCOMPARE(greys, 9);
}

QTEST_APPLESS_MAIN(TestNamedColors)
#include "test_NamedColors.moc"
