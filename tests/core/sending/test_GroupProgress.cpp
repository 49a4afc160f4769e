/*
 * Runs a SendingEngine over a generated recipient table and stops part-way through one group to
 * read the group bar. HeldMailTransport keeps each message until the test accepts it, so the
 * number sent is exact when the bar is read. Each data row names the group size, the records, the
 * groups to finish first and the messages to take in the group looked at. Time moves when the
 * manual clock is advanced, which is how the pauses between groups are passed.
 */
#include "sending/SendingEngine.h"

#include "HeldMailTransport.h"
#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QTest>

// The "Current group" bar shows how much of the group being sent has gone: a run with fewer
// records than a group, or the last group of a run, is measured against the records it holds,
// not against the size a full group would have.

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

void settle()
{
    // Handling one event can post another, so a single pass could leave the engine half-way.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestGroupProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void barShowsTheShareOfTheGroupBeingSent_data();
    void barShowsTheShareOfTheGroupBeingSent();
};

void TestGroupProgress::barShowsTheShareOfTheGroupBeingSent_data()
{
    QTest::addColumn<int>("groupSize");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("fullGroupsBefore"); // groups sent whole before the one looked at
    QTest::addColumn<int>("taken");            // records taken in the group looked at
    QTest::addColumn<QString>("label");

    QTest::newRow("run smaller than a group") << 50 << 10 << 0 << 5 << "50%";
    QTest::newRow("run smaller than a group, one taken") << 50 << 10 << 0 << 1 << "10%";
    // The first group takes 4 of the 6 records and leaves 2: one of 2 is 50%, where a full group
    // of 4 would give 25%.
    QTest::newRow("last group holds the rest") << 4 << 6 << 1 << 1 << "50%";
    // Two groups of 4 leave 3 of the 11 records; 2 of 3 is 66.67, and the fraction is dropped, not
    // rounded up.
    QTest::newRow("last group of three") << 4 << 11 << 2 << 2 << "66%";
    QTest::newRow("a whole group") << 4 << 10 << 0 << 3 << "75%";
}

void TestGroupProgress::barShowsTheShareOfTheGroupBeingSent()
{
    QFETCH(int, groupSize);
    QFETCH(int, records);
    QFETCH(int, fullGroupsBefore);
    QFETCH(int, taken);
    QFETCH(QString, label);

    TestEnvironment env;
    ScriptedPrompter prompter;
    ManualClock clock(QDateTime(QDate(2024, 12, 14), QTime(10, 0, 0)));
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "smtp.example.org";
    appSettings().m_mailsPerGroup = groupSize;
    appSettings().m_minInterval = 1;
    const QString db = env.root() + "/people.db";
    QStringList statements{"CREATE TABLE R (Name TEXT(50), Email TEXT(100))"};
    for (int i = 1; i <= records; ++i)
        statements << QStringLiteral("INSERT INTO R VALUES ('P%1', 'p%1@example.org')").arg(i);
    QString error;
    QVERIFY2(RecipientsFixture::build(db, statements, &error), qPrintable(error));

    lw::SendingDocument d;
    d.fromMail = "team@example.org";
    d.subject = "News";
    d.body = "Dear [Name]";
    d.databasePath = db;
    d.databaseTable = "R";
    d.databaseField = "Email";
    auto transport = std::make_unique<HeldMailTransport>();
    // The engine takes over the transport below, so this pointer must not be used after the engine
    // is gone.
    HeldMailTransport* server = transport.get();
    SendingEngine engine(d, false, QString(), clock, std::make_unique<ScriptedConnectionProbe>(),
                         std::move(transport));
    engine.load();
    clock.advance(1);

    auto accept = [&](int count) {
        for (int i = 0; i < count; ++i) {
            settle();
            QVERIFY2(server->isHolding(),
                     qPrintable(QStringLiteral("message %1 is not on the wire").arg(i + 1)));
            server->accept();
            settle();
        }
    };
    for (int group = 0; group < fullGroupsBefore; ++group) {
        accept(groupSize);
        // The pause begins with the last message of a full group and has to end before the next
        // group can be accepted.
        QCOMPARE(engine.state(), State::GroupPause);
        clock.advance(60);
        QCOMPARE(engine.state(), State::Sending);
    }
    accept(taken);
    // Every row leaves at least one message of its group unsent, so the bar is read before the
    // group ends.
    QCOMPARE(engine.state(), State::Sending);
    const SendingEngine::BarView& bar = engine.bar(SendingEngine::Bar::GroupMail);
    QCOMPARE(bar.label, label);
    QCOMPARE(QString::number(bar.fill) + '%', label); // drawn as far as its label says
}

QTEST_GUILESS_MAIN(TestGroupProgress)
#include "test_GroupProgress.moc"
