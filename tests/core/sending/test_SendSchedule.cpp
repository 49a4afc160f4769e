#include "sending/SendSchedule.h"

#include "sending/SendingReport.h"
#include "text/TextTable.h"

#include <QTest>

using lw::schedule::Tick;

class TestSendSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void moments_data();
    void moments();
    void tick_data();
    void tick();
    void statusText();
};

void TestSendSchedule::moments_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("programmed");
    QTest::addColumn<QDateTime>("earliest");
    const QDate day(2024, 6, 3);
    QTest::newRow("14:20:45") << QDateTime(day, QTime(14, 20, 45, 500)) << QDateTime(day, QTime(15, 20))
                              << QDateTime(day, QTime(14, 22));
    QTest::newRow("23:30 goes to the next day")
        << QDateTime(day, QTime(23, 30, 10)) << QDateTime(day.addDays(1), QTime(0, 30))
        << QDateTime(day, QTime(23, 32));
    QTest::newRow("23:59") << QDateTime(day, QTime(23, 59)) << QDateTime(day.addDays(1), QTime(0, 59))
                           << QDateTime(day.addDays(1), QTime(0, 1));
}

void TestSendSchedule::moments()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, programmed);
    QFETCH(QDateTime, earliest);
    QCOMPARE(lw::schedule::programmedMoment(now), programmed);
    QCOMPARE(lw::schedule::earliestMoment(now), earliest);
}

void TestSendSchedule::tick_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("tick");
    QTest::newRow("a minute before") << QTime(15, 19, 59) << int(Tick::Wait);
    QTest::newRow("first second") << QTime(15, 20, 0) << int(Tick::Due);
    QTest::newRow("last second") << QTime(15, 20, 59) << int(Tick::Due);
    QTest::newRow("missed") << QTime(15, 21, 0) << int(Tick::Late);
    QTest::newRow("hours later") << QTime(22, 0, 0) << int(Tick::Late);
}

void TestSendSchedule::tick()
{
    QFETCH(QTime, now);
    QFETCH(int, tick);
    const QDate day(2024, 6, 3);
    QCOMPARE(int(lw::schedule::tickAt(QDateTime(day, now), QDateTime(day, QTime(15, 20)))), tick);
}

void TestSendSchedule::statusText()
{
    const QDateTime moment(QDate(2024, 6, 3), QTime(15, 20));
    QCOMPARE(lw::schedule::statusText(moment),
             "Send automatically on the :" + lw::systemDateTimeText(moment) + "  ");
}

QTEST_GUILESS_MAIN(TestSendSchedule)
#include "test_SendSchedule.moc"
