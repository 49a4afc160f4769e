/*
 * Checks that any header value can be stored in a separated list and read back unchanged. Writing
 * escapes the value and then protects its outer blanks; reading splits the list, trims blanks and
 * unescapes, in that order. The other two tests cover text that was stored without escaping and
 * the splitting of lists whose entries hold references.
 */
#include "document/HeaderEscape.h"

#include <QtTest>

using namespace lw;

class TestHeaderEscape : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void olderTextStays_data();
    void olderTextStays();
    void listSplitting_data();
    void listSplitting();
};

void TestHeaderEscape::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("every separator") << "a|b;c,d";
    // Text that already looks like a reference must be escaped itself, or reading would turn a
    // typed "&#124;" into "|".
    QTest::newRow("references written by hand") << "&#124; &#59 &#38;#32; &#;";
    QTest::newRow("ampersands") << "& && &# &#x &";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("marker") << "ENDVALUE>ENDVALUE>";
    QTest::newRow("line breaks") << "\r\n\n\r";
    QTest::newRow("non-ASCII") << QString::fromUtf8("é £ § 日本 😀");
    QTest::newRow("empty") << "";
}

void TestHeaderEscape::roundTrip()
{
    QFETCH(QString, value);
    const QString stored = protectOuterBlanks(escapeHeaderValue(value, kAttachmentPathSeparators));
    // None of these characters may survive in the stored form, because each could end a field or a
    // line early.
    for (const QChar c : QStringView(u"|,\r\n"))
        QVERIFY(!stored.contains(c));
    QVERIFY(!stored.contains("ENDVALUE>"));
    // A reference ends in a semicolon, which is also the list separator. One resulting item shows
    // that the splitter steps over the semicolons of the writer's references.
    QCOMPARE(splitHeaderList(stored, QLatin1Char(';')).size(), 1);
    // Trimming comes before unescaping, so only unprotected blanks are lost. The value of three
    // blanks would otherwise come back empty.
    QCOMPARE(unescapeHeaderValue(trimBlanks(stored)), value);
}

// Text of files written before values were escaped comes back as it is, unless it is exactly
// a reference the writer would produce.
void TestHeaderEscape::olderTextStays_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("value");
    QTest::newRow("other character reference") << "caf&#233;"
                                               << "caf&#233;";
    QTest::newRow("named reference") << "a &amp; b"
                                     << "a &amp; b";
    QTest::newRow("reference without semicolon") << "&#124 x"
                                                 << "&#124 x";
    QTest::newRow("hex reference") << "&#x7C;"
                                   << "&#x7C;";
    QTest::newRow("writer's reference") << "a&#124;b"
                                        << "a|b";
}

void TestHeaderEscape::olderTextStays()
{
    QFETCH(QString, stored);
    QFETCH(QString, value);
    QCOMPARE(unescapeHeaderValue(stored), value);
}

void TestHeaderEscape::listSplitting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("items");
    // A separator at the end yields a last empty item, so callers get three items for two entries.
    QTest::newRow("entries") << "a,0,0;b,1,0;" << QStringList{"a,0,0", "b,1,0", ""};
    QTest::newRow("escaped separators stay inside")
        << "a&#59;b&#44;c,0,0;&#32;d,0,0;" << QStringList{"a&#59;b&#44;c,0,0", "&#32;d,0,0", ""};
    // "&#233;" is not a reference the writer produces, so its semicolon counts as a separator and
    // is dropped like any other.
    QTest::newRow("semicolon of no reference splits") << "x&#233;y;z" << QStringList{"x&#233", "y", "z"};
    QTest::newRow("empty") << "" << QStringList{""};
}

void TestHeaderEscape::listSplitting()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, items);
    QCOMPARE(splitHeaderList(stored, QLatin1Char(';')), items);
}

QTEST_GUILESS_MAIN(TestHeaderEscape)
#include "test_HeaderEscape.moc"
