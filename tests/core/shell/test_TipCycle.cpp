/*
 * Checks how a TipCycle moves through a list of tips and keeps its position in a settings record
 * and in the stored registry value. Both tests put a start position into a record, build a cycle
 * over numbered tips and compare index, text and position. Creating the cycle may correct the
 * record but leaves the stored value alone, while a step updates both.
 */
#include "shell/TipCycle.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"

#include "TestEnvironment.h"

#include <QtTest>

namespace {

// Tips count from 1 while indexes count from 0, so index 7 holds "Tip 8"; hence the shown + 1 in
// the tests. The bar turns into a line break on display.
QStringList someTips(int count)
{
    QStringList tips;
    for (int i = 1; i <= count; ++i)
        tips << QStringLiteral("Tip %1|line two").arg(i);
    return tips;
}

} // namespace

class TestTipCycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOnTheStoredPosition_data();
    void startsOnTheStoredPosition();
    void stepping_data();
    void stepping();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestTipCycle::init()
{
    m_env = std::make_unique<TestEnvironment>();
}

void TestTipCycle::cleanup()
{
    m_env.reset();
}

void TestTipCycle::startsOnTheStoredPosition_data()
{
    QTest::addColumn<int>("tipCount");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("positionAfter");
    QTest::newRow("first") << 21 << 0 << 0 << 0;
    QTest::newRow("middle") << 21 << 7 << 7 << 7;
    QTest::newRow("last") << 21 << 20 << 20 << 20;
    // With 21 tips the valid indexes are 0 to 20. Position 21 goes back to 0 and is not clamped to
    // 20.
    QTest::newRow("one past the last") << 21 << 21 << 0 << 0;
    QTest::newRow("file shortened since") << 3 << 12 << 0 << 0;
    QTest::newRow("negative") << 21 << -1 << 0 << 0;
}

void TestTipCycle::startsOnTheStoredPosition()
{
    QFETCH(int, tipCount);
    QFETCH(int, position);
    QFETCH(int, shown);
    QFETCH(int, positionAfter);

    // No row uses 11 as a position, so a write made while the cycle is created would show.
    QVERIFY(lw::reg::nTipPos.write("11"));
    lw::SettingsRecord settings;
    settings.m_tipPosition = qint16(position);
    const lw::TipCycle cycle(someTips(tipCount), settings);
    QCOMPARE(cycle.currentIndex(), shown);
    QCOMPARE(cycle.lastIndex(), tipCount - 1);
    QCOMPARE(cycle.currentText(), QStringLiteral("Tip %1\r\nline two").arg(shown + 1));
    QCOMPARE(int(settings.m_tipPosition), positionAfter);
    QCOMPARE(lw::reg::nTipPos.read(), QString("11")); // showing a tip stores nothing
}

void TestTipCycle::stepping_data()
{
    QTest::addColumn<int>("tipCount");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("steps"); // n: next, p: previous
    QTest::addColumn<int>("shown");
    QTest::newRow("next") << 21 << 3 << "n" << 4;
    QTest::newRow("next on the last wraps to the first") << 21 << 20 << "n" << 0;
    QTest::newRow("previous") << 21 << 3 << "p" << 2;
    QTest::newRow("previous on the first wraps to the last") << 21 << 0 << "p" << 20;
    QTest::newRow("all the way round") << 4 << 1 << "nnnn" << 1;
    // From 0 the steps give 20, 19, 20, 0, 1, crossing the end in both directions.
    QTest::newRow("back and forth") << 21 << 0 << "ppnnn" << 1;
    QTest::newRow("single tip") << 1 << 0 << "np" << 0;
}

void TestTipCycle::stepping()
{
    QFETCH(int, tipCount);
    QFETCH(int, position);
    QFETCH(QString, steps);
    QFETCH(int, shown);

    lw::SettingsRecord settings;
    settings.m_tipPosition = qint16(position);
    // The cycle goes on updating this record at each step, so the record has to outlive it.
    lw::TipCycle cycle(someTips(tipCount), settings);
    for (const QChar step : steps) {
        if (step == 'n')
            cycle.next();
        else
            cycle.previous();
        // Compared inside the loop, since a step that failed to store could be hidden by a later
        // one.
        QCOMPARE(int(settings.m_tipPosition), cycle.currentIndex());
        QCOMPARE(lw::reg::nTipPos.read(), QString::number(cycle.currentIndex()));
    }
    QCOMPARE(cycle.currentIndex(), shown);
    QCOMPARE(cycle.currentText(), QStringLiteral("Tip %1\r\nline two").arg(shown + 1));
}

QTEST_GUILESS_MAIN(TestTipCycle)
#include "test_TipCycle.moc"
