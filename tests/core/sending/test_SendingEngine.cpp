/*
 * Drives SendingEngine through whole mailings and checks what goes out, what the status columns,
 * position file and bad-mail log hold, and what the status list and message boxes say. The run's
 * clock moves only when a test advances it, and a message ends only when the test accepts or
 * refuses it on the held transport, so a run can be stopped at an exact stage. A typical test
 * builds the recipients table, starts a run, alternates accepted messages with clock steps and
 * reads the results back. A second startRun() within a test replaces engine, transport and probe
 * but keeps clock, prompter and database.
 */
#include "sending/SendingEngine.h"

#include "FullDisk.h"
#include "HeldMailTransport.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "PermissionsAsUser.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "sending/BadMailLog.h"
#include "sending/PositionFile.h"
#include "sending/SendingReport.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

// The manual clock starts here in every test, so expected texts such as "Finished at" and the date
// behind the position file's name do not depend on the day the test runs.
const QDateTime kStart(QDate(2024, 12, 14), QTime(10, 0, 0));

// Which of these contents the message's attachment holds (each short enough for one line of
// base64); -1 for none.
int attachedContent(const lw::SmtpJob& job, const QList<QByteArray>& contents)
{
    // A match needs the blank line that ends the part's headers, the whole base64 text and the
    // line end after it, so a content that merely begins like another is not mistaken for it. A
    // base64 line of 76 characters holds 57 bytes.
    for (int i = 0; i < contents.size(); ++i) {
        if (job.message.contains("\r\n\r\n" + contents[i].toBase64() + "\r\n"))
            return i;
    }
    return -1;
}

timespec modificationTime(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The timespec keeps the nanoseconds, so setModificationTime() can put back exactly the time
    // that was read.
    return info.st_mtim;
}

void setModificationTime(const QString& path, const timespec& time)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value. It cannot set the inode's change time, which the system moves forward by itself.
    const timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void settle()
{
    // Handling one event may queue another, so the queue is run several times before a test looks
    // at the state.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// One row of the recipients table as the run left it.
struct Row
{
    QString name;
    // Kept as QVariant so that Null, a record never marked, can be told from a stored 0.
    QVariant isSent;
    QVariant sendCount;
    QVariant dateSent;
};

} // namespace

class TestSendingEngine : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts below are written in English, so the language is fixed once for all
    // tests.
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void init();
    void cleanup();

    void groupsOfThreeWithAOneMinutePause();
    void sixRecordsMakeTwoGroupsAndOnePause();
    void statusColumnsAreCommittedAsSoonAsTheServerAccepts();
    void aLaterMailingReachesExactlyTheRest();
    void nextMessageBecomesFinalOnlyAfterThePreviousIsMarked();
    void pauseAndStartAtEveryStage_data();
    void pauseAndStartAtEveryStage();
    void stopAtEveryStage_data();
    void stopAtEveryStage();
    void stopQuestionHoldsTheNextRecord_data();
    void stopQuestionHoldsTheNextRecord();
    void startWhileAMessageIsOnTheWireStartsNoSecondLoop();
    void pauseAndStartDuringTheCountdownStartOneGroupOnly();
    void stopWhilePausedByTheUserEndsAtStart();
    void noConnectionGivesUpAfterTwentyFiveTicks();
    void refusedConnectionIsNotAMissingNetwork();
    void refusedSessionEndsTheRunWithItsError();
    void rejectedRecipientIsCountedAndTheRunGoesOn();
    void groupSizeBelowOneCannotHangARun_data();
    void groupSizeBelowOneCannotHangARun();
    void totalPercentageCountsTheSameRecords();
    void nothingToReadEndsWithTheReason_data();
    void nothingToReadEndsWithTheReason();
    void testMessage();
    void testMessageFailure_data();
    void testMessageFailure();
    void zeroPauseStartsTheNextGroupAtTheNextTick();
    void lockedDatabaseStopsTheRunBeforeAnotherMessage_data();
    void lockedDatabaseStopsTheRunBeforeAnotherMessage();
    void mergedAttachmentOutsideTheMailingIsRefused_data();
    void mergedAttachmentOutsideTheMailingIsRefused();
    void refusedMessageIsLoggedWithItsReason_data();
    void refusedMessageIsLoggedWithItsReason();
    void unwritableBadMailLogIsReported();
    void staticAttachmentChangedDuringTheRunGoesOutChanged();
    void eachRecipientGetsItsOwnMergedAttachment();
    void unwritableStatusIsSaidBeforeTheFirstMessage_data();
    void unwritableStatusIsSaidBeforeTheFirstMessage();
    void cancelledRunKeepsItsPositionFromTheNextRuns();
    void refusalIsLoggedWithItsRecipientAndRow_data();
    void refusalIsLoggedWithItsRecipientAndRow();

private:
    // A failed QVERIFY or QCOMPARE returns only from the function it stands in. After a failure in
    // one of these helpers the calling test goes on, unless it asks QTest::currentTestFailed().
    void makeTable(int count, const QStringList& extra = {});
    lw::SendingDocument document() const;
    void startRun(const lw::SendingDocument& doc, bool isTest = false, const QString& testAddress = {});
    // Accepts every message and lets the clock run until the run ends (or until limit seconds).
    void runToEnd(int limit = 600);
    void acceptMessages(int count);
    QList<Row> rows() const;
    QStringList sentTo() const;

    // Members are destroyed in reverse order of declaration, so the engine goes before the clock
    // it was built on, and the folder with the database goes last. cleanup() follows the same
    // order.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SendingEngine> m_engine;
    // This pointer and m_probe are borrowed: the engine owns both objects. They are valid from
    // startRun() until the engine is replaced or reset.
    HeldMailTransport* m_transport = nullptr;
    ScriptedConnectionProbe* m_probe = nullptr;
    QString m_db;
};

void TestSendingEngine::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(kStart);
    // The settings are global to the process, so without this reset a test that changes them would
    // affect the next one. The values below give groups of three messages with a pause of one
    // minute.
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "smtp.example.org";
    appSettings().m_smtpPort = 2525;
    appSettings().m_mailsPerGroup = 3;
    appSettings().m_minInterval = 1;
    appSettings().m_hourInterval = 0;
    appSettings().m_updateDatabaseWhileSending = true;
    m_db = m_env->root() + "/people.db";
}

void TestSendingEngine::cleanup()
{
    // The engine goes first, since it was built on *m_clock. Its transport and probe go with it,
    // so the borrowed pointers are cleared straight after.
    m_engine.reset();
    m_transport = nullptr;
    m_probe = nullptr;
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

void TestSendingEngine::makeTable(int count, const QStringList& extra)
{
    QStringList statements{"CREATE TABLE R (Name TEXT(50), Email TEXT(100), Town TEXT(50))"};
    for (int i = 1; i <= count; ++i)
        statements << QStringLiteral("INSERT INTO R VALUES ('P%1', 'p%1@example.org', 'Town%1')").arg(i);
    // The extra statements run last, so they can change rows already inserted. With a count of 0
    // they can add columns first and then insert rows that fill them.
    statements << extra;
    QString error;
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
}

lw::SendingDocument TestSendingEngine::document() const
{
    // [Name] and [Town] are filled from the record's columns in a mailing, while a test message
    // sends them as written. A fresh document is built at each call, so a test can change its copy
    // freely.
    lw::SendingDocument d;
    d.fromName = "Team";
    d.fromMail = "team@example.org";
    d.subject = "News for [Name]";
    d.body = "Dear [Name] of [Town]";
    d.priorityIndex = 1;
    d.databasePath = m_db;
    d.databaseTable = "R";
    d.databaseField = "Email";
    return d;
}

void TestSendingEngine::startRun(const lw::SendingDocument& doc, bool isTest, const QString& testAddress)
{
    auto transport = std::make_unique<HeldMailTransport>();
    auto probe = std::make_unique<ScriptedConnectionProbe>();
    // The raw pointers are taken before the move, because the unique_ptrs are empty afterwards.
    // The assignment below builds the new engine first and destroys the old one after that; a test
    // that needs the old one gone earlier resets m_engine itself.
    m_transport = transport.get();
    m_probe = probe.get();
    m_engine = std::make_unique<SendingEngine>(doc, isTest, testAddress, *m_clock, std::move(probe),
                                               std::move(transport));
    // load() sets the run going: right after it the engine is waiting for the server and the probe
    // has made its first attempt.
    m_engine->load();
}

void TestSendingEngine::acceptMessages(int count)
{
    for (int i = 0; i < count; ++i) {
        // Settling before the check lets a message just started reach the transport; settling
        // after the accept lets the engine mark the record and go on. The clock does not move
        // here, so a count that crosses the end of a group fails: with groups of three, the fourth
        // message is not on the wire until the pause is over.
        settle();
        QVERIFY2(m_transport->isHolding(),
                 qPrintable(QStringLiteral("message %1 is not on the wire").arg(i + 1)));
        m_transport->accept();
        settle();
    }
}

void TestSendingEngine::runToEnd(int limit)
{
    // Accepting a message does not count as a second, so limit bounds only the clock time. With a
    // limit of 10 any number of messages may go out, but a pause of one minute would not fit.
    for (int second = 0; second < limit && m_engine->state() != State::Ended;) {
        settle();
        if (m_transport->isHolding()) {
            m_transport->accept();
            continue;
        }
        // Ticks do not bring a run out of the user's pause, so going on would only use up the
        // limit.
        if (m_engine->state() == State::UserPaused)
            return;
        m_clock->advance(1);
        ++second;
    }
}

QList<Row> TestSendingEngine::rows() const
{
    QList<Row> result;
    const auto db = lw::JetConnection::open(m_db);
    if (!db)
        return result;
    // The names are sorted as text, so index i is P(i+1) only while the numbers have one digit:
    // P10 would come before P2. On a table without the Tav columns the select fails and the list
    // is empty.
    auto q = db->select("SELECT Name, TavIsSent, TavSendCount, TavDateSent FROM R ORDER BY Name");
    while (q && q->next())
        result.append({q->value(0).toString(), q->value(1), q->value(2), q->value(3)});
    return result;
}

QStringList TestSendingEngine::sentTo() const
{
    // These are the jobs handed to the transport, accepted or not: a message whose end was dropped
    // is listed too.
    return mailingrun::recipients(m_transport->jobs);
}

void TestSendingEngine::groupsOfThreeWithAOneMinutePause()
{
    // The clock stands at second 1 when the first group starts, at 61 for the second and at 121
    // for the third. The first pause is stepped through as 1 + 58 + 1 seconds, the second as 60,
    // and one last tick at 122 ends the run.
    makeTable(7);
    startRun(document());
    QCOMPARE(m_engine->state(), State::Waiting);
    QCOMPARE(m_probe->attempts, QStringList{"smtp.example.org:2525"});
    QVERIFY(m_engine->isInfoVisible());

    m_clock->advance(1); // the probe is connected: the first group starts
    QCOMPARE(m_engine->state(), State::Sending);
    QVERIFY(!m_engine->isInfoVisible());
    acceptMessages(3);
    QCOMPARE(m_engine->state(), State::GroupPause);
    QCOMPARE(m_engine->statusList().lines(), (QStringList{" ", "1 groups processed", " "}));
    QVERIFY(m_engine->statusList().isBold());
    QCOMPARE(m_engine->bar(SendingEngine::Bar::GroupMail).label, QString("100%"));
    QCOMPARE(m_engine->bar(SendingEngine::Bar::GroupMail).fill, 100); // full, as its label says
    QCOMPARE(m_engine->mailsTreatText(), QString("3 / 7 e-Mails processed"));
    // 3 of 7 is 42.86 percent; the label drops the fraction.
    QCOMPARE(m_engine->bar(SendingEngine::Bar::TotalMail).label, QString("42%"));

    // The first tick of the pause shows 59 seconds left, so after 59 ticks one second remains and
    // the sixtieth starts the next group.
    m_clock->advance(1);
    QCOMPARE(m_engine->statusList().lines().value(3), QString("Time to wait : 00:00:59"));
    m_clock->advance(58);
    QCOMPARE(m_engine->statusList().lines().value(3), QString("Time to wait : 00:00:01"));
    QVERIFY(!m_transport->isHolding());
    m_clock->advance(1);
    QCOMPARE(m_engine->state(), State::Sending);
    QVERIFY(!m_engine->statusList().isBold());
    acceptMessages(3);
    QCOMPARE(m_engine->statusList().lines().value(1), QString("2 groups processed"));
    m_clock->advance(60);
    acceptMessages(1);
    // The last accepted message leads to Finishing only. It takes one more tick to reach Ended.
    QCOMPARE(m_engine->state(), State::Finishing);
    m_clock->advance(1);
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));

    // Three SMTP sessions of 3, 3 and 1 messages.
    QCOMPARE(m_transport->sessions(),
             (QList<QStringList>{{"p1@example.org", "p2@example.org", "p3@example.org"},
                                 {"p4@example.org", "p5@example.org", "p6@example.org"},
                                 {"p7@example.org"}}));
    QCOMPARE(m_prompter->askedTexts(), QStringList{"Mailing finished !!"});
    QCOMPARE(m_prompter->asked().first().title, QString("Success"));

    // The first line is the tick that started the first group, the second the tick that ended the
    // run. The total of 120 seconds matches the stretch from the first message at second 1 to the
    // last at second 121.
    const QStringList expected{
        "Sent at : " + lw::systemDateTimeText(kStart.addSecs(1)),
        "Finished at : " + lw::systemDateTimeText(kStart.addSecs(122)),
        "Total time : 00:02:00",
        " ",
        "7 addresses present in the database",
        "7 e-mails sent",
        "0  e_mails isn't sent",
        " ",
        "0 empty address",
        " ",
        "3  groups processed",
        " ",
    };
    QCOMPARE(m_engine->statusList().lines(), expected);
    QCOMPARE(m_engine->statusList().colour(), qint32(lw::StatusList::Blue));
    const auto& c = m_engine->commands();
    QVERIFY(c.close && c.saveReport && c.printReport && !c.start && !c.pause && !c.stop);

    for (const Row& row : rows()) {
        QCOMPARE(row.isSent.toInt(), 1);
        QCOMPARE(row.sendCount.toInt(), 1);
    }
    // The position file tells how far the run went until the window closes.
    QCOMPARE(TestEnvironment::readFile(lw::positionFilePath(kStart.date())),
             QByteArray("Current position in database is : 7\r\n"));
    QVERIFY(m_engine->canClose());
    // After a finished run closeDown() removes the position file. A stopped run keeps it, as
    // stopAtEveryStage() checks.
    m_engine->closeDown();
    QVERIFY(!QFile::exists(lw::positionFilePath(kStart.date())));
}

void TestSendingEngine::sixRecordsMakeTwoGroupsAndOnePause()
{
    // Six is twice the group size, so the last record and a full group fall on the same message.
    // That is the one case where a needless pause could slip in before the end.
    makeTable(6);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(3);
    QCOMPARE(m_engine->state(), State::GroupPause);
    m_clock->advance(60);
    acceptMessages(3);
    // The end of the records comes before the group-full test: no second pause.
    QCOMPARE(m_engine->state(), State::Finishing);
    m_clock->advance(1);
    QCOMPARE(m_engine->state(), State::Ended);
    QVERIFY(m_engine->statusList().lines().contains("2  groups processed"));
    QCOMPARE(m_transport->sessions().size(), 2);
}

void TestSendingEngine::statusColumnsAreCommittedAsSoonAsTheServerAccepts()
{
    // Only the count column exists beforehand. The run has to add the other two and keep the 4
    // already counted, so that P1 goes from 4 to 5.
    makeTable(5, {"ALTER TABLE R ADD COLUMN TavSendCount INTEGER",
                  "UPDATE R SET TavSendCount = 4 WHERE Name = 'P1'"});
    startRun(document());
    m_clock->advance(1);
    acceptMessages(1);
    // The second message is on the wire: a crash now leaves only that one in doubt.
    QVERIFY(m_transport->isHolding());
    const QList<Row> during = rows();
    QCOMPARE(during[0].isSent.toInt(), 1);
    QCOMPARE(during[0].sendCount.toInt(), 5);
    QCOMPARE(lw::jet::parseDateText(during[0].dateSent.toString()), kStart.addSecs(1));
    // P2 to P5 are not marked yet. Their TavIsSent stays Null even for P2, whose message is
    // already on the wire.
    for (int i = 1; i < 5; ++i) {
        QVERIFY(during[i].isSent.isNull());
        QCOMPARE(during[i].sendCount.toInt(), 0); // the Nulls of the added column became 0
    }
    // The position counts the record whose outcome is known, not the message now on the wire.
    QCOMPARE(TestEnvironment::readFile(lw::positionFilePath(kStart.date())),
             QByteArray("Current position in database is : 1\r\n"));

    // A message the server turns down is not marked.
    m_transport->reject("550 5.1.1 <p2@example.org>: Recipient address rejected");
    settle();
    runToEnd();
    // P2 was refused and P3 accepted after it: the refusal leaves Null in its own row, and the
    // mark of the next message goes to the right one.
    const QList<Row> after = rows();
    QVERIFY(after[1].isSent.isNull());
    QCOMPARE(after[2].isSent.toInt(), 1);
}

void TestSendingEngine::nextMessageBecomesFinalOnlyAfterThePreviousIsMarked()
{
    // One group: each message after the first is composed while the one before is on the wire
    // and goes out the moment that one is accepted.
    makeTable(6);
    appSettings().m_mailsPerGroup = 6;
    startRun(document());
    QList<int> markedWhenFinal;
    // The callback runs when a message is made final and reads the database at that moment. The
    // first message has to find 0 rows marked and the sixth 5; a smaller number would mean that a
    // message became final before the mark of the one ahead of it.
    m_transport->onCommit = [&](const lw::SmtpJob&) {
        const QList<Row> now = rows();
        markedWhenFinal << int(std::count_if(now.begin(), now.end(), [](const Row& r) { return r.isSent.toInt() == 1; }));
    };
    m_clock->advance(1);
    acceptMessages(6);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(sentTo(), QStringList({"p1@example.org", "p2@example.org", "p3@example.org", "p4@example.org",
                                    "p5@example.org", "p6@example.org"}));
    // The first of the six messages has none before it. The other five each had their end held
    // back until the one ahead was marked.
    QCOMPARE(m_transport->heldEnds, 5);
    // A crash at any moment leaves at most one message final at the server and not marked.
    QCOMPARE(markedWhenFinal, QList<int>({0, 1, 2, 3, 4, 5}));
}

void TestSendingEngine::aLaterMailingReachesExactlyTheRest()
{
    makeTable(7);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(2);
    // The third is on the wire when the program dies.
    QVERIFY(m_transport->isHolding());
    // Destroying the engine without closeDown() leaves the database as a dead program would: P1
    // and P2 are marked, P3 is not.
    m_engine.reset();

    lw::SendingDocument rest = document();
    // The rows not reached hold Null in TavIsSent, not 0, so the condition built for False has to
    // select Null rows too. Otherwise the second run would find nobody.
    const auto stored = lw::condition::toStoredCondition(
        {lw::ConditionRow::comparison("TavIsSent", lw::jet::kBoolean, 0, "False")});
    QVERIFY(stored);
    // Both the form to run and its text are set. A text without a form to run ends the mailing
    // with a database error, as nothingToReadEndsWithTheReason() checks.
    rest.condition = lw::condition::sqlFromStoredCondition(*stored);
    rest.conditionText = rest.condition.text;
    startRun(rest);
    runToEnd();
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QStringList marks;
    for (const Row& row : rows())
        marks << row.name + '=' + row.isSent.toString();
    QVERIFY2(sentTo() == (QStringList{"p3@example.org", "p4@example.org", "p5@example.org", "p6@example.org",
                                      "p7@example.org"}),
             qPrintable(sentTo().join(',') + " | " + marks.join(',') + " | " +
                        m_engine->statusList().lines().join('|')));
    // P3 was started in both runs but accepted only in the second, so its count is 1 like the
    // others.
    for (const Row& row : rows())
        QCOMPARE(row.sendCount.toInt(), 1);
}

void TestSendingEngine::pauseAndStartAtEveryStage_data()
{
    // The stage says how far the run goes before the pause is asked for: the second message on the
    // wire, ten seconds into the first countdown, or the seventh and last message on the wire.
    QTest::addColumn<QString>("stage");
    QTest::newRow("message on the wire") << "wire";
    QTest::newRow("pause between groups") << "countdown";
    QTest::newRow("last message") << "last";
}

void TestSendingEngine::pauseAndStartAtEveryStage()
{
    QFETCH(QString, stage);
    makeTable(7);
    startRun(document());
    QVERIFY(!m_engine->commands().pause); // nothing to pause while the server is awaited
    m_clock->advance(1);
    if (stage == "countdown") {
        acceptMessages(3);
        m_clock->advance(10);
    } else if (stage == "last") {
        // Two full groups with their pauses account for six messages, which leaves the last one on
        // the wire.
        acceptMessages(3);
        m_clock->advance(60);
        acceptMessages(3);
        m_clock->advance(60);
    } else {
        acceptMessages(1);
    }
    QVERIFY(m_engine->commands().pause);
    // pauseRun() only asks for the pause. The buttons change at once, but the state becomes
    // UserPaused when the message on the wire has its outcome.
    m_engine->pauseRun();
    QVERIFY(m_engine->commands().start);
    QVERIFY(!m_engine->commands().pause);
    if (stage == "countdown") {
        // The pause takes effect after the first message of the next group.
        m_clock->advance(50);
        // The 10 seconds before the request and the 50 after it make up the full minute: the
        // countdown runs on as if no pause had been asked for.
        QCOMPARE(m_engine->state(), State::Sending);
    }
    acceptMessages(1);
    // This holds in the last stage too: with no record left, the run still pauses and needs
    // startRun() to finish.
    QCOMPARE(m_engine->state(), State::UserPaused);
    QCOMPARE(m_engine->statusList().lines(), QStringList{"SENDING IN PAUSE"});
    QCOMPARE(m_engine->statusList().colour(), qint32(lw::StatusList::Blue));
    const QString timeAtPause = m_engine->timeText();
    const qsizetype sentAtPause = m_transport->jobs.size();
    m_clock->advance(30);
    QCOMPARE(m_transport->jobs.size(), sentAtPause); // nothing goes out while paused
    QCOMPARE(m_engine->timeText(), timeAtPause);     // nor does the elapsed time count

    m_engine->startRun();
    QVERIFY(!m_engine->commands().start);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QStringList all;
    for (int i = 1; i <= 7; ++i)
        all << QStringLiteral("p%1@example.org").arg(i);
    // The exact list in its order shows that the pause neither skipped a record nor sent one
    // again.
    QCOMPARE(sentTo(), all);
    QVERIFY(m_engine->statusList().lines().contains("7 e-mails sent"));
}

void TestSendingEngine::stopAtEveryStage_data()
{
    // sent is the number of messages accepted by the end. In the wire stage it is 2: one accepted
    // before the question, and the one on the wire, which is still let through.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("sent");
    QTest::newRow("waiting for the server") << "waiting" << 0;
    QTest::newRow("message on the wire") << "wire" << 2;
    QTest::newRow("pause between groups") << "countdown" << 3;
}

void TestSendingEngine::stopAtEveryStage()
{
    QFETCH(QString, stage);
    QFETCH(int, sent);
    makeTable(7);
    startRun(document());
    if (stage == "waiting") {
        // Connecting keeps the run in its waiting stage, so the question comes before any message
        // was started.
        m_probe->setState(lw::ConnectionProbe::Connecting);
        m_clock->advance(2);
    } else {
        m_clock->advance(1);
        acceptMessages(stage == "wire" ? 1 : 3);
        if (stage == "countdown")
            m_clock->advance(5);
    }
    // The answer has to be set beforehand, because confirmCancelRun() asks the question and uses
    // the reply within the same call.
    m_prompter->answer(lw::Prompter::Answer::Yes);
    m_engine->confirmCancelRun();
    QCOMPARE(m_prompter->asked().last().text, lw::text::loadText(215));
    QCOMPARE(m_prompter->asked().last().title, QString("Confirm !"));
    if (stage == "wire") {
        // The elapsed-time tick waits for the message on the wire: its outcome counts.
        m_clock->advance(3);
        QCOMPARE(m_engine->state(), State::Sending);
        m_transport->accept();
        settle();
    } else {
        m_clock->advance(1);
    }
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
    QStringList report{"Despatch cancelled", QStringLiteral("%1 e-mails sent").arg(sent)};
    // A run stopped while waiting has processed no record, so it has no position to keep and the
    // report names no file.
    if (stage != "waiting")
        report << "Position in database kept in : " + lw::positionFilePath(kStart.date());
    QCOMPARE(m_engine->statusList().lines(), report);
    QCOMPARE(m_engine->statusList().colour(), qint32(lw::StatusList::Red));
    // No job beyond the accepted ones: after the Yes, not even the start of another message was
    // handed to the transport.
    QCOMPARE(m_transport->jobs.size(), sent);
    int marked = 0;
    for (const Row& row : rows())
        marked += row.isSent.toInt() == 1 ? 1 : 0;
    QCOMPARE(marked, sent);
    QVERIFY(m_engine->commands().close);
    m_engine->closeDown();
    // A cancelled run keeps its position file.
    QCOMPARE(QFile::exists(lw::positionFilePath(kStart.date())), stage != "waiting");
}

void TestSendingEngine::stopQuestionHoldsTheNextRecord_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestSendingEngine::stopQuestionHoldsTheNextRecord()
{
    // A mailer that takes one message at a time: the next record waits for the answer, not
    // only its message's end.
    QFETCH(bool, stop);
    makeTable(5);
    startRun(document());
    m_clock->advance(1);
    QVERIFY(m_transport->isHolding());
    // These start values differ from the expected ones, so the test fails if the callback never
    // runs. The results are gathered in the callback and checked outside it, because a failed
    // QCOMPARE inside a lambda would leave only the lambda.
    qsizetype jobsWhileOpen = -1;
    int markedWhileOpen = -1;
    State stateWhileOpen = State::Ended;
    State resumesTo = State::Ended;
    m_prompter->answer(stop ? lw::Prompter::Answer::Yes : lw::Prompter::Answer::No, [&] {
        m_transport->accept(); // the message on the wire ends while the question is open
        settle();
        m_clock->advance(5);
        settle();
        jobsWhileOpen = m_transport->jobs.size();
        markedWhileOpen = 0;
        for (const Row& row : rows())
            markedWhileOpen += row.isSent.toInt() == 1 ? 1 : 0;
        stateWhileOpen = m_engine->state();
        resumesTo = m_engine->resumeState();
    });
    m_engine->confirmCancelRun();
    // While the question is open the run is Held, and the state to return to is kept aside. The
    // accepted message is marked and counted all the same; only the start of p2 waits.
    QCOMPARE(stateWhileOpen, State::Held);
    QCOMPARE(resumesTo, State::Sending);
    QCOMPARE(jobsWhileOpen, 1);
    QCOMPARE(markedWhileOpen, 1);
    QCOMPARE(m_engine->processed(), 1);
    if (stop) {
        // One tick after the Yes the run has ended, and p2 was never started.
        m_clock->advance(1);
        QCOMPARE(m_engine->state(), State::Ended);
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
        QCOMPARE(sentTo(), QStringList{"p1@example.org"});
        return;
    }
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(sentTo(), (QStringList{"p1@example.org", "p2@example.org", "p3@example.org", "p4@example.org",
                                    "p5@example.org"}));
    const QList<Row> marked = rows();
    // The size is checked first, since the loop below would pass on an empty list.
    QCOMPARE(marked.size(), 5);
    for (const Row& row : marked)
        QCOMPARE(row.sendCount.toInt(), 1);
}

void TestSendingEngine::startWhileAMessageIsOnTheWireStartsNoSecondLoop()
{
    makeTable(4);
    startRun(document());
    m_clock->advance(1);
    QVERIFY(m_transport->isHolding());
    // Pausing and starting again must leave the one loop that is already waiting for this message.
    // A second loop would show as a second job before the accept, or as a repeated recipient at
    // the end.
    m_engine->pauseRun();
    m_engine->startRun(); // the pause is withdrawn before it took effect
    m_engine->startRun();
    settle();
    QCOMPARE(m_transport->jobs.size(), 1);
    m_transport->accept();
    settle();
    QCOMPARE(m_engine->state(), State::Sending);
    QCOMPARE(m_transport->jobs.size(), 2);
    runToEnd();
    QCOMPARE(sentTo().size(), 4);
    // removeDuplicates() returns how many entries it removed, so 0 means that all four recipients
    // differ.
    QCOMPARE(sentTo().removeDuplicates(), 0);
}

void TestSendingEngine::pauseAndStartDuringTheCountdownStartOneGroupOnly()
{
    makeTable(7);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(3);
    m_clock->advance(10);
    m_engine->pauseRun();
    m_engine->startRun();
    // Withdrawing the pause must not cut the countdown short: 10 of its 60 seconds have passed and
    // 50 are still to come.
    QCOMPARE(m_engine->state(), State::GroupPause);
    QVERIFY(!m_transport->isHolding());
    m_clock->advance(50);
    acceptMessages(3);
    QCOMPARE(m_engine->state(), State::GroupPause);
    // Three messages before the countdown and three after it. A second group started by the extra
    // call would take this past 6.
    QCOMPARE(m_transport->jobs.size(), 6);
}

void TestSendingEngine::stopWhilePausedByTheUserEndsAtStart()
{
    makeTable(7);
    startRun(document());
    m_clock->advance(1);
    m_engine->pauseRun();
    acceptMessages(1);
    QCOMPARE(m_engine->state(), State::UserPaused);
    m_prompter->answer(lw::Prompter::Answer::Yes);
    m_engine->confirmCancelRun();
    // The Yes is not acted on by ticks while the run is paused. startRun() then ends the run
    // instead of sending p2.
    m_clock->advance(5);
    QCOMPARE(m_engine->state(), State::UserPaused);
    m_engine->startRun();
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
    QCOMPARE(m_transport->jobs.size(), 1);
}

void TestSendingEngine::noConnectionGivesUpAfterTwentyFiveTicks()
{
    makeTable(3);
    startRun(document());
    m_probe->answer = lw::ConnectionProbe::Error;
    m_probe->setState(lw::ConnectionProbe::Connecting);
    // The last tick at which the engine still waits; the next one is the twenty-fifth and ends the
    // run.
    m_clock->advance(24);
    QCOMPARE(m_engine->state(), State::Waiting);
    QVERIFY(m_engine->isWaitCursor());
    // Tried again after 5, 10 and 15 ticks.
    QCOMPARE(m_probe->attempts.size(), 4);
    m_clock->advance(1);
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndNoConnection));
    QCOMPARE(m_prompter->askedTexts(),
             QStringList{"Computer is not connected, please check your connection\r\n"
                         "Connection failed to : smtp.example.org, port 2525"});
    QCOMPARE(m_prompter->asked().first().title, QString("Connection failed"));
    QCOMPARE(m_engine->statusList().lines(), QStringList{"Connection failed to : smtp.example.org, port 2525"});
    QVERIFY(m_transport->jobs.isEmpty());
    QVERIFY(!m_engine->isWaitCursor());
}

void TestSendingEngine::refusedConnectionIsNotAMissingNetwork()
{
    makeTable(3);
    startRun(document());
    m_probe->answer = lw::ConnectionProbe::Error;
    // This flag is what separates a server that refuses from a network that is not there. The end
    // reason is the same as in the test above; only the texts differ.
    m_probe->refused = true;
    m_probe->setState(lw::ConnectionProbe::Error);
    m_clock->advance(25);
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndNoConnection));
    QCOMPARE(m_prompter->askedTexts(),
             QStringList{"Connection failed\r\nThe server refused the connection\r\n"
                         "Connection failed to : smtp.example.org, port 2525"});
    QCOMPARE(m_engine->statusList().lines(), (QStringList{"Connection failed to : smtp.example.org, port 2525",
                                                         "The server refused the connection"}));
}

void TestSendingEngine::refusedSessionEndsTheRunWithItsError()
{
    makeTable(7);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(3);
    m_clock->advance(60);
    settle();
    // The second session is refused while p4 is its first message. p4 therefore counts as a job,
    // but it is not marked, and the position stays at 3.
    m_transport->refuseSession("535 5.7.8 Authentication credentials invalid");
    settle();
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndSessionFailed));
    QVERIFY(!m_prompter->askedTexts().contains("Mailing finished !!"));
    QCOMPARE(m_prompter->askedTexts(),
             QStringList{"Connection failed\r\n535 5.7.8 Authentication credentials invalid"});
    QCOMPARE(m_engine->statusList().lines(),
             (QStringList{"Connection failed to : smtp.example.org, port 2525",
                          "535 5.7.8 Authentication credentials invalid",
                          "Position in database kept in : " + lw::positionFilePath(kStart.date())}));
    QCOMPARE(m_transport->jobs.size(), 4); // nothing more was tried over a refused session
    QVERIFY(rows()[3].isSent.isNull());
    // The run did not finish, so closing it leaves the position file in place.
    m_engine->closeDown();
    QCOMPARE(TestEnvironment::readFile(lw::positionFilePath(kStart.date())),
             QByteArray("Current position in database is : 3\r\n"));
}

void TestSendingEngine::rejectedRecipientIsCountedAndTheRunGoesOn()
{
    makeTable(3);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(1);
    m_transport->reject("550 5.1.1 <p2@example.org>: Recipient address rejected");
    settle();
    acceptMessages(1);
    m_clock->advance(1);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    // The log is looked up under the real date, unlike the position file, which follows the date
    // of the manual clock.
    const QString log = lw::badMailLogPath(QDate::currentDate());
    QCOMPARE(m_prompter->askedTexts(),
             (QStringList{"Mailing finished !!", "Please checked log file :\r\n" + log}));
    const QStringList lines = m_engine->statusList().lines();
    // The pointer to the log stands ahead of the usual report lines, just as its box follows the
    // one that says the mailing is finished.
    QCOMPARE(lines.mid(0, 3), (QStringList{"Please checked log file :", log, " "}));
    QVERIFY(lines.contains("2 e-mails sent"));
    QVERIFY(lines.contains("1  e_mails isn't sent"));
    QCOMPARE(
        TestEnvironment::readFile(log),
        QByteArray("550 5.1.1 <p2@example.org>: Recipient address rejected / Line in database is : 2\r\n"));
}

void TestSendingEngine::groupSizeBelowOneCannotHangARun_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -4;
}

void TestSendingEngine::groupSizeBelowOneCannotHangARun()
{
    QFETCH(int, size);
    appSettings().m_mailsPerGroup = size;
    makeTable(7);
    startRun(document());
    // Ten ticks cannot cover a pause of one minute. A run that ends within them made no group
    // pause, and all seven messages went in one session.
    runToEnd(10);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(m_transport->sessions().size(), 1);
    QCOMPARE(m_transport->jobs.size(), 7);
}

void TestSendingEngine::totalPercentageCountsTheSameRecords()
{
    // Addresses that are Null are not counted by the count query, but the run reads them.
    appSettings().m_mailsPerGroup = 10;
    makeTable(2, {"INSERT INTO R VALUES ('Nul1', Null, 'X')", "INSERT INTO R VALUES ('Nul2', Null, 'X')"});
    startRun(document());
    m_clock->advance(1);
    // Two accepts are enough for four records, since those with a Null address pass without a
    // message.
    acceptMessages(2);
    // The count query finds 2 addresses but the run reads 4 records. Text and percentage are kept
    // at 2 / 2 and 100% instead of running on to 4 / 2.
    QCOMPARE(m_engine->total(), 2);
    QCOMPARE(m_engine->processed(), 4);
    QCOMPARE(m_engine->empty(), 0); // a Null address is no empty one: it is reported on its own
    QCOMPARE(m_engine->mailsTreatText(), QString("2 / 2 e-Mails processed"));
    QCOMPARE(m_engine->bar(SendingEngine::Bar::TotalMail).label, QString("100%"));
    m_clock->advance(1);
    QVERIFY(m_engine->statusList().lines().contains("0 empty address"));
    QVERIFY(m_engine->statusList().lines().contains("2 records without an address (Null)"));
}

void TestSendingEngine::nothingToReadEndsWithTheReason_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing database") << "database";
    QTest::newRow("missing field") << "field";
    QTest::newRow("condition without a form to run") << "condition";
    QTest::newRow("no address at all") << "null addresses";
}

void TestSendingEngine::nothingToReadEndsWithTheReason()
{
    QFETCH(QString, what);
    lw::SendingDocument doc = document();
    // A table whose only address is Null can still be read, so this case ends as a finished run
    // with nothing sent, not as an error.
    if (what == "null addresses") {
        QString error;
        QVERIFY2(RecipientsFixture::build(m_db,
                                          {"CREATE TABLE R (Name TEXT(50), Email TEXT(100), Town TEXT(50))",
                                           "INSERT INTO R VALUES ('A', Null, 'X')"},
                                          &error),
                 qPrintable(error));
    } else if (what != "database") {
        makeTable(3);
    }
    if (what == "field")
        doc.databaseField = "Mail";
    // Only the text is set and the form to run stays empty. The engine has to stop here; going on
    // without the condition would mail all three records instead of one.
    if (what == "condition")
        doc.conditionText = " WHERE [Town] = 'Town1'";
    startRun(doc);
    runToEnd(10);
    QCOMPARE(m_engine->state(), State::Ended);
    QVERIFY(m_transport->jobs.isEmpty());
    if (what == "null addresses") {
        // A count of 0 divides nothing.
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
        QCOMPARE(m_engine->bar(SendingEngine::Bar::TotalMail).label, QString("100%"));
        QVERIFY(m_engine->statusList().lines().contains("0 addresses present in the database"));
        return;
    }
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndDatabaseError));
    QCOMPARE(m_engine->statusList().colour(), qint32(lw::StatusList::Red));
    QVERIFY(!m_prompter->askedTexts().contains("Mailing finished !!"));
    QCOMPARE(m_prompter->asked().size(), 1);
    // The box explains the error: its title says what went wrong too.
    QCOMPARE(m_prompter->asked().first().title, QString("Recipients cannot be read"));
    QCOMPARE(lw::stoppedRunHeading(m_engine->endReason()), QString("Mailing stopped: the recipients cannot be read"));
}

void TestSendingEngine::testMessage()
{
    makeTable(3);
    lw::SendingDocument doc = document();
    doc.subject = "  Hello [Name]  ";
    // With true as second argument this is a test message: it goes to the given address and not to
    // the recipients in the table.
    startRun(doc, true, "tester@example.org");
    QVERIFY(!m_engine->bar(SendingEngine::Bar::GroupMail).visible);
    QVERIFY(!m_engine->bar(SendingEngine::Bar::TotalMail).visible);
    m_clock->advance(1);
    QCOMPARE(m_transport->jobs.size(), 1);
    QCOMPARE(m_transport->jobs.first().recipient, QString("tester@example.org"));
    // The test sends the document as written: no merge, no blanks removed.
    QVERIFY(m_transport->jobs.first().message.contains("Hello [Name]"));
    QVERIFY(m_transport->jobs.first().message.contains("Dear [Name] of [Town]"));
    m_transport->accept();
    settle();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(m_engine->statusList().lines(),
             (QStringList{"Mail successfully sent to : ", "tester@example.org"}));
    QCOMPARE(m_prompter->askedTexts(), QStringList{"Mailing finished !!"});
    // No status column, no position file.
    const auto db = lw::JetConnection::open(m_db);
    QVERIFY(db);
    // The three fields are Name, Email and Town as created. A mailing would have added its status
    // columns by now.
    QCOMPARE(db->fields("R").size(), 3);
    QVERIFY(!QFile::exists(lw::positionFilePath(kStart.date())));
}

void TestSendingEngine::testMessageFailure_data()
{
    // The same server text ends the run for different reasons, depending on what was refused: a
    // message gives kEndTestError, a whole session kEndSessionFailed.
    QTest::addColumn<bool>("session");
    QTest::addColumn<qint32>("reason");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("rejected") << false << qint32(lw::kEndTestError)
                              << QStringList{"Unknown error", "550 5.1.1 No such user"};
    QTest::newRow("login refused") << true << qint32(lw::kEndSessionFailed)
                                   << QStringList{"Connection failed to : smtp.example.org, port 2525",
                                                  "550 5.1.1 No such user"};
}

void TestSendingEngine::testMessageFailure()
{
    QFETCH(bool, session);
    QFETCH(qint32, reason);
    QFETCH(QStringList, lines);
    // No table is built, so there is no database at m_db. A test message gets as far as the wire
    // without one.
    startRun(document(), true, "tester@example.org");
    m_clock->advance(1);
    settle();
    if (session)
        m_transport->refuseSession("550 5.1.1 No such user");
    else
        m_transport->reject("550 5.1.1 No such user");
    settle();
    QCOMPARE(m_engine->endReason(), reason);
    QCOMPARE(m_engine->statusList().lines(), lines);
    QVERIFY(!m_prompter->askedTexts().contains("Mailing finished !!"));
    QVERIFY(m_engine->commands().close && m_engine->commands().saveReport);
}

void TestSendingEngine::zeroPauseStartsTheNextGroupAtTheNextTick()
{
    appSettings().m_minInterval = 0;
    makeTable(4);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(3);
    // A pause of 0 still goes through GroupPause. The next group starts on a tick, not directly
    // from the outcome of the third message.
    QCOMPARE(m_engine->state(), State::GroupPause);
    m_clock->advance(1);
    QCOMPARE(m_engine->state(), State::Sending);
    QVERIFY(m_transport->isHolding());
}

void TestSendingEngine::lockedDatabaseStopsTheRunBeforeAnotherMessage_data()
{
    QTest::addColumn<bool>("sentAhead");
    // No attachment: the next message is on the wire, its end held, while the record is marked.
    QTest::newRow("next message on the wire") << true;
    // A dynamic attachment to write for the next record: the next message waits for the mark.
    QTest::newRow("next message not started") << false;
}

void TestSendingEngine::lockedDatabaseStopsTheRunBeforeAnotherMessage()
{
    QFETCH(bool, sentAhead);
    makeTable(6);
    // One group of six keeps the group pause out of the way, so the next message can follow as
    // soon as the engine allows it.
    appSettings().m_mailsPerGroup = 6;
    lw::SendingDocument doc = document();
    // The first flag marks the attachment as dynamic: its content is merged for each recipient,
    // here at [Name]. That is what keeps the next message from being composed ahead.
    if (!sentAhead)
        doc.attachments = {{TestEnvironment::writeFile(m_env->root() + "/files/plan.txt", "Plan for [Name]"), true, false}};
    startRun(doc);
    // Collects the messages made final over both runs of this test. The transport's jobs also hold
    // those that were only started.
    QStringList final;
    m_transport->onCommit = [&](const lw::SmtpJob& job) { final << job.recipient; };
    m_clock->advance(1);
    acceptMessages(2);

    // Another program takes the file for writing and keeps it.
    {
        // The connection objects live in this block because QSqlDatabase::removeDatabase() needs
        // them gone before the name is released.
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
        locker.setDatabaseName(m_db);
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        // BEGIN IMMEDIATE takes SQLite's write lock at once. Others can still read, so rows()
        // works below, but the mark of P3 cannot be written.
        QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));

        QVERIFY(m_transport->isHolding());
        m_transport->accept(); // p3 is accepted, and cannot be marked
        QElapsedTimer clock;
        clock.start();
        qint64 longestStill = 0;
        // Real time counts here, not the manual clock. The loop gives the engine up to 15 seconds
        // to stop waiting for the lock and keeps the longest single round of event handling; a
        // write that blocked the thread would show as one long round.
        while (m_engine->state() != State::Ended && clock.elapsed() < 15000) {
            QElapsedTimer still;
            still.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            longestStill = qMax(longestStill, still.elapsed());
            QTest::qWait(5);
        }
        QCOMPARE(m_engine->state(), State::Ended);
        // The window went on answering while the file was awaited.
        QVERIFY2(longestStill < 1000, qPrintable(QString::number(longestStill)));
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndStatusNotRecorded));
        // Nothing became final after the message whose status is missing.
        QCOMPARE(final, (QStringList{"p1@example.org", "p2@example.org", "p3@example.org"}));
        // Without an attachment p4 is already on the wire, and its end is dropped, so it never
        // becomes final. With the dynamic attachment p4 was not started at all.
        QCOMPARE(sentTo().size(), sentAhead ? 4 : 3);
        QCOMPARE(m_transport->droppedEnds, sentAhead ? 1 : 0);
        QVERIFY(rows()[2].isSent.isNull());

        // The report names the recipient and never says Success.
        const QStringList lines = m_engine->statusList().lines();
        QVERIFY2(lines.value(0).startsWith("The message to p3@example.org (line 3 in database) was sent, but its "
                                           "status cannot be recorded : "),
                 qPrintable(lines.join('|')));
        // p3 counts as sent, since the server has accepted it; only its mark is missing.
        QVERIFY(lines.contains("3 e-mails sent"));
        QCOMPARE(m_engine->statusList().colour(), qint32(lw::StatusList::Red));
        QCOMPARE(m_prompter->asked().size(), 1);
        QVERIFY(m_prompter->asked().first().text.contains("p3@example.org"));
        QVERIFY(!m_prompter->askedTexts().contains("Mailing finished !!"));
        QVERIFY(m_prompter->asked().first().title != "Success");
        QVERIFY(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()))
                    .startsWith("Cannot updating database. "));

        lock.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase("locker");

    // The file is free again: the mark is written while the window is open.
    QTRY_COMPARE_WITH_TIMEOUT(rows()[2].isSent.toInt(), 1, 5000);
    // The ended engine still wrote the mark once the lock was gone. Without it P3 would look
    // unsent and the mailing of the rest would reach it a second time.
    QVERIFY(m_engine->statusList().lines().contains("The status of p3@example.org is now recorded."));
    m_engine->closeDown();
    QVERIFY(QFile::exists(lw::positionFilePath(kStart.date())));

    // The rest: nobody twice, nobody left out.
    lw::SendingDocument rest = doc;
    const auto stored = lw::condition::toStoredCondition(
        {lw::ConditionRow::comparison("TavIsSent", lw::jet::kBoolean, 0, "False")});
    QVERIFY(stored);
    rest.condition = lw::condition::sqlFromStoredCondition(*stored);
    rest.conditionText = rest.condition.text;
    startRun(rest);
    // startRun() made a new transport, so the callback has to be set again. It adds to the same
    // list, which then covers both runs.
    m_transport->onCommit = [&](const lw::SmtpJob& job) { final << job.recipient; };
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    // p4 comes once although it may have been started in the first run, because that start was
    // never made final.
    QCOMPARE(final, (QStringList{"p1@example.org", "p2@example.org", "p3@example.org", "p4@example.org",
                                 "p5@example.org", "p6@example.org"}));
}

void TestSendingEngine::mergedAttachmentOutsideTheMailingIsRefused_data()
{
    // kind picks the file that the second record names; reason is the part of the log line that
    // tells why it was refused.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("key of the stored passwords") << "key" << "lies in the program's settings folder";
    QTest::newRow("settings file") << "settings" << "lies in the program's settings folder";
    QTest::newRow("Config.zk") << "config" << "lies in the program folder";
    // The link itself lies in the folder of the mailing's files. The expected reason shows that
    // the place of its target decides, not the place of the link.
    QTest::newRow("link to the key") << "link" << "lies in the program's settings folder";
    QTest::newRow("dots to Config.zk") << "dots" << "lies in the program folder";
    QTest::newRow("folder") << "folder" << "is a folder, not a file";
    // Opening a FIFO for reading normally blocks until something writes to it, and /dev/zero never
    // comes to an end. These have to be refused before an attempt to read them, or the run would
    // hang.
    QTest::newRow("FIFO") << "fifo" << "is not a regular file";
    QTest::newRow("/proc/self/environ") << "proc" << "lies in the system folder /proc";
    QTest::newRow("/dev/zero") << "dev" << "lies in the system folder /dev";
    QTest::newRow("/sys") << "sys" << "lies in the system folder /sys";
    QTest::newRow("missing") << "missing" << "Attachment not found";
}

void TestSendingEngine::mergedAttachmentOutsideTheMailingIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString files = m_env->root() + "/files";
    const QString fine = TestEnvironment::writeFile(files + "/contract.pdf", "%PDF-1.4 contract");
    const QString key = TestEnvironment::writeFile(lw::secret::keyFilePath(), QByteArray(32, 'k'));
    const QString config = TestEnvironment::writeFile(lw::programFile("Config.zk"), "SQLite format 3");
    QString path;
    if (kind == "key") {
        path = key;
    } else if (kind == "settings") {
        path = TestEnvironment::writeFile(m_env->settingsFile(), "[Settings]\n");
    } else if (kind == "config") {
        path = config;
    } else if (kind == "link") {
        path = files + "/innocent.pdf";
        QVERIFY(QFile::link(key, path));
    } else if (kind == "dots") {
        // relativeFilePath() leads from the files folder up and across to Config.zk. The text of
        // the path begins in the files folder while the file lies elsewhere.
        path = files + '/' + QDir(files).relativeFilePath(config);
        QVERIFY(path.contains("/../"));
    } else if (kind == "folder") {
        path = files;
    } else if (kind == "fifo") {
        path = files + "/pipe.pdf";
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "proc") {
        path = "/proc/self/environ";
    } else if (kind == "dev") {
        path = "/dev/zero";
    } else if (kind == "sys") {
        path = "/sys/kernel";
        if (!QFileInfo::exists(path))
            QSKIP("no /sys here");
    } else {
        path = files + "/gone.pdf";
    }
    // Apart from the missing case the file has to exist, or the refusal would prove only that
    // nothing was found.
    QVERIFY(kind == "missing" || QFileInfo::exists(path));

    // The refused record stands between two good ones, so the test also shows that the run gets
    // past it and goes on to P3.
    makeTable(0, {"ALTER TABLE R ADD COLUMN Contract TEXT(255)",
                  QString("INSERT INTO R VALUES ('P1', 'p1@example.org', 'T1', '%1')").arg(fine),
                  QString("INSERT INTO R VALUES ('P2', 'p2@example.org', 'T2', '%1')").arg(path),
                  QString("INSERT INTO R VALUES ('P3', 'p3@example.org', 'T3', '%1')").arg(fine)});
    lw::SendingDocument doc = document();
    // The path is taken from the Contract field of each record, as the last flag asks, so one
    // mailing can name a different file for every recipient.
    doc.attachments = {{"[Contract]", false, true}};
    startRun(doc);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    // Nothing went to the recipient whose record names the file, and nothing of it went out.
    QCOMPARE(sentTo(), (QStringList{"p1@example.org", "p3@example.org"}));
    QCOMPARE(m_engine->bad(), 1);
    QVERIFY(rows()[1].isSent.isNull());
    const QString log = QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())));
    // The log has to name the path as the record gives it, not what it leads to: in the link case
    // that is innocent.pdf, so the record can be found and corrected.
    QVERIFY2(log.startsWith("p2@example.org ") && log.contains(reason) && log.contains(path) &&
                 log.endsWith(" / Line in database is : 2\r\n"),
             qPrintable(log));
}

void TestSendingEngine::refusedMessageIsLoggedWithItsReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line"); // "<files>" stands for the folder of the test's files
    // The line for a bad address is the only one without the row number. The others begin with the
    // recipient and end with the line in the database.
    QTest::newRow("address without @")
        << "address" << "Empty or incorrect address : p2.example.org";
    QTest::newRow("attachment missing")
        << "missing" << "p2@example.org Attachment not found : <files>/gone.pdf / Line in database is : 2";
    QTest::newRow("attachment is a folder")
        << "folder" << "p2@example.org The attachment is a folder, not a file : <files> / Line in database is : 2";
    QTest::newRow("attachment cannot be read")
        << "unreadable" << "p2@example.org The attachment cannot be read : <files>/locked.pdf / Line in database is : 2";
    QTest::newRow("merged sender")
        << "sender" << "p2@example.org Empty or incorrect sender address : bad<sender@example.org / Line in database is : 2";
}

void TestSendingEngine::refusedMessageIsLoggedWithItsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    const QString files = m_env->root() + "/files";
    const QString fine = TestEnvironment::writeFile(files + "/contract.pdf", "%PDF-1.4");
    const QString locked = TestEnvironment::writeFile(files + "/locked.pdf", "%PDF-1.4");
    // Without the read permission an ordinary user cannot open the file. Root still can, which is
    // why the unreadable case is skipped below when the file opens.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    if (kind == "unreadable" && QFile(locked).open(QIODevice::ReadOnly))
        QSKIP("files can be read whatever their permissions (run as root)");
    // The address and sender cases keep a good attachment, so P2 has just one thing wrong in each
    // case and the logged reason is not in doubt.
    const QString field = kind == "missing" ? files + "/gone.pdf"
                          : kind == "folder" ? files
                          : kind == "unreadable" ? locked
                                                 : fine;
    makeTable(0, {"ALTER TABLE R ADD COLUMN Contract TEXT(255)", "ALTER TABLE R ADD COLUMN Sender TEXT(100)",
                  QString("INSERT INTO R VALUES ('P1', 'p1@example.org', 'T1', '%1', 'team@example.org')").arg(fine),
                  QString("INSERT INTO R VALUES ('P2', '%1', 'T2', '%2', '%3')")
                      .arg(kind == "address" ? "p2.example.org" : "p2@example.org", field,
                           kind == "sender" ? "bad<sender@example.org" : "team@example.org")});
    lw::SendingDocument doc = document();
    // The sender is merged from each record as well, so P2 can have a bad one while P1 keeps a
    // good one.
    doc.fromMail = "[Sender]";
    doc.attachments = {{"[Contract]", false, true}};
    startRun(doc);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(sentTo(), QStringList{"p1@example.org"});
    line.replace("<files>", files);
    // The whole log is compared, so an extra line, for example one for P1, would fail the test.
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()))),
             line + "\r\n");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestSendingEngine::unwritableBadMailLogIsReported()
{
    // The disk is full where the log is written.
    const QString log = lw::badMailLogPath(QDate::currentDate());
    QVERIFY(lw::ensureProgramFolder());
    // "nobody" has no @, so P2 is refused without reaching the transport and gives the one entry
    // that the log should take.
    makeTable(3, {"UPDATE R SET Email = 'nobody' WHERE Name = 'P2'"});
    FullDisk disk(log);
    startRun(document());
    runToEnd();
    // A log that cannot be written does not stop the mailing. P2 still counts as bad, and the
    // reason for the failed write is added to the second box and to the report.
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(m_engine->bad(), 1);
    const QString warning = "Cannot write the bad-mail log : " + FullDisk::reason();
    QCOMPARE(m_prompter->askedTexts(),
             (QStringList{"Mailing finished !!", "Please checked log file :\r\n" + log + "\r\n" + warning}));
    const QStringList lines = m_engine->statusList().lines();
    QCOMPARE(lines.mid(0, 4), (QStringList{"Please checked log file :", log, warning, " "}));
    QCOMPARE(lines.count(warning), 1);
}


void TestSendingEngine::staticAttachmentChangedDuringTheRunGoesOutChanged()
{
    // A file attached to every message is read once while it stays the same file; each way of
    // changing it shows in the messages composed after the change. The next message is
    // composed while one is on the wire, so a change shows from the second message after it.
    const QList<QByteArray> editions = {"leaflet, edition A", "leaflet, edition B",
                                        "leaflet, the second edition", "leaflet, the third edition"};
    // Messages 1 and 2 are composed before the first change, 3 and 4 after it, 5 and 6 after the
    // second change, 7 and 8 after the third. That gives the pairs expected at the end.
    makeTable(8);
    appSettings().m_mailsPerGroup = 8;
    const QString path = TestEnvironment::writeFile(m_env->root() + "/files/leaflet.pdf", editions[0]);
    lw::SendingDocument doc = document();
    doc.attachments = {{path, false, false}};
    // A file changed within the last second is read for every message: it could change again
    // within one tick of the file system's clock without its times showing it.
    QTest::qWait(1100);
    startRun(doc);
    m_clock->advance(1);
    // Now message 1 is on the wire and message 2 is already composed, both with edition A.
    settle();

    // The same size and the same time of modification, as a copy that keeps times leaves it.
    const timespec first = modificationTime(path);
    // Editions A and B are both 18 bytes long and the old time is put back afterwards, so size and
    // modification time alone cannot show this change.
    TestEnvironment::writeFile(path, editions[1]);
    setModificationTime(path, first);
    // Accepting message 1 puts message 2 on the wire and has message 3 composed, the first one
    // with edition B.
    acceptMessages(1);
    // The wait makes edition B older than a second, so message 4 is composed from a file that
    // counts as unchanged again.
    QTest::qWait(1100);
    acceptMessages(1);

    // Another size.
    TestEnvironment::writeFile(path, editions[2]);
    // Message 4 goes on the wire, still with edition B, and message 5 is composed with the second
    // edition.
    acceptMessages(1);
    QTest::qWait(1100);
    acceptMessages(1);

    // Another file of the same size and time put in its place.
    const timespec second = modificationTime(path);
    TestEnvironment::writeFile(path + ".new", editions[3]);
    setModificationTime(path + ".new", second);
    // rename() puts the new file in place in one step, so the path never goes missing, and the
    // name now leads to another inode.
    QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
    runToEnd();

    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QList<int> sent;
    for (const lw::SmtpJob& job : m_transport->jobs)
        sent << attachedContent(job, editions);
    QCOMPARE(sent, (QList<int>{0, 0, 1, 1, 2, 2, 3, 3}));
}

void TestSendingEngine::eachRecipientGetsItsOwnMergedAttachment()
{
    // Each message is composed while the one before is on the wire: each still carries the file
    // its own record names, and a record whose file is missing still goes nowhere.
    const QString files = m_env->root() + "/files";
    QStringList statements{"ALTER TABLE R ADD COLUMN Statement TEXT(255)"};
    QList<QByteArray> contents;
    for (int i = 1; i <= 5; ++i) {
        contents << QStringLiteral("statement of P%1").arg(i).toUtf8();
        const QString file = files + QStringLiteral("/statement-%1.pdf").arg(i);
        // The third file is never written, so the record of P3 names one that does not exist.
        if (i != 3)
            TestEnvironment::writeFile(file, contents.last());
        // The first argument fills every %1 with the row number, the second puts the file's path
        // in place of %2.
        statements << QStringLiteral("INSERT INTO R VALUES ('P%1', 'p%1@example.org', 'T%1', '%2')").arg(i).arg(file);
    }
    makeTable(0, statements);
    appSettings().m_mailsPerGroup = 5;
    lw::SendingDocument doc = document();
    doc.attachments = {{"[Statement]", false, true}};
    startRun(doc);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(sentTo(), (QStringList{"p1@example.org", "p2@example.org", "p4@example.org", "p5@example.org"}));
    QList<int> sent;
    for (const lw::SmtpJob& job : m_transport->jobs)
        sent << attachedContent(job, contents);
    // The indexes count from 0, so the missing 2 is the statement of P3. A file taken from a
    // neighbouring record while composing ahead would show as an index out of place.
    QCOMPARE(sent, (QList<int>{0, 1, 3, 4}));
    QCOMPARE(m_engine->bad(), 1);
    QVERIFY(rows()[2].isSent.isNull());
    // P4 follows the record that failed; its mark has to land in its own row and not in that of
    // P3.
    QCOMPARE(rows()[3].isSent.toInt(), 1);
}

void TestSendingEngine::unwritableStatusIsSaidBeforeTheFirstMessage_data()
{
    // protection says what keeps the status from being written, withColumns whether the three
    // status columns are there before the run.
    QTest::addColumn<QString>("protection");
    QTest::addColumn<bool>("withColumns");
    QTest::newRow("read-only file") << "file" << true;
    QTest::newRow("read-only file without the status columns") << "file" << false;
    QTest::newRow("immutable file") << "immutable" << true;
    // SQLite creates its journal beside the database, so a folder without write permission
    // prevents updates even when the file itself may be written.
    QTest::newRow("read-only folder for its journal") << "folder" << true;
    // A saved query has no status to write: it is mailed, each record logged as not updated.
    QTest::newRow("saved query") << "view" << true;
}

void TestSendingEngine::unwritableStatusIsSaidBeforeTheFirstMessage()
{
    QFETCH(QString, protection);
    QFETCH(bool, withColumns);
    const QString folder = m_env->root() + "/locked";
    QVERIFY(QDir().mkpath(folder));
    // Set before makeTable() and document() are called, since both take the path from m_db.
    m_db = folder + "/people.db";
    QStringList extra;
    // With the columns in place the run fails when it tries to write a status. Without them it
    // already fails when adding them, with a text of its own.
    if (withColumns)
        extra << "ALTER TABLE R ADD COLUMN TavIsSent YESNO" << "ALTER TABLE R ADD COLUMN TavDateSent DATE"
              << "ALTER TABLE R ADD COLUMN TavSendCount INTEGER DEFAULT 0";
    if (protection == "view")
        extra << "CREATE VIEW V AS SELECT * FROM R";
    makeTable(3, extra);
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The guard runs on every way out, including a failed check or a skip. asUser is declared
    // later and is therefore destroyed first, so chattr -i, which needs root, runs after it has
    // gone.
    const auto undo = qScopeGuard([&] {
        if (protection == "immutable")
            QProcess::execute("chattr", {"-i", m_db});
        QFile::setPermissions(folder, writable);
        QFile::setPermissions(m_db, writable);
    });
    if (protection == "immutable" && QProcess::execute("chattr", {"+i", m_db}) != 0)
        QSKIP("no immutable files here (chattr +i needs root and a file system that has them)");
    if (protection == "file")
        QVERIFY(QFile::setPermissions(m_db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (protection == "folder")
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Root passes over the permission bits, so the protections set above take effect only under
    // the rights of an ordinary user. The check makes sure that this is the case.
    const PermissionsAsUser asUser;
    QVERIFY(asUser.isActive());

    lw::SendingDocument doc = document();
    if (protection == "view")
        doc.databaseTable = "V";
    startRun(doc);
    runToEnd();
    QCOMPARE(m_engine->state(), State::Ended);
    // With a view the missing status does not stop the run: all three messages go out, and each
    // leaves its own line in the log.
    if (protection == "view") {
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
        QCOMPARE(sentTo().size(), 3);
        const QString log = QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())));
        QCOMPARE(log.count("Cannot updating database. "), 3);
        return;
    }
    // Said before anything went out, the file named, and nothing sent.
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndStatusNotRecorded));
    QVERIFY(m_transport->jobs.isEmpty());
    QCOMPARE(m_prompter->asked().size(), 1);
    const QString said = m_prompter->asked().first().text;
    QVERIFY2(said.startsWith("The status of the recipients cannot be recorded in the table \"R\" of \"" + m_db +
                             "\" : ") &&
                 said.contains("Nothing has been sent."),
             qPrintable(said));
    // To be read as "if the columns are there, then": the database's own readonly message must be
    // passed on. The next line covers the opposite case, where the text names the columns that
    // cannot be added.
    QVERIFY(!withColumns || said.contains("readonly"));
    QVERIFY(withColumns || said.contains("The status columns TavIsSent, TavDateSent and TavSendCount cannot be added"));
    QCOMPARE(m_prompter->asked().first().title, QString("Status cannot be recorded"));
    // The report opens with the first line of the box, so the reason can still be read once the
    // box is closed.
    QCOMPARE(m_engine->statusList().lines().value(0), said.split("\r\n").value(0));
    QCOMPARE(m_engine->sent(), 0);
    QCOMPARE(m_engine->processed(), 0);
    m_engine->closeDown();
    // No record was processed, so although the run was stopped there is no position worth keeping.
    QVERIFY(!QFile::exists(lw::positionFilePath(kStart.date())));
}

void TestSendingEngine::cancelledRunKeepsItsPositionFromTheNextRuns()
{
    makeTable(7);
    // Stopped in the pause after the first group: its report names the file of its position.
    auto stoppedRun = [this](QString* path) {
        // The path goes back through a pointer because QCOMPARE and QVERIFY2 contain a plain
        // return, which rules out a lambda that returns a value.
        startRun(document());
        m_clock->advance(1);
        acceptMessages(3);
        m_clock->advance(5);
        m_prompter->answer(lw::Prompter::Answer::Yes);
        m_engine->confirmCancelRun();
        m_clock->advance(1);
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
        *path = m_engine->positionFile();
        QVERIFY2(m_engine->statusList().lines().contains("Position in database kept in : " + *path),
                 qPrintable(m_engine->statusList().lines().join('|')));
        m_engine->closeDown();
        QCOMPARE(TestEnvironment::readFile(*path), QByteArray("Current position in database is : 3\r\n"));
    };
    QString first;
    stoppedRun(&first);
    // A failed check inside stoppedRun() leaves only the lambda, so the test has to stop here by
    // itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first, lw::positionFilePath(kStart.date()));

    // The same day, a run to the end under a name of its own, gone when its window closes.
    startRun(document());
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    const QString finished = m_engine->positionFile();
    // The usual name for the day is held by the stopped run. Taking it again would overwrite
    // position 3 and then delete the file on closing.
    QVERIFY(finished != first);
    QCOMPARE(TestEnvironment::readFile(finished), QByteArray("Current position in database is : 7\r\n"));
    QVERIFY(!m_engine->statusList().lines().join('|').contains("Position in database kept in"));
    m_engine->closeDown();
    QVERIFY(!QFile::exists(finished));
    QCOMPARE(TestEnvironment::readFile(first), QByteArray("Current position in database is : 3\r\n"));

    // Another stopped run keeps its own, and the first is still there.
    QString third;
    stoppedRun(&third);
    // The name of the finished run is free again, so the third may use it or not; it only has to
    // leave the first file alone.
    QVERIFY(third != first);
    QCOMPARE(TestEnvironment::readFile(first), QByteArray("Current position in database is : 3\r\n"));
}

void TestSendingEngine::refusalIsLoggedWithItsRecipientAndRow_data()
{
    // reply is what the server says to p2, line what the log has to hold ahead of the row number.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("line");
    QTest::newRow("reply naming the address") << "550 5.1.1 <p2@example.org>: Recipient address rejected"
                                              << "550 5.1.1 <p2@example.org>: Recipient address rejected";
    // The address is put in front only when the reply does not contain it, so the line above is
    // logged unchanged and this one gets the prefix.
    QTest::newRow("reply without the address") << "550 5.1.1 User unknown"
                                               << "p2@example.org 550 5.1.1 User unknown";
    // An empty reply is replaced by the word "Failed", so the line still says more than the
    // address.
    QTest::newRow("no reply at all") << "" << "p2@example.org Failed";
}

void TestSendingEngine::refusalIsLoggedWithItsRecipientAndRow()
{
    QFETCH(QString, reply);
    QFETCH(QString, line);
    makeTable(3);
    startRun(document());
    m_clock->advance(1);
    acceptMessages(1);
    m_transport->reject(reply);
    settle();
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(m_engine->bad(), 1);
    // One refusal gives exactly one line, and its number 2 is the record's place in the run, here
    // the same as in the table.
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()))),
             line + " / Line in database is : 2\r\n");
}

QTEST_GUILESS_MAIN(TestSendingEngine)
#include "test_SendingEngine.moc"
