#include "sending/SendingEngine.h"

#include "FakeMailTransport.h"
#include "HeldMailTransport.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "sending/BadMailLog.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <future>
#include <sqlite3.h>
#include <thread>

// Which rows of the user's table a mailing sends to and marks: tables made by other SQLite tools
// (a column named rowid, triggers, a saved query), and rows changed by another program while the
// run goes on.

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 30, 0));
// The stored condition "TavIsSent = False": those not yet sent.
const QString kNotYetSent = QStringLiteral("TavIsSent\u00a71\u00a70\u00a70");

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Statements run on the file as another SQLite tool does, each on its own.
bool runAsOtherTool(const QString& path, const QStringList& statements, QString* error = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tool"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (qsizetype i = 0; ok && i < statements.size(); ++i) {
            ok = q.exec(statements[i]);
            if (!ok && error)
                *error = statements[i] + QStringLiteral(": ") + q.lastError().text();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tool"));
    return ok;
}

// The statements that make a table R of recipients "<name>@example.org", none of them sent yet.
QStringList unsentTable(const QStringList& names)
{
    QStringList statements{"CREATE TABLE R (Name TEXT, Email TEXT, TavIsSent BOOLEAN, TavDateSent DATETIME, "
                           "TavSendCount INTEGER)"};
    for (const QString& name : names)
        statements << QStringLiteral("INSERT INTO R VALUES ('%1', '%1@example.org', 0, NULL, 0)").arg(name);
    return statements;
}

// The rows of a query, each as its columns joined by blanks (Null as "NULL").
QStringList queryAsOtherTool(const QString& path, const QString& query)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tool"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(query))
                rows << QStringLiteral("error: ") + q.lastError().text();
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows << columns.join(QLatin1Char(' '));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tool"));
    return rows;
}

// The name a message was for, from its subject "Hello [Name]".
QString subjectName(const lw::SmtpJob& job)
{
    QByteArray bytes = job.message;
    if (bytes.isEmpty() && job.writing.valid())
        bytes = job.writing.get().bytes;
    const QByteArray subject = "\r\nSubject: Hello ";
    const qsizetype at = bytes.indexOf(subject);
    if (at < 0)
        return QStringLiteral("?");
    const qsizetype begin = at + subject.size();
    return QString::fromUtf8(bytes.mid(begin, bytes.indexOf("\r\n", begin) - begin));
}

// Another program that takes the file's write lock, changes a row of another table and holds the
// lock for a while before it commits, in a thread of its own, as a second process would.
class OtherWriter
{
public:
    OtherWriter(const QString& path, int holdMs)
    {
        std::promise<bool> locked;
        m_locked = locked.get_future();
        m_thread = std::thread([path, holdMs, locked = std::move(locked)]() mutable {
            sqlite3* db = nullptr;
            bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Other SET n = n + 1", nullptr, nullptr, nullptr) ==
                          SQLITE_OK;
            locked.set_value(ok);
            if (ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_close(db);
        });
    }
    ~OtherWriter() { m_thread.join(); }
    bool waitForLock() { return m_locked.get(); }

private:
    std::future<bool> m_locked;
    std::thread m_thread;
};

QString badMailLog()
{
    return QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())));
}

} // namespace

class TestRecipientTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsAreKeyedByWhatTheTableDoesNotShadow_data();
    void rowsAreKeyedByWhatTheTableDoesNotShadow();
    void rowChangedDuringTheRunIsLeftOut_data();
    void rowChangedDuringTheRunIsLeftOut();
    void tableRenumberedDuringTheRun_data();
    void tableRenumberedDuringTheRun();
    void statusWriteThatChangesNothingIsNotWritten_data();
    void statusWriteThatChangesNothingIsNotWritten();
    void rowsThatShareAnAddressAreToldApart_data();
    void rowsThatShareAnAddressAreToldApart();
    void startWaitsForAnotherProgramsWrite_data();
    void startWaitsForAnotherProgramsWrite();
    void savedQueryTellsHowManyStatusesWereNotRecorded();
    void sendCountAtItsLimitStillMarksTheRow();
    void reportCountsAddUp();
    void runThatFailsBeforeItsFirstMessageAddsNoStatusColumns_data();
    void runThatFailsBeforeItsFirstMessageAddsNoStatusColumns();

private:
    // A run whose messages the test accepts one by one (see acceptAll()).
    void startHeldRun(const lw::SendingDocument& doc);
    // Accepts every message until the run ends; beforeStep may change the table at the moment it
    // waits for.
    void acceptAll(const std::function<void()>& beforeStep = {});
    // A run whose messages are all accepted, to its end.
    void runMailing(const lw::SendingDocument& doc);
    QStringList sentTo() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SendingEngine> m_engine;
    HeldMailTransport* m_held = nullptr;
    FakeMailTransport* m_fake = nullptr;
    QStringList m_committed; // the messages that became final at the server, held run
    QStringList m_committedNames; // the names of their subjects
    QString m_db;
};

void TestRecipientTable::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestRecipientTable::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(kStart);
    mailingrun::useQuickSettings(true);
    appSettings().m_emailValidation = 1;
    m_db = m_env->root() + "/people.sqlite";
}

void TestRecipientTable::cleanup()
{
    m_engine.reset();
    m_held = nullptr;
    m_fake = nullptr;
    m_committed.clear();
    m_committedNames.clear();
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

void TestRecipientTable::startHeldRun(const lw::SendingDocument& doc)
{
    auto transport = std::make_unique<HeldMailTransport>();
    m_held = transport.get();
    m_held->onCommit = [this](const lw::SmtpJob& job) {
        m_committed << job.recipient;
        m_committedNames << subjectName(job);
    };
    m_engine = std::make_unique<SendingEngine>(
        doc, false, QString(), *m_clock, std::make_unique<ScriptedConnectionProbe>(), std::move(transport));
    m_engine->load();
}

void TestRecipientTable::acceptAll(const std::function<void()>& beforeStep)
{
    for (int step = 0; step < 2000 && m_engine->state() != State::Ended; ++step) {
        settle();
        if (beforeStep)
            beforeStep();
        if (m_held->isHolding()) {
            m_held->accept();
            continue;
        }
        if (m_engine->state() == State::Sending) {
            QTest::qWait(20); // a status write waits for its file, in real time
            continue;
        }
        m_clock->advance(1);
    }
}

void TestRecipientTable::runMailing(const lw::SendingDocument& doc)
{
    auto transport = std::make_unique<FakeMailTransport>();
    m_fake = transport.get();
    m_engine = std::make_unique<SendingEngine>(
        doc, false, QString(), *m_clock, std::make_unique<ScriptedConnectionProbe>(), std::move(transport));
    m_engine->load();
    mailingrun::runToEnd(*m_engine, *m_clock);
}

QStringList TestRecipientTable::sentTo() const
{
    return mailingrun::recipients(m_held ? m_held->jobs : m_fake->jobs);
}

void TestRecipientTable::rowsAreKeyedByWhatTheTableDoesNotShadow_data()
{
    QTest::addColumn<QString>("create");
    // Empty when the table is refused.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a column named rowid")
        << "CREATE TABLE People (rowid TEXT, Name TEXT, Email TEXT)" << QStringList{"Ann", "Bob", "Cy"};
    QTest::newRow("rowid and _rowid_ taken")
        << "CREATE TABLE People (ROWID TEXT, _rowid_ TEXT, Name TEXT, Email TEXT)"
        << QStringList{"Ann", "Bob", "Cy"};
    QTest::newRow("all three taken, an integer primary key")
        << "CREATE TABLE People (rowid TEXT, _rowid_ TEXT, oid TEXT, Id INTEGER PRIMARY KEY, Name TEXT, "
           "Email TEXT)"
        << QStringList{"Ann", "Bob", "Cy"};
    QTest::newRow("all three taken, a primary key of two columns")
        << "CREATE TABLE People (rowid TEXT, _rowid_ TEXT, Oid TEXT, Name TEXT, Email TEXT, "
           "PRIMARY KEY (Name, Email))"
        << QStringList{"Ann", "Bob", "Cy"};
    QTest::newRow("all three taken, no key") << "CREATE TABLE People (rowid TEXT, _rowid_ TEXT, oid TEXT, "
                                                "Name TEXT, Email TEXT)"
                                             << QStringList();
}

void TestRecipientTable::rowsAreKeyedByWhatTheTableDoesNotShadow()
{
    QFETCH(QString, create);
    QFETCH(QStringList, expected);
    const bool hasOid = create.contains(" oid ", Qt::CaseInsensitive);
    const bool hasRowIdAlias = create.contains("_rowid_");
    // Two rows share the value of the column named rowid, and one holds Null there.
    const QString columns = hasOid ? "rowid, _rowid_, oid, Name, Email"
                                   : (hasRowIdAlias ? "rowid, _rowid_, Name, Email" : "rowid, Name, Email");
    const QString shadow = hasOid ? "'z', 'z', 'z'" : (hasRowIdAlias ? "'z', 'z'" : "'z'");
    const QString nullShadow = hasOid ? "NULL, NULL, NULL" : (hasRowIdAlias ? "NULL, NULL" : "NULL");
    QString error;
    QVERIFY2(
        runAsOtherTool(
            m_db,
            {create,
             QString("INSERT INTO People (%1) VALUES (%2, 'Ann', 'ann@example.org')").arg(columns, shadow),
             QString("INSERT INTO People (%1) VALUES (%2, 'Bob', 'bob@example.org')").arg(columns, shadow),
             QString("INSERT INTO People (%1) VALUES (%2, 'Cy', 'cy@example.org')").arg(columns, nullShadow)},
            &error),
        qPrintable(error));

    runMailing(mailingrun::document(m_db, "People"));
    QCOMPARE(m_engine->state(), State::Ended);
    if (expected.isEmpty()) {
        // Refused by name before anything is sent.
        QCOMPARE(m_engine->endReason(), qint32(lw::kEndDatabaseError));
        QVERIFY(sentTo().isEmpty());
        QVERIFY2(m_engine->statusList().lines().join('|').contains("\"People\""),
                 qPrintable(m_engine->statusList().lines().join('|')));
        return;
    }
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QStringList names = mailingrun::recipientNames(m_fake->jobs);
    names.sort(Qt::CaseInsensitive);
    QCOMPARE(names, (QStringList{"ann", "bob", "cy"}));
    // Each row marked once, its own column named rowid as it was.
    QCOMPARE(queryAsOtherTool(
                 m_db, "SELECT Name, TavIsSent, TavSendCount, rowid IS NULL FROM People ORDER BY Name"),
             (QStringList{"Ann 1 1 0", "Bob 1 1 0", "Cy 1 1 1"}));
}

void TestRecipientTable::rowChangedDuringTheRunIsLeftOut_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("reportLine");

    const QString otherPerson = "Left out: another program changed the table during the mailing; a mailing to "
                                "those not yet sent reaches them";
    // The last row deleted and a row already sent added: it takes the old row id.
    QTest::newRow("its id taken by another person")
        << QStringList{"DELETE FROM R WHERE Name = 'c'",
                       "INSERT INTO R VALUES ('d', 'd@example.org', 1, '2024-12-01', 1)"}
        << QStringList{"a 1 1", "b 1 1", "d 1 1"}
        << "c@example.org " + otherPerson + " / Line in database is : 3\r\n"
        << "1 left out: another program changed the table during the mailing; a mailing to those not yet "
           "sent reaches them";
    QTest::newRow("the same person marked sent elsewhere")
        << QStringList{"UPDATE R SET TavIsSent = 1, TavSendCount = 1 WHERE Name = 'c'"}
        << QStringList{"a 1 1", "b 1 1", "c 1 1"}
        << "Left out: changed since the mailing began, no longer selected by its condition / Line in database "
           "is : 3\r\n"
        << "1 left out: changed since the mailing began, no longer selected by its condition";
}

void TestRecipientTable::rowChangedDuringTheRunIsLeftOut()
{
    QFETCH(QStringList, change);
    QFETCH(QStringList, marked);
    QFETCH(QString, logLine);
    QFETCH(QString, reportLine);
    QString error;
    QVERIFY2(runAsOtherTool(m_db, unsentTable({"a", "b", "c"}), &error), qPrintable(error));
    startHeldRun(mailingrun::document(m_db, "R", kNotYetSent));
    for (int i = 0; i < 5 && !m_held->isHolding(); ++i) {
        m_clock->advance(1);
        settle();
    }
    QVERIFY(m_held->isHolding());
    QCOMPARE(sentTo(), QStringList{"a@example.org"});

    QVERIFY2(runAsOtherTool(m_db, change, &error), qPrintable(error));
    acceptAll();
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QCOMPARE(sentTo(), (QStringList{"a@example.org", "b@example.org"}));
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Name, TavIsSent, TavSendCount FROM R ORDER BY Name"), marked);
    // Logged with its row, and counted in the report.
    QVERIFY2(badMailLog().contains(logLine), qPrintable(badMailLog()));
    const QStringList report = m_engine->statusList().lines();
    QVERIFY2(report.contains(reportLine), qPrintable(report.join('|')));
    QVERIFY2(report.contains("2 e-mails sent"), qPrintable(report.join('|')));
}

void TestRecipientTable::tableRenumberedDuringTheRun_data()
{
    QTest::addColumn<QString>("create");
    // "pause": between two groups of 5; "server": while the 6th message is at the server.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("lastId"); // the largest row id after the VACUUM
    QTest::addColumn<int>("mailed");     // the first so many people got their message
    QTest::addColumn<int>("marked");     // and the first so many are marked sent
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<qint32>("reason");

    const QString plain = "CREATE TABLE R (Name TEXT, Email TEXT, TavIsSent BOOLEAN, TavDateSent DATETIME, "
                          "TavSendCount INTEGER)";
    // The rest of the table has moved: each row is left out, none mailed under another's key.
    QTest::newRow("renumbered between two groups") << plain << "pause" << "15" << 5 << 5 << 10
                                                   << qint32(lw::kEndFinished);
    // That message went to its own person, whose key now names another: the run stops and says so.
    QTest::newRow("renumbered while a message is at the server")
        << plain << "server" << "15" << 6 << 5 << 0 << qint32(lw::kEndStatusNotRecorded);
    QTest::newRow("ids kept by an integer primary key")
        << "CREATE TABLE R (Id INTEGER PRIMARY KEY, Name TEXT, Email TEXT, TavIsSent BOOLEAN, "
           "TavDateSent DATETIME, TavSendCount INTEGER)"
        << "server" << "29" << 15 << 15 << 0 << qint32(lw::kEndFinished);
}

void TestRecipientTable::tableRenumberedDuringTheRun()
{
    QFETCH(QString, create);
    QFETCH(QString, moment);
    QFETCH(QString, lastId);
    QFETCH(int, mailed);
    QFETCH(int, marked);
    QFETCH(int, leftOut);
    QFETCH(qint32, reason);

    // 30 rows, those of even row ids deleted: 15 people, p01@example.org, p03@example.org ...
    QStringList statements{create};
    QStringList people;
    for (int i = 1; i <= 30; ++i) {
        const QString name = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        statements << QStringLiteral("INSERT INTO R (Name, Email, TavIsSent, TavSendCount) "
                                     "VALUES ('%1', '%1@example.org', 0, 0)")
                          .arg(name);
        if (i % 2 == 1)
            people << name;
    }
    statements << "DELETE FROM R WHERE rowid % 2 = 0";
    QString error;
    QVERIFY2(runAsOtherTool(m_db, statements, &error), qPrintable(error));

    appSettings().m_mailsPerGroup = moment == "pause" ? 5 : 100;
    startHeldRun(mailingrun::document(m_db, "R"));
    bool vacuumed = false;
    acceptAll([&] {
        const bool now = moment == "pause" ? m_engine->state() == State::GroupPause
                                           : m_held->isHolding() && m_held->jobs.size() == 6;
        if (vacuumed || !now)
            return;
        vacuumed = true;
        if (!runAsOtherTool(m_db, {"VACUUM"}, &error))
            vacuumed = false;
    });
    QVERIFY2(vacuumed, qPrintable(error));
    QCOMPARE(queryAsOtherTool(m_db, "SELECT max(rowid) FROM R"), QStringList{lastId});
    QCOMPARE(m_engine->state(), State::Ended);
    const QStringList report = m_engine->statusList().lines();
    QVERIFY2(m_engine->endReason() == reason, qPrintable(report.join('|')));

    // Nobody mailed under another's key, nobody marked who was not mailed.
    QStringList expectedMailed;
    for (const QString& name : people.mid(0, mailed))
        expectedMailed << name + "@example.org";
    QCOMPARE(m_committed, expectedMailed);
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Name FROM R WHERE TavIsSent = 1 ORDER BY Name"),
             people.mid(0, marked));
    if (mailed > marked) {
        // The one mailed and not marked is named, with what a later mailing would do.
        const QString named = expectedMailed.last();
        QVERIFY2(report.join('|').contains("The message to " + named + " (line 6 in database) was sent, but its "
                                           "status cannot be recorded"),
                 qPrintable(report.join('|')));
    }
    const QString otherPerson = "Left out: another program changed the table during the mailing; a mailing to "
                                "those not yet sent reaches them";
    QCOMPARE(badMailLog().count(otherPerson), leftOut);
    QVERIFY2(!badMailLog().contains("no longer selected"), qPrintable(badMailLog()));
    if (leftOut != 0)
        QVERIFY2(report.contains(QString::number(leftOut) +
                                 " left out: another program changed the table during the mailing; a mailing "
                                 "to those not yet sent reaches them"),
                 qPrintable(report.join('|')));

    // A mailing to those not yet sent reaches each of the others once.
    m_engine->closeDown();
    m_held = nullptr;
    appSettings().m_mailsPerGroup = 100;
    runMailing(mailingrun::document(m_db, "R", kNotYetSent));
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QCOMPARE(mailingrun::recipientNames(m_fake->jobs), people.mid(marked));
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Count(*) FROM R WHERE TavIsSent = 1 AND TavSendCount = 1"),
             QStringList{"15"});
}

void TestRecipientTable::statusWriteThatChangesNothingIsNotWritten_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("change");
    // The message at the server when another program changes the table (from 1), with what it does.
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("during");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("marked");
    const QStringList abc{"a", "b", "c"};
    QTest::newRow("a trigger ignores every update")
        << abc << "trigger" << 0 << QStringList() << QStringList() << QStringList();
    QTest::newRow("an update instead of the write")
        << abc << "instead" << 0 << QStringList() << QStringList() << QStringList();
    QTest::newRow("the row deleted while its message is on the wire")
        << abc << "" << 1 << QStringList{"DELETE FROM R WHERE Name = 'a'"} << QStringList{"a@example.org"}
        << QStringList();
    // The write by the row id alone would mark the newcomer, who never had a message.
    QTest::newRow("its id given to a newcomer while its message is on the wire")
        << QStringList{"a", "b", "c", "d", "e", "f"} << "" << 4
        << QStringList{"DELETE FROM R WHERE Name = 'd'",
                       "INSERT INTO R (rowid, Name, Email, TavIsSent, TavSendCount) "
                       "VALUES (4, 'n', 'n@example.org', 0, 0)"}
        << QStringList{"a@example.org", "b@example.org", "c@example.org", "d@example.org"}
        << QStringList{"a", "b", "c"};
    // An address column that compares without regard to case still tells the newcomer apart.
    QTest::newRow("its id given to a newcomer whose address differs in case only")
        << QStringList{"a", "b"} << "nocase" << 2
        << QStringList{"DELETE FROM R WHERE Name = 'b'",
                       "INSERT INTO R (rowid, Name, Email, TavIsSent, TavSendCount) "
                       "VALUES (2, 'n', 'B@Example.org', 0, 0)"}
        << QStringList{"a@example.org", "b@example.org"} << QStringList{"a"};
}

void TestRecipientTable::statusWriteThatChangesNothingIsNotWritten()
{
    QFETCH(QStringList, names);
    QFETCH(QString, change);
    QFETCH(int, at);
    QFETCH(QStringList, during);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, marked);
    QStringList statements = unsentTable(names);
    if (change == "nocase")
        statements.first().replace("Email TEXT", "Email TEXT COLLATE NOCASE");
    if (change == "trigger")
        statements << "CREATE TRIGGER KeepAsIs BEFORE UPDATE ON R BEGIN SELECT RAISE(IGNORE); END";
    if (change == "instead")
        statements << "CREATE TABLE Journal (Name TEXT)"
                   << "CREATE TRIGGER Redirect BEFORE UPDATE ON R BEGIN "
                      "INSERT INTO Journal VALUES (old.Name); SELECT RAISE(IGNORE); END";
    QString error;
    QVERIFY2(runAsOtherTool(m_db, statements, &error), qPrintable(error));

    startHeldRun(mailingrun::document(m_db, "R", kNotYetSent));
    bool changed = during.isEmpty();
    acceptAll([&] {
        if (changed || !m_held->isHolding() || m_held->jobs.size() != at)
            return;
        changed = true;
        if (!runAsOtherTool(m_db, during, &error))
            changed = false;
    });
    QVERIFY2(changed, qPrintable(error));
    // A newcomer really took the id of the row whose message was on the wire.
    if (during.join(' ').contains(QString("VALUES (%1, 'n'").arg(at)))
        QCOMPARE(queryAsOtherTool(m_db, QString("SELECT Name FROM R WHERE rowid = %1").arg(at)), QStringList{"n"});

    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndStatusNotRecorded));
    // The next message may have gone ahead, its end held back: it is dropped, never final.
    QCOMPARE(m_committed, sent);
    QVERIFY2(!sentTo().contains("n@example.org"), qPrintable(sentTo().join('|')));
    // Nobody marked who was not sent, and a mailing to those not yet sent still reaches everyone left.
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Name FROM R WHERE TavIsSent = 1 ORDER BY Name"), marked);
    if (!sent.isEmpty()) {
        const QString report = m_engine->statusList().lines().join('|');
        QVERIFY2(report.contains(QString("The message to %1 (line %2 in database) was sent, but its status "
                                         "cannot be recorded")
                                     .arg(sent.last())
                                     .arg(at)),
                 qPrintable(report));
    }
}

void TestRecipientTable::rowsThatShareAnAddressAreToldApart_data()
{
    // Each person as "Name id address", the address before "@example.org".
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<bool>("integerKey"); // the ids are an INTEGER PRIMARY KEY, kept by a VACUUM
    // "pause": between two groups of one, after the first person's; "atServer N": while the Nth
    // message is at the server.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("mailed"); // the first run's messages, by their subjects' names
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<qint32>("reason");
    QTest::addColumn<int>("leftOut");
    // Each person's messages after a mailing to those not yet sent, "Name count".
    QTest::addColumn<QStringList>("total");

    const QStringList family{"Ann 1 ann", "Cat 4 fam", "Ed 5 ed", "Dan 6 fam", "Fay 7 fay", "Gus 8 gus"};
    const QStringList vacuum{"VACUUM"};
    const auto once = [](const QStringList& names, const QString& twice = QString()) {
        QStringList counts;
        for (const QString& name : names)
            counts << name + (name == twice ? " 2" : " 1");
        return counts;
    };
    const QStringList all{"Ann", "Cat", "Ed", "Dan", "Fay", "Gus"};
    // Cat 4 -> 2 and Dan 6 -> 4: Cat's key names Dan, who shares her address. Cat had her
    // message and cannot be marked: the run stops there, naming her; Dan is never marked for it.
    QTest::newRow("renumbered while her message is at the server")
        << family << false << "atServer 2" << vacuum << QStringList{"Ann", "Cat"} << QStringList{"Ann"}
        << qint32(lw::kEndStatusNotRecorded) << 0 << once(all, "Cat");
    // Her row was read for her message before the VACUUM, while the first message was at the server.
    QTest::newRow("renumbered while the message before hers is at the server")
        << family << false << "atServer 1" << vacuum << QStringList{"Ann", "Cat"} << QStringList{"Ann"}
        << qint32(lw::kEndStatusNotRecorded) << 0 << once(all, "Cat");
    // At her turn her key names Dan: neither is mailed under the other's key, both are named.
    QTest::newRow("renumbered before her turn")
        << family << false << "pause" << vacuum << QStringList{"Ann"} << QStringList{"Ann"}
        << qint32(lw::kEndFinished) << 5 << once(all);
    const QStringList three{"Ann 1 ann", "Cat 3 fam", "Dan 4 fam", "Eve 5 fam", "Gus 6 gus"};
    const QStringList threeNames{"Ann", "Cat", "Dan", "Eve", "Gus"};
    QTest::newRow("three share an address, renumbered while the message before is at the server")
        << three << false << "atServer 1" << vacuum << QStringList{"Ann", "Cat"} << QStringList{"Ann"}
        << qint32(lw::kEndStatusNotRecorded) << 0 << once(threeNames, "Cat");
    QTest::newRow("three share an address, renumbered before their turn")
        << three << false << "pause" << vacuum << QStringList{"Ann"} << QStringList{"Ann"}
        << qint32(lw::kEndFinished) << 4 << once(threeNames);
    // Cat deleted and her id given to a newcomer at her address while her message is out.
    QTest::newRow("a newcomer at her address takes her id")
        << QStringList{"Ann 1 ann", "Cat 4 fam", "Ed 5 ed", "Dan 6 fam"} << true << "atServer 2"
        << QStringList{"DELETE FROM R WHERE Name = 'Cat'",
                       "INSERT INTO R (Id, Name, Email, TavIsSent, TavSendCount) "
                       "VALUES (4, 'New', 'fam@example.org', 0, 0)"}
        << QStringList{"Ann", "Cat"} << QStringList{"Ann"} << qint32(lw::kEndStatusNotRecorded) << 0
        << once({"Ann", "Cat", "Ed", "Dan", "New"});
    // Where nobody else has the address, the address alone tells the person: a corrected name
    // still has its message, with the name as it is now.
    QTest::newRow("a name corrected before its turn")
        << family << false << "pause" << QStringList{"UPDATE R SET Name = 'Edward' WHERE Name = 'Ed'"}
        << QStringList{"Ann", "Cat", "Edward", "Dan", "Fay", "Gus"}
        << QStringList{"Ann", "Cat", "Edward", "Dan", "Fay", "Gus"} << qint32(lw::kEndFinished) << 0
        << once({"Ann", "Cat", "Edward", "Dan", "Fay", "Gus"});
    // Another letter case is another address, whoever compares them.
    QTest::newRow("an address changed in case only before its turn")
        << family << false << "pause" << QStringList{"UPDATE R SET Email = 'ED@example.org' WHERE Name = 'Ed'"}
        << QStringList{"Ann", "Cat", "Dan", "Fay", "Gus"} << QStringList{"Ann", "Cat", "Dan", "Fay", "Gus"}
        << qint32(lw::kEndFinished) << 1 << once(all);
}

void TestRecipientTable::rowsThatShareAnAddressAreToldApart()
{
    QFETCH(QStringList, people);
    QFETCH(bool, integerKey);
    QFETCH(QString, moment);
    QFETCH(QStringList, change);
    QFETCH(QStringList, mailed);
    QFETCH(QStringList, marked);
    QFETCH(qint32, reason);
    QFETCH(int, leftOut);
    QFETCH(QStringList, total);

    QStringList statements{QStringLiteral("CREATE TABLE R (%1Name TEXT, Email TEXT, TavIsSent BOOLEAN, "
                                          "TavDateSent DATETIME, TavSendCount INTEGER)")
                               .arg(integerKey ? "Id INTEGER PRIMARY KEY, " : "")};
    for (const QString& person : people) {
        const QStringList p = person.split(' ');
        statements << QStringLiteral("INSERT INTO R (%1, Name, Email, TavIsSent, TavSendCount) "
                                     "VALUES (%2, '%3', '%4@example.org', 0, 0)")
                          .arg(integerKey ? "Id" : "rowid", p[1], p[0], p[2]);
    }
    QString error;
    QVERIFY2(runAsOtherTool(m_db, statements, &error), qPrintable(error));

    appSettings().m_mailsPerGroup = moment == "pause" ? 1 : 100;
    startHeldRun(mailingrun::document(m_db, "R"));
    bool changed = false;
    acceptAll([&] {
        const bool now = moment == "pause"
                             ? m_engine->state() == State::GroupPause
                             : m_held->isHolding() && m_held->jobs.size() == moment.section(' ', 1).toInt();
        if (changed || !now)
            return;
        changed = runAsOtherTool(m_db, change, &error);
    });
    QVERIFY2(changed, qPrintable(error));
    if (integerKey) // the newcomer really has her id
        QCOMPARE(queryAsOtherTool(m_db, "SELECT Name FROM R WHERE Id = 4"), QStringList{"New"});
    else if (change == QStringList{"VACUUM"})
        QCOMPARE(queryAsOtherTool(m_db, "SELECT max(rowid) FROM R"), QStringList{QString::number(people.size())});

    QCOMPARE(m_engine->state(), State::Ended);
    const QString report = m_engine->statusList().lines().join('|');
    QVERIFY2(m_engine->endReason() == reason, qPrintable(report));
    QCOMPARE(m_committedNames, mailed);
    // Nobody marked who was not mailed.
    QStringList markedNames = queryAsOtherTool(m_db, "SELECT Name FROM R WHERE TavIsSent = 1");
    markedNames.sort();
    QStringList expectedMarked = marked;
    expectedMarked.sort();
    QCOMPARE(markedNames, expectedMarked);
    if (reason == lw::kEndStatusNotRecorded) {
        // The one mailed and not marked is named, by address and line.
        const QString named = QString("The message to fam@example.org (line %1 in database) was sent, but its "
                                      "status cannot be recorded")
                                  .arg(mailed.size());
        QVERIFY2(report.contains(named), qPrintable(report));
    }
    // Whoever was left out is named in the log, with the address the run took.
    const QString otherPerson = "Left out: another program changed the table during the mailing; a mailing to "
                                "those not yet sent reaches them";
    QCOMPARE(badMailLog().count(otherPerson), leftOut);
    if (moment == "pause" && leftOut > 1)
        QCOMPARE(badMailLog().count("fam@example.org " + otherPerson), people.join(' ').count(" fam"));

    // A mailing to those not yet sent reaches everyone else, once.
    const QStringList firstRun = m_committedNames;
    m_engine->closeDown();
    m_held = nullptr;
    appSettings().m_mailsPerGroup = 100;
    runMailing(mailingrun::document(m_db, "R", kNotYetSent));
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QStringList all = firstRun;
    for (const lw::SmtpJob& job : std::as_const(m_fake->jobs))
        all << subjectName(job);
    QStringList counts;
    for (const QString& entry : std::as_const(total)) {
        const QString name = entry.section(' ', 0, 0);
        counts << name + ' ' + QString::number(all.count(name));
    }
    QCOMPARE(counts, total);
    QCOMPARE(all.size(), [&] {
        int sum = 0;
        for (const QString& entry : std::as_const(total))
            sum += entry.section(' ', 1).toInt();
        return sum;
    }());
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Count(*) FROM R WHERE TavIsSent = 1"),
             QStringList{QString::number(queryAsOtherTool(m_db, "SELECT Count(*) FROM R").value(0).toInt())});
}

void TestRecipientTable::startWaitsForAnotherProgramsWrite_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("sends"); // false: the lock outlasts the wait, and nothing is sent
    for (const QString journal : {"wal", "delete"}) {
        QTest::addRow("%s, another program's write of 1.5 s", qPrintable(journal)) << journal << 1500 << true;
        QTest::addRow("%s, another program's write of 3 s", qPrintable(journal)) << journal << 3000 << true;
    }
    QTest::newRow("wal, a lock that outlasts the wait") << "wal" << 7000 << false;
}

void TestRecipientTable::startWaitsForAnotherProgramsWrite()
{
    QFETCH(QString, journal);
    QFETCH(int, holdMs);
    QFETCH(bool, sends);
    QString error;
    QVERIFY2(runAsOtherTool(m_db,
                            QStringList{"PRAGMA journal_mode = " + journal} + unsentTable({"a", "b", "c"}) +
                                QStringList{"CREATE TABLE Other (n INTEGER)", "INSERT INTO Other VALUES (0)"},
                            &error),
             qPrintable(error));
    QCOMPARE(queryAsOtherTool(m_db, "PRAGMA journal_mode"), QStringList{journal});

    auto transport = std::make_unique<FakeMailTransport>();
    m_fake = transport.get();
    m_engine = std::make_unique<SendingEngine>(mailingrun::document(m_db, "R", kNotYetSent), false, QString(),
                                               *m_clock, std::make_unique<ScriptedConnectionProbe>(),
                                               std::move(transport));
    m_engine->load();
    {
        // The run starts while the other program holds its write.
        OtherWriter other(m_db, holdMs);
        QVERIFY(other.waitForLock());
        mailingrun::runToEnd(*m_engine, *m_clock);
    }
    QCOMPARE(m_engine->state(), State::Ended);
    const QString report = m_engine->statusList().lines().join('|');
    if (!sends) {
        QVERIFY2(m_engine->endReason() == lw::kEndStatusNotRecorded, qPrintable(report));
        QVERIFY(m_fake->jobs.isEmpty());
        QVERIFY2(report.contains("database is locked"), qPrintable(report));
        QCOMPARE(queryAsOtherTool(m_db, "SELECT Count(*) FROM R WHERE TavIsSent = 1"), QStringList{"0"});
        return;
    }
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(report));
    QCOMPARE(sentTo(), (QStringList{"a@example.org", "b@example.org", "c@example.org"}));
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Count(*) FROM R WHERE TavIsSent = 1 AND TavSendCount = 1"),
             QStringList{"3"});
    QCOMPARE(queryAsOtherTool(m_db, "SELECT n FROM Other"), QStringList{"1"});
    QCOMPARE(queryAsOtherTool(m_db, "PRAGMA journal_mode"), QStringList{journal});
}

void TestRecipientTable::savedQueryTellsHowManyStatusesWereNotRecorded()
{
    QString error;
    QVERIFY2(runAsOtherTool(m_db, unsentTable({"a", "b"}) << "CREATE VIEW V AS SELECT * FROM R", &error),
             qPrintable(error));
    runMailing(mailingrun::document(m_db, "V", kNotYetSent));
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QCOMPARE(sentTo(), (QStringList{"a@example.org", "b@example.org"}));
    // A view cannot be marked: each status is logged, and the run goes on.
    QCOMPARE(badMailLog().count("Cannot updating database."), 2);
    // The end box says how many, and what a mailing to those not yet sent would do.
    const QString notRecorded = "2 statuses not recorded: a mailing to those not yet sent would mail these "
                                "recipients again.";
    const QStringList asked = m_prompter->askedTexts();
    QVERIFY2(!asked.isEmpty() && asked.first().startsWith(lw::text::loadText(196)) &&
                 asked.first().contains(notRecorded),
             qPrintable(asked.join('|')));
    QVERIFY2(m_engine->statusList().lines().contains(notRecorded),
             qPrintable(m_engine->statusList().lines().join('|')));
}

void TestRecipientTable::sendCountAtItsLimitStillMarksTheRow()
{
    QString error;
    QVERIFY2(
        runAsOtherTool(m_db,
                       {"CREATE TABLE R (Name TEXT, Email TEXT, TavIsSent BOOLEAN, TavDateSent DATETIME, "
                        "TavSendCount INTEGER)",
                        "INSERT INTO R VALUES ('a', 'a@example.org', 0, NULL, 32767)",
                        "INSERT INTO R VALUES ('b', 'b@example.org', 0, NULL, 32766)"},
                       &error),
        qPrintable(error));
    runMailing(mailingrun::document(m_db, "R"));
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Name, TavIsSent, TavSendCount FROM R ORDER BY Name"),
             (QStringList{"a 1 32767", "b 1 32767"}));
}

void TestRecipientTable::reportCountsAddUp()
{
    QString error;
    QVERIFY2(runAsOtherTool(
                 m_db,
                 {"CREATE TABLE R (Name TEXT, Email TEXT)", "INSERT INTO R VALUES ('a', 'a@example.org')",
                  "INSERT INTO R VALUES ('n', NULL)", "INSERT INTO R VALUES ('b', 'b@example.org')",
                  "INSERT INTO R VALUES ('e', '')", "INSERT INTO R VALUES ('x', 'not-an-address')",
                  "INSERT INTO R VALUES ('c', 'c@example.org')"},
                 &error),
             qPrintable(error));
    appSettings().m_updateDatabaseWhileSending = false;
    runMailing(mailingrun::document(m_db, "R"));
    QVERIFY2(m_engine->endReason() == lw::kEndFinished, qPrintable(m_engine->statusList().lines().join('|')));
    const QStringList report = m_engine->statusList().lines();
    // 5 addresses (the Null one is none) = 3 sent + 1 not sent + 1 empty.
    for (const QString& line :
         {QStringLiteral("5 addresses present in the database"), QStringLiteral("3 e-mails sent"),
          QStringLiteral("1  e_mails isn't sent"), QStringLiteral("1 empty address"),
          QStringLiteral("1 record without an address (Null)")})
        QVERIFY2(report.contains(line), qPrintable(line + " not in " + report.join('|')));
    // Each one logged with its row.
    const QString log = badMailLog();
    for (const QString& line : {QStringLiteral("Empty or incorrect address : / Line in database is : 2\r\n"),
                                QStringLiteral("Empty or incorrect address : / Line in database is : 4\r\n"),
                                QStringLiteral("Empty or incorrect address : not-an-address\r\n")})
        QVERIFY2(log.contains(line), qPrintable(line + " not in " + log));
}

void TestRecipientTable::runThatFailsBeforeItsFirstMessageAddsNoStatusColumns_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<qint32>("reason");
    QTest::newRow("no connection") << "connection" << qint32(lw::kEndNoConnection);
    QTest::newRow("stopped while waiting") << "stop" << qint32(lw::kEndCancelled);
    QTest::newRow("status cannot be recorded") << "trigger" << qint32(lw::kEndStatusNotRecorded);
}

void TestRecipientTable::runThatFailsBeforeItsFirstMessageAddsNoStatusColumns()
{
    QFETCH(QString, failure);
    QFETCH(qint32, reason);
    QStringList statements{"CREATE TABLE R (Name TEXT, Email TEXT, TavSendCount INTEGER)",
                           "INSERT INTO R VALUES ('a', 'a@example.org', NULL)",
                           "INSERT INTO R VALUES ('b', 'b@example.org', NULL)"};
    if (failure == "trigger")
        statements << "CREATE TRIGGER KeepAsIs BEFORE UPDATE ON R BEGIN SELECT RAISE(IGNORE); END";
    QString error;
    QVERIFY2(runAsOtherTool(m_db, statements, &error), qPrintable(error));

    auto transport = std::make_unique<FakeMailTransport>();
    m_fake = transport.get();
    auto probe = std::make_unique<ScriptedConnectionProbe>();
    if (failure != "trigger")
        probe->answer = lw::ConnectionProbe::Connecting;
    m_engine = std::make_unique<SendingEngine>(mailingrun::document(m_db, "R"), false, QString(), *m_clock,
                                               std::move(probe), std::move(transport));
    m_engine->load();
    if (failure == "stop") {
        m_prompter->answer(lw::Prompter::Answer::Yes);
        m_engine->confirmCancelRun();
    }
    mailingrun::runToEnd(*m_engine, *m_clock);
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), reason);
    QVERIFY(m_fake->jobs.isEmpty());
    // The table as it was: no column added, no value changed.
    QCOMPARE(queryAsOtherTool(m_db, "SELECT group_concat(name, ' ') FROM pragma_table_info('R')"),
             QStringList{"Name Email TavSendCount"});
    QCOMPARE(queryAsOtherTool(m_db, "SELECT Count(*) FROM R WHERE TavSendCount IS NULL"), QStringList{"2"});
}

QTEST_GUILESS_MAIN(TestRecipientTable)
#include "test_RecipientTable.moc"
