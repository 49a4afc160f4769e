/*
 * Checks the timing rules of a scheduled mailing: which moments are proposed, how a time compares
 * with the programmed minute, and what a ticker decides from one tick to the next. All times are
 * passed in as fixed values, so no result depends on the real clock. The single comparison has no
 * memory, while the ticker's answer also depends on its earlier ticks, so its tests feed one
 * object in time order and reset it before a new moment.
 */
#include "sending/SendSchedule.h"

#include "sending/SendingReport.h"
#include "text/TextTable.h"

#include <QTest>

using lw::schedule::Tick;

class TestSendSchedule : public QObject
{
    Q_OBJECT

private slots:
    // The status text is compared with an English literal, so the language is fixed before any
    // test runs.
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void moments_data();
    void moments();
    void tick_data();
    void tick();
    void ticker_data();
    void ticker();
    void newMomentIsWatchedAfresh();
    void statusText();
};

void TestSendSchedule::moments_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("programmed");
    QTest::addColumn<QDateTime>("earliest");
    const QDate day(2024, 6, 3);
    // Seconds and milliseconds are cut off, not rounded: 14:20:45.500 gives 15:20:00 one hour on
    // and 14:22:00 two minutes on.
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
    // The programmed minute counts as a whole, from 15:20:00 through 15:20:59; 15:21:00 is already
    // late.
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

using Action = lw::schedule::SendTicker::Action;

// A run of ticks for a send programmed at 15:20; each tick gives the time and whether another
// mailing runs at that moment.
struct Ticks
{
    // The three lists run in parallel and must be equally long, since the test loops over times
    // and uses the same index in the others.
    QList<QTime> times;
    QList<bool> busy;
    QList<int> actions;
};
// Has to stand at global scope and before the first use of Ticks as a column type.
Q_DECLARE_METATYPE(Ticks)

void TestSendSchedule::ticker_data()
{
    QTest::addColumn<Ticks>("ticks");
    QTest::newRow("sent in its minute")
        << Ticks{{QTime(15, 19, 59), QTime(15, 20, 0)}, {false, false}, {int(Action::Wait), int(Action::Send)}};
    QTest::newRow("woken days later: told once, never sent")
        << Ticks{{QTime(9, 0), QTime(9, 0, 1), QTime(9, 5)},
                 {false, false, false},
                 {int(Action::Missed), int(Action::Wait), int(Action::Wait)}};
    QTest::newRow("a minute late is missed too")
        << Ticks{{QTime(15, 21, 0)}, {false}, {int(Action::Missed)}};
    // Once a tick has fallen in the programmed minute, the send stays pending: 15:40 is far past
    // 15:20, yet it gives Send because 15:20:30 was seen while busy.
    QTest::newRow("minute seen while another run goes on: sent once that run is over")
        << Ticks{{QTime(15, 20, 30), QTime(15, 25), QTime(15, 40)},
                 {true, true, false},
                 {int(Action::Postpone), int(Action::Postpone), int(Action::Send)}};
    // Here no tick fell in the due minute, so being busy postpones nothing: 15:30 reports Missed
    // at once, and 15:31 stays quiet.
    QTest::newRow("another run going when the minute was already missed")
        << Ticks{{QTime(15, 30), QTime(15, 31)}, {true, false}, {int(Action::Missed), int(Action::Wait)}};
}

void TestSendSchedule::ticker()
{
    QFETCH(Ticks, ticks);
    // Days later for the woken computer: the date is the day after the programmed one there.
    const QDate day(2024, 6, 3);
    const QDateTime programmed(day, QTime(15, 20));
    // One ticker serves the whole row, because what it returns rests on the ticks before.
    lw::schedule::SendTicker ticker;
    for (int i = 0; i < ticks.times.size(); ++i) {
        // Times before 15:00 land two days later, so 9:00 becomes 5 June and is past the moment;
        // 15:19:59 stays on 3 June and is still ahead of it.
        const QDateTime now(ticks.times[i] < QTime(15, 0) ? day.addDays(2) : day, ticks.times[i]);
        QCOMPARE(int(ticker.tick(now, programmed, ticks.busy[i])), ticks.actions[i]);
    }
}

void TestSendSchedule::newMomentIsWatchedAfresh()
{
    const QDate day(2024, 6, 3);
    lw::schedule::SendTicker ticker;
    // After this the ticker would only answer Wait, as the rows above show, so the reset is what
    // lets the next moment count.
    QCOMPARE(ticker.tick(QDateTime(day, QTime(16, 0)), QDateTime(day, QTime(15, 20)), false), Action::Missed);
    // The user chooses a later moment: it goes out, and missing it is told again.
    ticker.reset();
    QCOMPARE(ticker.tick(QDateTime(day, QTime(16, 5)), QDateTime(day, QTime(16, 5)), false), Action::Send);
    ticker.reset();
    // The reset clears a finished send too: two minutes past the same 16:05, the ticker reports
    // Missed again.
    QCOMPARE(ticker.tick(QDateTime(day, QTime(16, 7)), QDateTime(day, QTime(16, 5)), false), Action::Missed);
}

void TestSendSchedule::statusText()
{
    const QDateTime moment(QDate(2024, 6, 3), QTime(15, 20));
    // The date part comes from the same formatting helper, so the check holds under any system
    // date format; the colon before it and the two trailing blanks are part of the expected text.
    QCOMPARE(lw::schedule::statusText(moment),
             "Send automatically on the :" + lw::systemDateTimeText(moment) + "  ");
}

QTEST_GUILESS_MAIN(TestSendSchedule)
#include "test_SendSchedule.moc"
