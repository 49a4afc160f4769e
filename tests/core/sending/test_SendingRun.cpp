/*
 * Runs the sending engine against an SMTP server on this machine and checks what arrived, what the
 * database records and what the user is told. Time has two sources: the engine's clock moves when
 * a test advances it, while sockets need real waiting, and runToEnd switches between the two. For
 * each test init builds a fresh environment, settings and database, startRun creates and loads the
 * engine, and cleanup takes them down again. The last checks also drive the mailer and the
 * connection probe without an engine.
 */
#include "sending/SendingEngine.h"

#include "ManualClock.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "StopQuestionWatch.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "database/JetConnection.h"
#include "sending/BadMailLog.h"
#include "sending/PositionFile.h"
#include "sending/SendOneMail.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "recipients/ConditionForms.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

// The start of the manual clock. The send dates in the table and the name of the position file
// follow it, whereas the bad-mail log is looked up under the real current date.
const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 30, 0));

// Recipients in the order the table returns them, with the address as stored.
struct Recipient
{
    QString name;
    QString email; // "NULL" stores Null
    QString town;
};

// Six of the ten can be mailed. Cleo (Null), Bad, Dan (empty) and Gus are turned down, and Finn's
// address must lose its blanks first. The quotes and accents in names and towns go through the
// SQL, the headers and the body.
const QList<Recipient> kRecipients{
    {"Zo\u00eb O'Brien", "zoe@example.org", "Saint-\u00c9tienne"},
    {"Jos\u00e9 \"Pepe\" N\u00fa\u00f1ez", "jose@example.org", "A Coru\u00f1a"},
    {"Cleo", "NULL", "Oslo"},
    {"Ann", "ann@example.org", "Bergen"},
    {"Bad", "not-an-address", "Oslo"},
    {"Dan", "", "Oslo"},
    {"Eve", "eve@example.org", "Troms\u00f8"},
    {"Finn", "  finn@example.org  ", "Bod\u00f8"},
    {"Gus", "g@h.i", "Oslo"},
    {"H\u00e9l\u00e8ne", "helene@example.org", "Li\u00e8ge"},
};

// Gives an SQL literal. The word NULL stays unquoted so that the column becomes Null, and an
// apostrophe is doubled: O'Brien is written as 'O''Brien'.
QString literal(const QString& value)
{
    if (value == QLatin1String("NULL"))
        return value;
    // replace() changes the string it is called on, so it needs a copy of the const argument.
    QString quoted = value;
    return '\'' + quoted.replace('\'', "''") + '\'';
}

} // namespace

// Qt Test calls init and cleanup around each row of a table test as well, so no row sees the
// database, settings or prompts of the one before.
class TestSendingRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyValidRecipientGetsOneMessageOfItsOwn();
    void rejectedRecipientDoesNotEndTheRun();
    void serverThatRefusesTheSessionEndsTheRun();
    void pauseOrStopWithTheNextMessageWaitingSendsNobodyTwice_data();
    void pauseOrStopWithTheNextMessageWaitingSendsNobodyTwice();
    void stopQuestionHoldsTheRun_data();
    void stopQuestionHoldsTheRun();
    void loginIsNeverSentWithoutTls();
    void refusedLoginBlamesNoRecipient_data();
    void refusedLoginBlamesNoRecipient();
    void typedPortIsReached_data();
    void typedPortIsReached();
    void closedPortIsNamedWhenWaitingEnds_data();
    void closedPortIsNamedWhenWaitingEnds();
    void mailerFailureNamesHostAndPort_data();
    void mailerFailureNamesHostAndPort();
    void tcpProbeStates();
    void usersTableIsMarkedAsOtherToolsReadIt_data();
    void usersTableIsMarkedAsOtherToolsReadIt();
    void tooLongAddressIsLoggedAsTooLong_data();
    void tooLongAddressIsLoggedAsTooLong();

private:
    void startRun(const lw::SendingDocument& doc, bool isTest = false);
    // Points the settings at a port of 127.0.0.1 where nothing listens, typed after the host
    // or given as nSMTPPort, and gives that port.
    static int useClosedPort(bool typed);
    // Moves the clock on while letting the real network work, until the run ends.
    void runToEnd();
    lw::SendingDocument document() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SendingEngine> m_engine;
    // Lies in the root folder of m_env, so the path is set anew in each init.
    QString m_db;
};

void TestSendingRun::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestSendingRun::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(kStart);
    // The settings are global. Starting from a default record keeps a port, login or certificate
    // set by one test out of the next.
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "127.0.0.1";
    // With ten records this makes groups of 3, 3, 3 and 1.
    appSettings().m_mailsPerGroup = 3;
    appSettings().m_minInterval = 1;
    appSettings().m_updateDatabaseWhileSending = true;
    appSettings().m_emailValidation = 1;
    m_db = m_env->root() + "/clients.db";
    QStringList statements{"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100), Town TEXT(50))"};
    for (const Recipient& r : kRecipients)
        statements << "INSERT INTO Clients VALUES (" + literal(r.name) + ", " + literal(r.email) + ", " +
                          literal(r.town) + ")";
    QString error;
    // A test has nothing to work on without its table, so a failed build stops it here and shows
    // the database's own message.
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
}

void TestSendingRun::cleanup()
{
    // The engine was given the clock, so it goes first, and the environment that holds the files
    // goes last.
    m_engine.reset();
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

lw::SendingDocument TestSendingRun::document() const
{
    lw::SendingDocument d;
    // A column name in brackets is replaced by the record's value, here in the sender's name as
    // well as in the subject and body. For Ann it becomes "Bergen office".
    d.fromName = "[Town] office";
    d.fromMail = "team@example.org";
    d.subject = "News for [Name]";
    d.body = "Dear [Name],\r\nwelcome to our shop in [Town].\r\n";
    d.priorityIndex = 1;
    d.databasePath = m_db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";
    return d;
}

void TestSendingRun::startRun(const lw::SendingDocument& doc, bool isTest)
{
    // The engine must run on this very clock, since advancing m_clock is what moves the run on.
    // The test address is filled in for a test message and left empty for a mailing.
    m_engine = std::make_unique<SendingEngine>(doc, isTest, isTest ? "tester@example.org" : QString(), *m_clock,
                                               std::make_unique<lw::TcpConnectionProbe>());
    m_engine->load();
}

void TestSendingRun::runToEnd()
{
    // The number of rounds is bounded so that a run that hangs fails the caller's checks instead
    // of blocking the test program.
    for (int i = 0; i < 4000 && m_engine->state() != State::Ended; ++i) {
        // While a message is on the wire the manual clock stands still and the event loop gets
        // real time, so a slow server cannot use up the engine's own time.
        if (m_engine->isMessageOnWire()) {
            QTest::qWait(5);
            continue;
        }
        if (m_engine->state() == State::Waiting)
            QTest::qWait(30); // the probe connects in real time
        m_clock->advance(1);
    }
}

// Follows a whole mailing from the table to the server, then checks the boxes, the report, the
// log, the status columns and the position file that it leaves behind.
void TestSendingRun::everyValidRecipientGetsOneMessageOfItsOwn()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    startRun(document());
    runToEnd();
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));

    const QList<SmtpTestServer::Received> received = server.messages();
    // The records that can be mailed, in table order; Finn's address is expected without its
    // blanks.
    const QStringList expectedTo{"zoe@example.org", "jose@example.org", "ann@example.org",
                                 "eve@example.org", "finn@example.org", "helene@example.org"};
    QStringList to;
    for (const auto& m : received)
        to << m.recipients.join(',');
    QCOMPARE(to, expectedTo);

    // Groups of three records, one SMTP session each: records 1-3, 4-6, 7-9 and 10.
    QList<int> sessions;
    for (const auto& m : received)
        sessions << m.connection;
    // The indexes count received messages, not records. Messages 0 and 1 are records 1 and 2,
    // message 2 is record 4, messages 3 and 4 are records 7 and 8, and message 5 is record 10. The
    // session must change exactly where the group does.
    QCOMPARE(sessions[0], sessions[1]);
    QVERIFY(sessions[2] != sessions[1]);
    QVERIFY(sessions[3] != sessions[2]);
    QCOMPARE(sessions[4], sessions[3]);
    QVERIFY(sessions[5] != sessions[4]);

    // Each message carries its own recipient's values.
    const QList<int> rowOf{0, 1, 3, 6, 7, 9};
    for (int i = 0; i < received.size(); ++i) {
        const Recipient& r = kRecipients[rowOf[i]];
        const QByteArray& message = received[i].bytes;
        QCOMPARE(received[i].mailFrom, QString("team@example.org"));
        QCOMPARE(receivedmail::header(message, "Subject"), "News for " + r.name);
        // Only part of the header is compared, since the address stands beside the merged name.
        QVERIFY2(receivedmail::header(message, "From").contains(r.town + " office"),
                 qPrintable(receivedmail::header(message, "From")));
        QCOMPARE(receivedmail::body(message),
                 "Dear " + r.name + ",\r\nwelcome to our shop in " + r.town + ".\r\n");
    }

    // The report.
    QCOMPARE(m_prompter->asked().size(), 2);
    QCOMPARE(m_prompter->asked()[0].text, QString("Mailing finished !!"));
    const QString log = lw::badMailLogPath(QDate::currentDate());
    QCOMPARE(m_prompter->asked()[1].text, "Please checked log file :\r\n" + log);
    const QStringList lines = m_engine->statusList().lines();
    // 9 addresses: 6 sent, 2 not sent and 1 empty; the Null one is no address.
    const QStringList tail{"9 addresses present in the database",
                           "6 e-mails sent",
                           "2  e_mails isn't sent",
                           " ",
                           "1 empty address",
                           "1 record without an address (Null)",
                           " ",
                           "4  groups processed",
                           " "};
    // The report is compared at its end and its start, which leaves the lines between them open.
    // The 4 groups are those of 3, 3, 3 and 1 records.
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    QCOMPARE(lines.mid(0, 3), (QStringList{"Please checked log file :", log, " "}));

    // The bad-mail log, in the order of the records, an empty address with its line.
    QCOMPARE(TestEnvironment::readFile(log),
             QByteArray("Empty or incorrect address : / Line in database is : 3\r\n"
                        "Empty or incorrect address : not-an-address\r\n"
                        "Empty or incorrect address : / Line in database is : 6\r\n"
                        "Empty or incorrect address : g@h.i\r\n"));

    // The status columns: only accepted messages are marked.
    const auto db = lw::JetConnection::open(m_db);
    QVERIFY(db);
    auto q = db->select("SELECT Name, TavIsSent, TavSendCount, TavDateSent FROM Clients");
    QVERIFY(q);
    QStringList marked;
    while (q->next()) {
        // An accepted record has the mark, a count of 1 and a date from the manual clock. Any
        // other keeps a Null mark and a count that reads as 0.
        if (q->value(1).toInt() == 1) {
            marked << q->value(0).toString();
            QCOMPARE(q->value(2).toInt(), 1);
            // The last digit of the minute is left open, because the clock has moved on since
            // 09:30 by the time a message is marked.
            QVERIFY(q->value(3).toString().startsWith("2024-12-14 09:3"));
        } else {
            QVERIFY(q->value(1).isNull());
            QCOMPARE(q->value(2).toInt(), 0);
        }
    }
    QCOMPARE(marked, (QStringList{kRecipients[0].name, kRecipients[1].name, "Ann", "Eve", "Finn",
                                  kRecipients[9].name}));

    // The position counts records and not messages, so it ends at 10 although 6 were sent.
    QCOMPARE(TestEnvironment::readFile(lw::positionFilePath(kStart.date())),
             QByteArray("Current position in database is : 10\r\n"));
    // The position file outlives the end of the run, and it is closeDown that removes it.
    m_engine->closeDown();
    QVERIFY(!QFile::exists(lw::positionFilePath(kStart.date())));
}

// One address refused by the server costs that recipient alone: the run goes on to its normal end.
void TestSendingRun::rejectedRecipientDoesNotEndTheRun()
{
    SmtpTestServer::Options options;
    // Matches Ann, whose address passes the engine's own check, so the refusal comes from the
    // server.
    options.rejectPattern = "^ann@";
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    // A group larger than the table keeps the recipients after Ann in the same group as the
    // refused one.
    appSettings().m_mailsPerGroup = 50;
    startRun(document());
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QCOMPARE(server.messages().size(), 5);
    QCOMPARE(m_engine->sent(), 5);
    // Bad, Gus and Ann make 3. The empty and the Null address are not counted here.
    QCOMPARE(m_engine->bad(), 3);
    const QByteArray log = TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()));
    // The log gives the server's own reason and Ann's record number, 4.
    QVERIFY2(log.contains("Recipient address rejected") && log.contains(" / Line in database is : 4\r\n"),
             log.constData());
    const auto db = lw::JetConnection::open(m_db);
    auto q = db->select("SELECT TavIsSent FROM Clients WHERE Name = 'Ann'");
    QVERIFY(q && q->next());
    // A refused recipient stays unmarked, so a later mailing to unmarked records would still
    // include her.
    QVERIFY(q->value(0).isNull());
}

void TestSendingRun::serverThatRefusesTheSessionEndsTheRun()
{
    // A server that takes the connection and refuses service in its greeting.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The probe and the mail session may each open a connection, so every pending one gets the
    // refusal. The socket is left open, which means the run has to end on the 554 answer and not
    // on a lost connection.
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->write("554 5.3.2 No service for you\r\n");
            socket->flush();
        }
    });
    appSettings().m_smtpPort = server.serverPort();
    startRun(document());
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndSessionFailed));
    // A run that broke off must not tell the user that the mailing is finished.
    for (const auto& asked : m_prompter->asked())
        QVERIFY(asked.text != QLatin1String("Mailing finished !!"));
    const QStringList lines = m_engine->statusList().lines();
    // The report opens with the host and port, and the server's own answer follows on the next
    // line.
    QCOMPARE(lines.first(), "Connection failed to : 127.0.0.1, port " + QString::number(server.serverPort()));
    QVERIFY2(lines.value(1).contains("554"), qPrintable(lines.join('|')));
    QCOMPARE(m_engine->sent(), 0);
    // Nothing was marked, and the run stopped at its first message.
    const auto db = lw::JetConnection::open(m_db);
    auto q = db->select("SELECT Count(*) FROM Clients WHERE TavIsSent = 1");
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toInt(), 0);
    // The message on which the session failed does not count as processed.
    QCOMPARE(m_engine->processed(), 0);
}

void TestSendingRun::pauseOrStopWithTheNextMessageWaitingSendsNobodyTwice_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("pause, then go on") << false;
    QTest::newRow("stop") << true;
}

void TestSendingRun::pauseOrStopWithTheNextMessageWaitingSendsNobodyTwice()
{
    // While one message is on the wire the next ones already wait behind it, their ends held
    // back. A pause or a stop must leave them unsent, and a pause must send them later, once.
    QFETCH(bool, stop);
    QStringList statements{"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100), Town TEXT(50))"};
    const int count = 40;
    for (int i = 1; i <= count; ++i)
        statements << QString("INSERT INTO Clients VALUES ('C%1', 'c%1@example.org', 'Oslo')").arg(i);
    QString error;
    // init has already built the usual table at this path, so it is removed before the longer one
    // is made.
    QFile::remove(m_db);
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    // More than the 40 records, so no pause between groups can come in the way of the pause or
    // stop under test.
    appSettings().m_mailsPerGroup = 100;
    startRun(document());
    // Runs until six records are done. The waits are 1 ms while a message is on the wire, so that
    // the loop can leave in the middle of one, and the clock advances only between messages.
    for (int i = 0; i < 4000 && m_engine->processed() < 6 && m_engine->state() != State::Ended; ++i) {
        QTest::qWait(m_engine->isMessageOnWire() ? 1 : 30);
        if (!m_engine->isMessageOnWire())
            m_clock->advance(1);
    }
    // The case under test needs a message at the server at this moment; without it the checks
    // below would show nothing.
    QVERIFY(m_engine->isMessageOnWire());
    if (stop) {
        // The answer is queued first, because confirmCancelRun asks its question before it
        // returns.
        m_prompter->answer(lw::Prompter::Answer::Yes);
        m_engine->confirmCancelRun();
    } else {
        m_engine->pauseRun();
    }
    // Neither request takes effect at once: the message on the wire is allowed to end, so the loop
    // waits for the final state.
    const State until = stop ? State::Ended : State::UserPaused;
    for (int i = 0; i < 4000 && m_engine->state() != until; ++i) {
        QTest::qWait(5);
        m_clock->advance(1);
    }
    QCOMPARE(m_engine->state(), until);
    const int processed = m_engine->processed();
    // If the table had already been finished, there would have been no message waiting for the
    // pause or stop to hold back.
    QVERIFY2(processed < count, qPrintable(QString::number(processed)));
    // The message that waited behind never reached the server: what it has is what was marked.
    QTest::qWait(500);
    QCOMPARE(server.messages().size(), processed);

    if (!stop) {
        // On a paused engine this goes on with the records that are left instead of starting again
        // from the first.
        m_engine->startRun();
        runToEnd();
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    }
    // After a stop the server holds just the processed records, after a pause and restart all 40.
    const int sent = stop ? processed : count;
    QStringList to;
    for (const auto& m : server.messages())
        to << m.recipients.join(',');
    QCOMPARE(to.size(), sent);
    // Comparing each position in turn finds a skipped, doubled or misplaced recipient, which the
    // total alone could miss.
    for (int i = 1; i <= sent; ++i)
        QCOMPARE(to.value(i - 1), QString("c%1@example.org").arg(i));
    const auto db = lw::JetConnection::open(m_db);
    // The two figures differ if somebody was mailed twice: 40 marked records with a sum of 41
    // would mean one double.
    auto q = db->select("SELECT Count(*), Sum(TavSendCount) FROM Clients WHERE TavIsSent = 1");
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toInt(), sent);
    QCOMPARE(q->value(1).toInt(), sent);
}

void TestSendingRun::stopQuestionHoldsTheRun_data()
{
    QTest::addColumn<State>("askedIn");
    QTest::addColumn<bool>("stop");
    // Each state gives two rows, one for each answer, with names such as "waiting for the server,
    // No".
    for (const auto& [askedIn, name] : {std::pair{State::Waiting, "waiting for the server"},
                                        std::pair{State::Sending, "a message at the server"},
                                        std::pair{State::GroupPause, "the pause between groups"}}) {
        QTest::addRow("%s, No", name) << askedIn << false;
        QTest::addRow("%s, Yes", name) << askedIn << true;
    }
}

void TestSendingRun::stopQuestionHoldsTheRun()
{
    // However long the question stays open, and whatever the clock does meanwhile, no message
    // begins: the one at the server ends and is marked, a server that answers and a pause that
    // runs out wait for the answer. No then mails everyone once, Yes stops there.
    QFETCH(State, askedIn);
    QFETCH(bool, stop);
    const int count = 9;
    QStringList statements{"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100), Town TEXT(50))"};
    for (int i = 1; i <= count; ++i)
        statements << QString("INSERT INTO Clients VALUES ('C%1', 'c%1@example.org', 'Oslo')").arg(i);
    QString error;
    QFile::remove(m_db);
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
    SmtpTestServer::Options options;
    // Holds each message at the server for a while, so that the question can be asked while one is
    // still there.
    options.dataDelaySeconds = 0.3;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    // Nine records in groups of four give 4, 4 and 1, so there is a pause to ask the question in.
    appSettings().m_mailsPerGroup = 4; // a minute's pause after each
    // The records marked sent, and their send counts added up.
    auto marks = [this]() -> std::pair<int, int> {
        const auto db = lw::JetConnection::open(m_db);
        auto q = db ? db->select("SELECT Count(*), Sum(TavSendCount) FROM Clients WHERE TavIsSent = 1")
                    : std::nullopt;
        if (!q || !q->next())
            return {-1, -1};
        return {q->value(0).toInt(), q->value(1).toInt()};
    };
    startRun(document());
    // Brings the run to the state in which the question is to be asked and leaves the loop there.
    // For the Waiting rows the clock is not advanced, so the engine stays in that state while the
    // probe connects in real time.
    for (int i = 0; i < 4000 && m_engine->state() != State::Ended; ++i) {
        if (askedIn == State::Waiting && i == 10)
            break; // the server has answered the probe by now
        // Two finished messages make sure that the run is well under way and some records are
        // already marked.
        if (askedIn == State::Sending && m_engine->processed() >= 2 && m_engine->isMessageOnWire())
            break;
        if (askedIn == State::GroupPause && m_engine->state() == State::GroupPause)
            break;
        QTest::qWait(m_engine->isMessageOnWire() ? 1 : 30);
        if (askedIn != State::Waiting && !m_engine->isMessageOnWire())
            m_clock->advance(1);
    }
    // Stops the test if the loop ran out, or the run ended, before the wanted state was reached.
    QCOMPARE(m_engine->state(), askedIn);

    StopQuestionWatch open;
    const int receivedBefore = int(server.messages().size());
    // Must come before confirmCancelRun, since both the answer and the look at the run happen
    // while the question is open.
    open.answerWith(stop ? lw::Prompter::Answer::Yes : lw::Prompter::Answer::No, *m_prompter, *m_engine, server,
                    m_clock.get(), [&] { return marks().first; });
    m_engine->confirmCancelRun();
    // An answer left over would mean that the question was not asked at all.
    QCOMPARE(m_prompter->pendingAnswers(), 0);
    QCOMPARE(open.state, State::Held);
    // The held run remembers where it came from, and after No it goes back there.
    QCOMPARE(open.resumeState, askedIn);
    if (!stop)
        QCOMPARE(m_engine->state(), askedIn);
    // The count of begun messages is taken twice while the question is open, and it must not grow
    // in between.
    QCOMPARE(open.begunLater, open.begun);
    // Nor is the next one begun and left waiting at the server for its end.
    QCOMPARE(open.begunLater, open.received);
    // One more message may arrive than before the question, and only if one was on the wire when
    // it was asked.
    QVERIFY2(open.received <= receivedBefore + (askedIn == State::Sending ? 1 : 0),
             qPrintable(QString("%1 received before the question, %2 while it was open")
                            .arg(receivedBefore)
                            .arg(open.received)));
    // Before the first group the status columns are not there yet.
    QCOMPARE(open.marked, askedIn == State::Waiting ? -1 : open.received);

    runToEnd();
    QCOMPARE(m_engine->state(), State::Ended);
    QTest::qWait(500); // anything still on its way would reach the server meanwhile
    QStringList to;
    for (const auto& m : server.messages())
        to << m.recipients.join(',');
    // No mail transaction was begun at the server and then cut, after Yes or anywhere else.
    QCOMPARE(server.mailCommandCount(), int(to.size()));
    if (stop) {
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndCancelled));
        // After Yes nothing is added to what the server had received while the question was open.
        QCOMPARE(to.size(), open.received);
        QCOMPARE(m_engine->sent(), int(to.size()));
        // A run stopped while waiting has not reached its first group, so there are no status
        // columns to count.
        if (askedIn != State::Waiting)
            QCOMPARE(marks(), std::make_pair(int(to.size()), int(to.size())));
    } else {
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
        QStringList everyone;
        for (int i = 1; i <= count; ++i)
            everyone << QString("c%1@example.org").arg(i);
        QCOMPARE(to, everyone);
        QCOMPARE(marks(), std::make_pair(count, count));
    }
}

// The server offers a login over an unencrypted connection and knows these very credentials, so
// the login would succeed if it were tried. The run must end instead, with no attempt made.
void TestSendingRun::loginIsNeverSentWithoutTls()
{
    SmtpTestServer::Options options;
    options.userName = "mailer";
    options.password = "secret";
    options.authWithoutTls = true;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    appSettings().m_smtpUserName = "mailer";
    appSettings().m_smtpPassword = "secret";
    startRun(document());
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndSessionFailed));
    QVERIFY(server.messages().isEmpty());
    // Checks the server's side: not even a refused attempt was recorded.
    QVERIFY(server.authAttempts().isEmpty());
    // The report can be saved to a file, so the password must not appear in any of its lines.
    for (const QString& line : m_engine->statusList().lines())
        QVERIFY(!line.contains("secret"));
}

void TestSendingRun::refusedLoginBlamesNoRecipient_data()
{
    QTest::addColumn<bool>("isTest");
    QTest::newRow("mailing") << false;
    QTest::newRow("test message") << true;
}

void TestSendingRun::refusedLoginBlamesNoRecipient()
{
    // The server refuses the login: no recipient was ever offered to it, so none failed.
    QFETCH(bool, isTest);
    SmtpTestServer server;
    // The server accepts the password "right", while the settings below hold another one.
    QVERIFY2(server.start(SmtpTestServer::Options::loginOverStartTls("mailer", "right")),
             qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    appSettings().m_smtpUserName = "mailer";
    appSettings().m_smtpPassword = "wrong-Pa55";
    // The client is given the test server's own certificate, so that the encrypted connection
    // succeeds and the login is the step that fails.
    appSettings().m_smtpCertFile = server.certificateFile();
    startRun(document(), isTest);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndSessionFailed));
    QVERIFY(server.messages().isEmpty());
    // One login for the start, even with messages handed over behind the first: servers lock an
    // account after a few refused logins.
    QCOMPARE(server.authAttempts().size(), 1);
    // The recorded attempt must be a refused one, which shows that the run got as far as the
    // login.
    QVERIFY2(server.authAttempts().first().contains("refused"), qPrintable(server.authAttempts().first()));

    // No counter moves and no bad-mail log appears, since a refused login says nothing about any
    // address.
    QCOMPARE(m_engine->bad(), 0);
    QCOMPARE(m_engine->sent(), 0);
    QCOMPARE(m_engine->processed(), 0);
    QVERIFY2(!QFile::exists(lw::badMailLogPath(QDate::currentDate())),
             TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())).constData());

    // The box and the report give the server's own answer.
    const QString reply = "535 5.7.8 Authentication credentials invalid";
    // One box reports the failure, and no box about a finished mailing or a log follows it.
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY2(m_prompter->asked().first().text.contains(reply), qPrintable(m_prompter->asked().first().text));
    const QStringList lines = m_engine->statusList().lines();
    QVERIFY2(
        std::any_of(lines.cbegin(), lines.cend(), [&reply](const QString& l) { return l.contains(reply); }),
        qPrintable(lines.join('|')));
    // The server's answer may be shown, but neither the password nor the address of the first
    // recipient or the tester may stand beside it.
    for (const QString& line : lines)
        QVERIFY2(!line.contains("wrong-Pa55") && !line.contains("zoe@example.org") &&
                     !line.contains("tester@example.org"),
                 qPrintable(line));
}

void TestSendingRun::typedPortIsReached_data()
{
    QTest::addColumn<bool>("isTest");
    QTest::addColumn<QStringList>("recipients");
    QTest::newRow("mailing") << false
                             << QStringList{"zoe@example.org",  "jose@example.org", "ann@example.org",
                                            "eve@example.org",  "finn@example.org", "helene@example.org"};
    // A test message goes to the tester alone, whatever the table holds.
    QTest::newRow("test message") << true << QStringList{"tester@example.org"};
}

void TestSendingRun::typedPortIsReached()
{
    // The server typed with its port: the waiting probe, the test message and the mailing reach
    // it there, whatever nSMTPPort says.
    QFETCH(bool, isTest);
    QFETCH(QStringList, recipients);
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpServer = "127.0.0.1:" + QString::number(server.port());
    // Differs from the port the test server listens on, so a part of the run that used this value
    // would miss the server.
    appSettings().m_smtpPort = 25;
    startRun(document(), isTest);
    runToEnd();
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QStringList to;
    for (const auto& m : server.messages())
        to << m.recipients.join(',');
    QCOMPARE(to, recipients);
}

int TestSendingRun::useClosedPort(bool typed)
{
    // The port is free at this moment, so a connection to it is refused.
    const int port = SmtpTestServer::unusedPort();
    appSettings().m_smtpServer = typed ? "127.0.0.1:" + QString::number(port) : QString("127.0.0.1");
    // With a typed port the setting gets 25, so a message that named the wrong one of the two
    // would not match the returned port.
    appSettings().m_smtpPort = typed ? 25 : port;
    return port;
}

void TestSendingRun::closedPortIsNamedWhenWaitingEnds_data()
{
    QTest::addColumn<bool>("typed"); // the port typed after the host, or given by nSMTPPort
    QTest::newRow("typed port") << true;
    QTest::newRow("port of the settings") << false;
}

// The probe does not get through, and the waiting has to end by itself. runToEnd moves the clock
// on, so this takes far less real time than the wait it stands for.
void TestSendingRun::closedPortIsNamedWhenWaitingEnds()
{
    QFETCH(bool, typed);
    const int port = useClosedPort(typed);
    startRun(document());
    runToEnd();
    // A server that was not reached has an end reason of its own, apart from kEndSessionFailed for
    // one that answered and refused.
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndNoConnection));
    const QString server = "127.0.0.1, port " + QString::number(port);
    // The report and the box must both name the port that was really tried, wherever it was set.
    QVERIFY2(m_engine->statusList().lines().contains("Connection failed to : " + server),
             qPrintable(m_engine->statusList().lines().join('|')));
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY2(m_prompter->asked()[0].text.contains(server), qPrintable(m_prompter->asked()[0].text));
}

void TestSendingRun::mailerFailureNamesHostAndPort_data()
{
    // Both tests need the same two rows, so the table is shared.
    closedPortIsNamedWhenWaitingEnds_data();
}

// Uses the mailer without an engine, so there is no probe that would notice the closed port
// beforehand.
void TestSendingRun::mailerFailureNamesHostAndPort()
{
    QFETCH(bool, typed);
    const int port = useClosedPort(typed);
    lw::SmtpMailer mailer;
    // Connected before the message is handed over, so that a failure reported early is counted
    // too.
    QSignalSpy failed(&mailer, &lw::SmtpMailer::sendFailed);
    QString refusal;
    // A true result means that the message was taken for sending. The failure to connect comes
    // later, through the signal.
    QVERIFY2(lw::sendOneMail(mailer, "Hello", "ann@example.org", "shop@example.org", "Shop", "Hi", QString(),
                             false, 1, false, &refusal),
             qPrintable(refusal));
    // The connection attempt runs in real time through the event loop, hence the long limit; a
    // refusal ends the wait early.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    const QString explanation = failed[0][0].toString();
    QVERIFY2(explanation.contains("127.0.0.1, port " + QString::number(port)), qPrintable(explanation));
    // A closed port counts against the session and not against Ann's address.
    QVERIFY(mailer.isSessionRefused());
}

// The probe reports its state as a number: 0 before use and after close, 7 once connected and 9
// after a failed attempt.
void TestSendingRun::tcpProbeStates()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    lw::TcpConnectionProbe probe;
    QCOMPARE(probe.state(), 0);
    probe.connectToHost("127.0.0.1", server.serverPort());
    QTRY_COMPARE(probe.state(), 7);
    probe.close();
    QCOMPARE(probe.state(), 0);
    // The same probe is used again after close, so the earlier connection must leave nothing
    // behind that hides the failure.
    probe.connectToHost("127.0.0.1", SmtpTestServer::unusedPort());
    QTRY_COMPARE(probe.state(), 9);

    // These states pass too quickly to be seen on a local connection, so their numbers are checked
    // on the mapping itself.
    QCOMPARE(lw::socketStateNumber(QAbstractSocket::HostLookupState, false), 4);
    QCOMPARE(lw::socketStateNumber(QAbstractSocket::ConnectingState, false), 6);
    QCOMPARE(lw::socketStateNumber(QAbstractSocket::ClosingState, false), 8);
}

void TestSendingRun::usersTableIsMarkedAsOtherToolsReadIt_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("journal");
    // The status columns are already part of the table here, so the run has to use them as they
    // stand, with the types another tool gave them.
    const QString plain = "CREATE TABLE Clients (Name TEXT, Email TEXT, Town TEXT, TavIsSent BOOLEAN, "
                          "TavDateSent DATETIME, TavSendCount INTEGER)";
    QTest::newRow("table with row ids") << plain << "delete";
    // SQLite stores the write-ahead mode in the database file, so a change made by the run would
    // still be there afterwards.
    QTest::newRow("write-ahead log") << plain << "wal";
    // Without row ids a record can be addressed only by its key, and this key needs Town and Name
    // together.
    QTest::newRow("without row ids, key of two columns")
        << "CREATE TABLE Clients (Name TEXT, Email TEXT, Town TEXT, TavIsSent BOOLEAN, TavDateSent DATETIME, "
           "TavSendCount INTEGER, PRIMARY KEY (Town, Name)) WITHOUT ROWID"
        << "delete";
}

void TestSendingRun::usersTableIsMarkedAsOtherToolsReadIt()
{
    // A table made by another SQLite tool, where an earlier mailing (sent = -1) and another
    // tool (sent = 1) have marked a recipient each; this mailing goes to the others.
    QFETCH(QString, create);
    QFETCH(QString, journal);
    QFile::remove(m_db);
    {
        QSqlDatabase tool = QSqlDatabase::addDatabase("QSQLITE", "tool");
        tool.setDatabaseName(m_db);
        QVERIFY(tool.open());
        QSqlQuery q(tool);
        QVERIFY(q.exec("PRAGMA journal_mode=" + journal) && q.next());
        QCOMPARE(q.value(0).toString(), journal);
        q.finish();
        QVERIFY2(q.exec(create), qPrintable(q.lastError().text()));
        // The rows cover the forms an earlier mark can take: -1 and 1 for sent, 0 and Null for not
        // sent. Eve's send count is Null as well, and must still become 1.
        for (const char* row : {"'Ann', 'ann@example.org', 'Oslo', -1, '2024-01-05', 1",
                                   "'Bob', 'bob@example.org', 'Oslo', 1, '2024-01-06', 1",
                                   "'Cleo', 'cleo@example.org', 'Oslo', NULL, NULL, 0",
                                   "'Dan', 'dan@example.org', 'Bergen', 0, NULL, 0",
                                   "'Eve', 'eve@example.org', 'Bergen', NULL, NULL, NULL"})
            QVERIFY2(q.exec(QString("INSERT INTO Clients VALUES (%1)").arg(row)), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("tool");

    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    appSettings().m_mailsPerGroup = 50;
    lw::SendingDocument doc = document();
    doc.condition = lw::condition::sqlFromStoredCondition(QStringLiteral("TavIsSent\u00a71\u00a70\u00a70"));
    doc.conditionText = doc.condition.text;
    startRun(doc);
    runToEnd();
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    // The engine is closed and destroyed before the file is opened again, so the checks see what
    // it leaves for other programs.
    m_engine->closeDown();
    m_engine.reset();

    QStringList to;
    for (const auto& m : server.messages())
        to << m.recipients.join(',');
    // The order depends on the kind of table: one without row ids is kept by Town and Name, which
    // puts Dan and Eve of Bergen before Cleo of Oslo.
    to.sort();
    QCOMPARE(to, (QStringList{"cleo@example.org", "dan@example.org", "eve@example.org"}));

    // What other tools read: true is 1; the user's journal mode is as it was.
    QSqlDatabase tool = QSqlDatabase::addDatabase("QSQLITE", "tool");
    tool.setDatabaseName(m_db);
    QVERIFY(tool.open());
    {
        QSqlQuery q(tool);
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), journal);
        // In SQLite true is the integer 1, so Ann's earlier -1 does not match. The typeof column
        // shows that the mark was stored as a number and not as text.
        QVERIFY(q.exec("SELECT Name, TavIsSent, typeof(TavIsSent), TavSendCount FROM Clients "
                       "WHERE TavIsSent = true ORDER BY Name"));
        QStringList sent;
        while (q.next())
            sent << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()}
                        .join(' ');
        // Bob still has the count of 1 he came with, so he was not mailed again, and Eve's Null
        // count has become 1.
        QCOMPARE(sent, (QStringList{"Bob 1 integer 1", "Cleo 1 integer 1", "Dan 1 integer 1", "Eve 1 integer 1"}));
        QVERIFY(q.exec("SELECT Count(*) FROM Clients WHERE TavIsSent = 1") && q.next());
        QCOMPARE(q.value(0).toInt(), 4);
    }
    tool.close();
    // Lets go of the handle, since removeDatabase must find the connection unused.
    tool = QSqlDatabase();
    QSqlDatabase::removeDatabase("tool");
}

void TestSendingRun::tooLongAddressIsLoggedAsTooLong_data()
{
    QTest::addColumn<QString>("field");
    // 254 characters and two brackets make 256, so 255 is the shortest address that has to be
    // refused.
    QTest::addColumn<int>("length");
    // SMTP takes paths of at most 256 characters, brackets included (RFC 5321 4.5.3.1.3).
    QTest::newRow("recipient of 255 characters") << "Email" << 255;
    // Far above the limit, the log must still give the full length and the whole address.
    QTest::newRow("recipient of 70,000 characters") << "Email" << 70000;
    QTest::newRow("merged sender of 70,000 characters") << "Sender" << 70000;
}

void TestSendingRun::tooLongAddressIsLoggedAsTooLong()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    appSettings().m_emailValidation = 0; // no check of the addresses' form
    appSettings().m_mailsPerGroup = 50;
    // "@example.org" has 12 characters, so a length of 255 needs 243 letters before it.
    const QString tooLong = QString(length - 12, 'a') + "@example.org";
    QFile::remove(m_db);
    QString error;
    // The address columns are MEMO, because 70,000 characters would not fit the declared size of
    // the usual TEXT(100). Only Bob, the second record, gets the long address, as recipient or as
    // sender.
    QVERIFY2(RecipientsFixture::build(
                 m_db,
                 {"CREATE TABLE Clients (Name TEXT(80), Email MEMO, Town TEXT(50), Sender MEMO)",
                  "INSERT INTO Clients VALUES ('Ann', 'ann@example.org', 'Oslo', 'team@example.org')",
                  QString("INSERT INTO Clients VALUES ('Bob', '%1', 'Oslo', '%2')")
                      .arg(field == "Email" ? tooLong : "bob@example.org", field == "Sender" ? tooLong : "team@example.org"),
                  "INSERT INTO Clients VALUES ('Cleo', 'cleo@example.org', 'Oslo', 'team@example.org')"},
                 &error),
             qPrintable(error));
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    lw::SendingDocument doc = document();
    // The sender is merged from the record, so one record can have a sender that is too long while
    // the others have a good one.
    doc.fromMail = "[Sender]";
    startRun(doc);
    runToEnd();
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    // Ann and Cleo get their messages: the record between them is passed over and the run goes on.
    QCOMPARE(server.messages().size(), 2);
    QCOMPARE(m_engine->bad(), 1);
    const QString log = QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())));
    const QString which = field == "Email" ? "recipient" : "sender";
    // The entry says which of the two addresses was too long, gives its length, and ends with
    // Bob's record number, 2.
    QVERIFY2(log.contains(QString(" The %1 address is too long to send (%2 characters; SMTP takes at most 254) / "
                                  "Line in database is : 2\r\n")
                              .arg(which)
                              .arg(length)),
             qPrintable(log.right(300)));
    // The entry begins with the recipient's address even if the sender was at fault, and a long
    // one is written out in full.
    QVERIFY(log.startsWith(field == "Email" ? tooLong : "bob@example.org"));
}

// Creates an application object without a GUI, whose event loop the sockets and timed waits depend
// on. The moc output is included below because the test class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestSendingRun)
#include "test_SendingRun.moc"
