#include "sending/SendingEngine.h"

#include "AheadMailTransport.h"
#include "HeldMailTransport.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

// What the run does around its Stop question: nothing begins at the server after Yes, whatever
// waits behind the message on the wire or for a status write, and a run that ends while the
// question is open shows its boxes after it, never inside it.

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;
using Answer = lw::Prompter::Answer;

namespace {

const QDateTime kStart(QDate(2024, 12, 14), QTime(10, 0, 0));
const QString kQuestion = QStringLiteral("Do you really want to cancel the email despatch ?");

void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestStopQuestion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void yesDropsWhatWaitsBeforeTheMailerWakes_data();
    void yesDropsWhatWaitsBeforeTheMailerWakes();
    void yesWhileAStatusWriteWaitsIsFinal();
    void runThatEndsDuringTheQuestionShowsItsBoxesAfterIt_data();
    void runThatEndsDuringTheQuestionShowsItsBoxesAfterIt();

private:
    void makeTable(int count);
    template <typename Transport> Transport* startRun();
    // The names marked sent, in order.
    QStringList marked() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SendingEngine> m_engine;
    QString m_db;
};

void TestStopQuestion::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestStopQuestion::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(kStart);
    mailingrun::useQuickSettings(true);
    m_db = m_env->root() + "/people.db";
}

void TestStopQuestion::cleanup()
{
    m_engine.reset();
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

void TestStopQuestion::makeTable(int count)
{
    QStringList statements{"CREATE TABLE R (Name TEXT, Email TEXT)"};
    for (int i = 1; i <= count; ++i)
        statements << QStringLiteral("INSERT INTO R VALUES ('p%1', 'p%1@example.org')").arg(i);
    QString error;
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
}

template <typename Transport> Transport* TestStopQuestion::startRun()
{
    auto transport = std::make_unique<Transport>();
    Transport* raw = transport.get();
    m_engine =
        std::make_unique<SendingEngine>(mailingrun::document(m_db, "R"), false, QString(), *m_clock,
                                        std::make_unique<ScriptedConnectionProbe>(), std::move(transport));
    m_engine->load();
    m_clock->advance(1);
    settle();
    return raw;
}

QStringList TestStopQuestion::marked() const
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "watch");
        db.setDatabaseName(m_db);
        if (db.open()) {
            QSqlQuery q("SELECT Name FROM R WHERE TavIsSent = 1 ORDER BY Name", db);
            while (q.next())
                names << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("watch");
    return names;
}

void TestStopQuestion::yesDropsWhatWaitsBeforeTheMailerWakes_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Yes") << Answer::Yes;
    QTest::newRow("No") << Answer::No;
}

void TestStopQuestion::yesDropsWhatWaitsBeforeTheMailerWakes()
{
    // The messages behind the one on the wire wait at the mailer, their ends held back. The one
    // on the wire ends while the question is open: the next waits for the answer. Yes must drop
    // it before the mailer is woken, or its mail transaction begins after the user said Yes.
    QFETCH(Answer, answer);
    makeTable(5);
    AheadMailTransport* transport = startRun<AheadMailTransport>();
    QCOMPARE(transport->log, (QStringList{"begin:p1@example.org", "commit:p1@example.org"}));
    QCOMPARE(transport->jobs.size(), 3); // two handed over behind it

    qsizetype seenWhileOpen = -1;
    m_prompter->answer(answer, [&] {
        transport->accept();
        settle();
        m_clock->advance(3);
        settle();
        seenWhileOpen = transport->log.size();
    });
    m_engine->confirmCancelRun();
    QCOMPARE(m_prompter->askedTexts().value(0).trimmed(), kQuestion);
    // Nothing began while the question was open.
    QCOMPARE(seenWhileOpen, 2);
    QCOMPARE(marked(), QStringList{"p1"});
    settle();
    if (answer == Answer::Yes) {
        QCOMPARE(transport->log, (QStringList{"begin:p1@example.org", "commit:p1@example.org"}));
        QCOMPARE(m_engine->state(), State::Ended);
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
        QCOMPARE(m_engine->sent(), 1);
        return;
    }
    for (int i = 0; i < 200 && m_engine->state() != State::Ended; ++i) {
        if (transport->isOnWire())
            transport->accept();
        settle();
        m_clock->advance(1);
    }
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QStringList expected;
    for (int i = 1; i <= 5; ++i)
        expected << QString("begin:p%1@example.org").arg(i) << QString("commit:p%1@example.org").arg(i);
    QCOMPARE(transport->log, expected);
    QCOMPARE(marked(), (QStringList{"p1", "p2", "p3", "p4", "p5"}));
}

void TestStopQuestion::yesWhileAStatusWriteWaitsIsFinal()
{
    // The first message is accepted while another program holds the file: its status write is
    // tried again and again, and the next message waits at the server for its end meanwhile.
    // Once the user says Yes, that end must never go, even when the write then succeeds.
    makeTable(3);
    HeldMailTransport* transport = startRun<HeldMailTransport>();
    // The first message became final as it went; what becomes final from here on is logged.
    QStringList committed;
    transport->onCommit = [&](const lw::SmtpJob& job) { committed << job.recipient; };
    QVERIFY(transport->isHolding());

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(m_db.toUtf8().constData(), &other), SQLITE_OK);
    const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
    QCOMPARE(
        sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE R SET Name = Name WHERE 0", nullptr, nullptr, nullptr),
        SQLITE_OK);
    transport->accept();
    QTRY_VERIFY(transport->isHolding()); // the next message, its end held back
    QCOMPARE(transport->jobs.size(), 2);

    m_prompter->answer(Answer::Yes);
    m_engine->confirmCancelRun();
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    QTRY_COMPARE(m_engine->state(), State::Ended);
    settle();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
    QCOMPARE(committed, QStringList());
    QCOMPARE(marked(), QStringList{"p1"});
    QCOMPARE(transport->droppedEnds, 1);
}

void TestStopQuestion::runThatEndsDuringTheQuestionShowsItsBoxesAfterIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<State>("stateWhileOpen");
    QTest::addColumn<qint32>("reason");
    QTest::addColumn<QString>("box");
    for (Answer answer : {Answer::No, Answer::Yes}) {
        const char* said = answer == Answer::Yes ? "Yes" : "No";
        QTest::addRow("the server refuses the session, %s", said)
            << "refused" << answer << State::Ended << qint32(lw::kEndSessionFailed) << "535 5.7.8 refused";
        // The records are done and the next tick would end the run: it waits for the answer.
        QTest::addRow("the records are done, %s", said)
            << "finishing" << answer << State::Held << qint32(lw::kEndFinished) << lw::text::loadText(196);
    }
}

void TestStopQuestion::runThatEndsDuringTheQuestionShowsItsBoxesAfterIt()
{
    QFETCH(QString, how);
    QFETCH(Answer, answer);
    QFETCH(State, stateWhileOpen);
    QFETCH(qint32, reason);
    QFETCH(QString, box);
    makeTable(how == "finishing" ? 1 : 3);
    HeldMailTransport* transport = startRun<HeldMailTransport>();
    QVERIFY(transport->isHolding());
    if (how == "finishing") {
        transport->accept();
        settle();
        QCOMPARE(m_engine->state(), State::Finishing);
    }
    int boxesWhileOpen = -1;
    State seen = State::Waiting;
    m_prompter->answer(answer, [&] {
        if (how == "refused")
            transport->refuseSession("535 5.7.8 refused");
        settle();
        m_clock->advance(3);
        settle();
        boxesWhileOpen = int(m_prompter->asked().size());
        seen = m_engine->state();
    });
    m_engine->confirmCancelRun();
    QCOMPARE(boxesWhileOpen, 1); // the question alone
    QCOMPARE(seen, stateWhileOpen);
    for (int i = 0; i < 5 && m_engine->state() != State::Ended; ++i) {
        m_clock->advance(1);
        settle();
    }
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), reason);
    const QStringList asked = m_prompter->askedTexts();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.first().trimmed(), kQuestion);
    QVERIFY2(asked.last().contains(box), qPrintable(asked.last()));
}

QTEST_GUILESS_MAIN(TestStopQuestion)
#include "test_StopQuestion.moc"
