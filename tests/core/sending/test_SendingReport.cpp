/*
 * Checks the helpers that turn a sending run's figures into text: percentages, clock times, the
 * report heading, the saved report and the position file. Each table test takes its rows from the
 * slot of the same name ending in _data, which Qt Test calls first. Tests that write to disk build
 * a TestEnvironment of their own, and they compare whole files byte by byte, so line ends and
 * encoding count as much as the words.
 */
#include "sending/SendingReport.h"

#include "TestEnvironment.h"
#include "sending/PositionFile.h"
#include "text/TextTable.h"

#include <QDir>
#include <QTest>

class TestSendingReport : public QObject
{
    Q_OBJECT

private slots:
    // The expected report and position texts are English, so the language is fixed before the
    // first test runs.
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void percentage_data();
    void percentage();
    void secondsAsClock_data();
    void secondsAsClock();
    void heading();
    void savedReport_data();
    void savedReport();
    void reportThatCannotBeWrittenSaysWhy();
    void positionFile();
};

void TestSendingReport::percentage_data()
{
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("denominator");
    QTest::addColumn<int>("percent");
    QTest::newRow("7 of 40") << qint64(7) << qint64(40) << 17;
    QTest::newRow("3rd of a group of 10") << qint64(3) << qint64(10) << 30;
    // 2 * 100 / 3 is 66.67, and the fraction is cut off, where rounding would give 67.
    QTest::newRow("rounded down") << qint64(2) << qint64(3) << 66;
    QTest::newRow("all") << qint64(40) << qint64(40) << 100;
    // A zero denominator gives 0 instead of a division by zero.
    QTest::newRow("nothing to measure") << qint64(5) << qint64(0) << 0;
    // 9 of 4 would be 225 percent, and the result is held at 100.
    QTest::newRow("never beyond the bar") << qint64(9) << qint64(4) << 100;
    // Both counts lie above 2147483647, so a step through a 32-bit integer would spoil the result.
    QTest::newRow("large counts") << qint64(3000000000) << qint64(4000000000) << 75;
}

void TestSendingReport::percentage()
{
    QFETCH(qint64, numerator);
    QFETCH(qint64, denominator);
    QFETCH(int, percent);
    QCOMPARE(lw::progressPercent(numerator, denominator), percent);
}

void TestSendingReport::secondsAsClock_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("899") << qint64(899) << "00:14:59";
    QTest::newRow("an hour") << qint64(3600) << "01:00:00";
    // 86461 seconds are a day and 61 seconds: the day is dropped and 00:01:01 remains.
    QTest::newRow("past a day") << qint64(86400 + 61) << "00:01:01";
}

void TestSendingReport::secondsAsClock()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(lw::secondsAsClock(seconds), text);
}

void TestSendingReport::heading()
{
    // Two blanks before the date: the text ends with one.
    QCOMPARE(lw::reportHeading(QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9))),
             QString("Letterwind - Report  05/03/2024 17:04:09"));
}

void TestSendingReport::savedReport_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");
    // The heading line is followed by two empty lines, and an empty list still writes all three.
    const QByteArray head = "Letterwind - Report  05/03/2024 07:04:09\r\n\r\n\r\n";
    QTest::newRow("empty list") << QStringList() << head;
    QTest::newRow("cancelled run") << QStringList{"Despatch cancelled"} << head + "Despatch cancelled\r\n";
    // The line of one blank must survive untrimmed, and U+00EB must reach the file as the two
    // UTF-8 bytes C3 AB.
    QTest::newRow("accents and blanks") << QStringList{" ", "Zo\u00eb O'Brien", "3  groups processed"}
                                        << head + " \r\nZo\xc3\xab O'Brien\r\n3  groups processed\r\n";
}

void TestSendingReport::savedReport()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    TestEnvironment env;
    const QString path = env.root() + "/report.txt";
    // If the report were appended, this text would stand before the heading and the comparison
    // would fail.
    TestEnvironment::writeFile(path, "an older, longer report that is replaced whole");
    QVERIFY(lw::writeReport(path, lines, QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9))));
    QCOMPARE(TestEnvironment::readFile(path), bytes);
}

void TestSendingReport::reportThatCannotBeWrittenSaysWhy()
{
    TestEnvironment env;
    QString error;
    // The parent folders do not exist, and writeReport must fail here rather than create them.
    QVERIFY(!lw::writeReport(env.root() + "/missing/folder/report.txt", {"x"}, QDateTime::currentDateTime(),
                             &error));
    QVERIFY(!error.isEmpty());
}

void TestSendingReport::positionFile()
{
    TestEnvironment env;
    const QString path = lw::positionFilePath(QDate(2024, 12, 14));
    // The name holds the day and then the month: 14 December gives 1412.
    QCOMPARE(path, QDir(env.programFolder()).filePath("CurrentPos_1412.log"));
    QVERIFY(lw::writePositionFile(path, 0));
    QVERIFY(lw::writePositionFile(path, 12));
    QCOMPARE(TestEnvironment::readFile(path), QByteArray("Current position in database is : 12\r\n"));

    // Kept open for a run: each write replaces the line, a shorter one included, and the file
    // holds the latest line while it is still open.
    lw::PositionFile run(path);
    // Going from 1235 to 7 shortens the line by three digits, so any bytes left from the longer
    // line would show.
    for (qint32 n : {1234, 1235, 7}) {
        QVERIFY(run.write(n));
        QCOMPARE(TestEnvironment::readFile(path),
                 "Current position in database is : " + QByteArray::number(n) + "\r\n");
    }
}

QTEST_GUILESS_MAIN(TestSendingReport)
#include "test_SendingReport.moc"
