/*
 * Checks the lookup of a caption's access key, the letter after a single "&", and the choice of a
 * free letter for a caption without one. Both tests work row by row on plain strings.
 */
#include "text/AccessKeys.h"

#include <QTest>

using namespace lw;

class TestAccessKeys : public QObject
{
    Q_OBJECT

private slots:
    void accessKeyOf_data();
    void accessKeyOf();
    void withAccessKey_data();
    void withAccessKey();
};

void TestAccessKeys::accessKeyOf_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::newRow("inside a word") << "Re&place" << "p";
    QTest::newRow("capital is lower case") << "&Cancel" << "c";
    QTest::newRow("none") << "Replace all" << "";
    QTest::newRow("a doubled ampersand is no mark") << "Salt && &Pepper" << "p";
    QTest::newRow("only a doubled ampersand") << "Salt && pepper" << "";
    QTest::newRow("ampersand at the end") << "Next&" << "";
}

void TestAccessKeys::accessKeyOf()
{
    QFETCH(QString, caption);
    QFETCH(QString, key);
    const QChar found = text::accessKeyOf(caption);
    // A null QChar would become a string of length one, so it is mapped to an empty string to
    // match the rows without a key.
    QCOMPARE(found.isNull() ? QString() : QString(found), key);
}

void TestAccessKeys::withAccessKey_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("result");
    QTest::newRow("kept when it has one") << "Re&place" << "p" << "Re&place";
    QTest::newRow("last word first") << "Replace all" << "pc" << "Replace &all";
    QTest::newRow("one word") << "Next" << "pc" << "&Next";
    QTest::newRow("trailing blank kept") << "Find " << "pc" << "&Find ";
    // The "a" of the last word is taken, so the choice moves back to the "R" of the word before.
    QTest::newRow("word start taken, earlier word") << "Replace all" << "ap" << "&Replace all";
    // Once no word start is free, a letter inside a word will do, here the "i".
    QTest::newRow("every word start taken") << "Find " << "f" << "F&ind ";
    QTest::newRow("taken keys in any case") << "Suivant" << "s" << "S&uivant";
    QTest::newRow("non-ASCII letter") << "État" << "" << "&État";
    QTest::newRow("no free letter") << "ab" << "ab" << "ab";
    QTest::newRow("digits and blanks are skipped") << "1 x" << "" << "1 &x";
}

void TestAccessKeys::withAccessKey()
{
    QFETCH(QString, caption);
    QFETCH(QString, taken);
    QFETCH(QString, result);
    const QString marked = text::withAccessKey(caption, taken);
    QCOMPARE(marked, result);
    // Only ampersands may differ, so no letter or blank gets lost.
    QCOMPARE(QString(marked).remove('&'), QString(caption).remove('&'));
}

QTEST_APPLESS_MAIN(TestAccessKeys)
#include "test_AccessKeys.moc"
