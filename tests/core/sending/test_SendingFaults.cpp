/*
 * Runs a SendingEngine while the server, the database, the records or the user get in its way,
 * then checks its counters against what the server took, the TavIsSent marks in the file and the
 * bad mail log. The tests with a server use real sockets on the loopback address and set the port
 * in appSettings() before creating the engine. The engine's own time comes from a manual clock
 * that the waiting loops advance, so a loop has to keep both the event loop and that clock going.
 * Two tests interrupt a run and then send the rest with a second engine, which relies on the marks
 * the first one left.
 */
#include "sending/SendingEngine.h"

#include "FakeMailTransport.h"
#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "SendingFixture.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "database/JetConnection.h"
#include "recipients/ConditionForms.h"
#include "sending/BadMailLog.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

// Stands between the engine and the SMTP server: it forwards both ways until told to vanish,
// when it drops every connection and stops listening; it comes back on the same port.
class VanishingProxy : public QObject
{
public:
    // Only stores the server's port and wires up the listener; nothing is accepted before
    // listen(). Signals are connected to lambdas with a context object, which needs no Q_OBJECT
    // here.
    VanishingProxy(int serverPort) : m_serverPort(serverPort)
    {
        // One newConnection signal can stand for several waiting connections, hence the loop until
        // none is pending.
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection()) {
                // The upstream socket is a child of the client socket, so deleting the client also
                // closes the side towards the server. Each socket is the context of the other's
                // lambda, so no lambda runs once its target is gone.
                auto* upstream = new QTcpSocket(client);
                upstream->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_serverPort));
                connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                // disconnectFromHost() still writes out what is buffered, so a last reply from the
                // server reaches the engine before the connection closes.
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                // Clients delete themselves on disconnect; the QPointer entry then turns null
                // instead of dangling.
                m_clients.append(client);
            }
        });
    }
    // Port 0 lets the system choose a free port. Passing the earlier port brings the proxy back
    // where the settings still point. Returns false if the port cannot be taken.
    bool listen(quint16 port = 0) { return m_listener.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_listener.serverPort(); }
    void vanish()
    {
        // The listener closes first, so an engine that reconnects as soon as its connection drops
        // is refused.
        m_listener.close();
        // abort() discards buffered data and emits disconnected at once, but deleteLater() waits
        // for the event loop, so no socket is destroyed while this loop runs.
        for (const QPointer<QTcpSocket>& client : std::as_const(m_clients))
            if (client)
                client->abort();
        m_clients.clear();
    }

private:
    int m_serverPort;
    QTcpServer m_listener;
    QList<QPointer<QTcpSocket>> m_clients;
};

} // namespace

// QTest runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row. The helpers below stand outside the slots section, or they would be taken for
// tests.
class TestSendingFaults : public QObject, private SendingFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void serverVanishesMidGroupAndComesBack();
    void hostileRowsAreSentOrLogged();
    void serverEndingConnectionsLosesNoRecipient_data();
    void serverEndingConnectionsLosesNoRecipient();
    void stopWhileTheServerHoldsItsAnswer();
    void stopBeforeTheServerHasTheMessageKeepsTheRecord();
    void databaseLockedMidRunSendsNobodyTwice();
    void refusalsWhileTheDatabaseIsBusyAreEachKept();

private:
    void runToEnd(SendingEngine& engine, int limitMs);
    // A second run of the document for the recipients not yet marked as sent, as a user
    // resumes an interrupted mailing; it must finish.
    void sendTheRest(const lw::SendingDocument& d);
};

void TestSendingFaults::initTestCase()
{
    // The tests compare report and log texts word for word in English.
    useEnglish();
}

void TestSendingFaults::init()
{
    setUpRun();
    appSettings().m_emailValidation = 1;
}

void TestSendingFaults::cleanup()
{
    tearDownRun();
}

// Drives the engine until it ends or limitMs of real time have passed. Running out of time is not
// reported here, so callers have to check the state or the end reason afterwards.
void TestSendingFaults::runToEnd(SendingEngine& engine, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (engine.state() != State::Ended && clock.elapsed() < limitMs) {
        if (engine.state() == State::Waiting)
            QTest::qWait(30); // the probe connects in real time
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The manual clock stands still while a message is on the wire. Otherwise it would move
        // one step per pass, far faster than the sockets work, and the engine would see a prompt
        // server as a slow one.
        if (engine.state() != State::Sending || !engine.isMessageOnWire())
            m_clock->advance(1);
    }
}

void TestSendingFaults::sendTheRest(const lw::SendingDocument& d)
{
    // A copy, so the caller's document keeps its own condition.
    lw::SendingDocument rest = d;
    rest.condition = lw::condition::sqlFromStoredCondition(QStringLiteral("TavIsSent\u00a71\u00a70\u00a70"));
    rest.conditionText = rest.condition.text;
    SendingEngine again(rest, false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    again.load();
    runToEnd(again, 30000);
    // A failure here returns from this helper only; callers test currentTestFailed() to stop as
    // well.
    QCOMPARE(again.endReason(), qint32(lw::kEndFinished));
    again.closeDown();
}

void TestSendingFaults::serverVanishesMidGroupAndComesBack()
{
    constexpr int kCount = 300;
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    VanishingProxy proxy(server.port());
    QVERIFY(proxy.listen());
    // Read now because serverPort() gives 0 once the listener is closed, and the proxy must return
    // on this very port.
    const quint16 port = proxy.port();
    // The engine talks to the proxy, not to the server. The server itself keeps running, so its
    // list of messages spans both runs.
    appSettings().m_smtpPort = port;

    const QString db = makeClients(kCount);
    QVERIFY(!db.isEmpty());
    const lw::SendingDocument d = document(db);

    SendingEngine engine(d, false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    // The server goes away in the middle of the group, after some messages went through.
    connect(&engine, &SendingEngine::viewChanged, &proxy, [&engine, &proxy] {
        if (engine.processed() == 40)
            proxy.vanish();
    });
    engine.load();
    runToEnd(engine, 30000);
    QCOMPARE(engine.state(), State::Ended);
    QCOMPARE(engine.endReason(), qint32(lw::kEndSessionFailed));
    QVERIFY2(m_prompter->asked().size() >= 1, "the run did not report the lost server");
    QVERIFY(engine.statusList().lines().value(0).startsWith("Connection failed to : 127.0.0.1"));
    engine.closeDown();

    // Nothing counted as sent that the server did not accept.
    auto marked = [&db] {
        // Opens its own connection on each call and so reads what is stored in the file, not what
        // the engine believes. If the select fails, the set stays empty.
        QSet<QString> set;
        const auto c = lw::JetConnection::open(db);
        auto q = c->select("SELECT Email FROM Clients WHERE TavIsSent = 1");
        while (q && q->next())
            set << q->value(0).toString();
        return set;
    };
    QSet<QString> accepted;
    for (const auto& m : server.messages())
        accepted << m.recipients.value(0);
    // Some of the 40 processed records may lack a mark when the connections drop, so the bound
    // leaves room for five.
    QVERIFY(marked().size() >= 35);
    // Checked in one direction only: a message may have been accepted although its confirmation
    // was lost with the connection, and that recipient rightly stays unmarked.
    QVERIFY(marked().subtract(accepted).isEmpty());
    QCOMPARE(engine.sent(), int(marked().size()));

    // The server is back: the rest goes out, and every recipient ends up marked.
    QVERIFY(proxy.listen(port));
    sendTheRest(d);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(marked().size(), kCount);
    accepted.clear();
    for (const auto& m : server.messages())
        accepted << m.recipients.value(0);
    // Counts distinct recipients, not messages, because one whose confirmation was lost in the
    // first run is sent to again in the second.
    QCOMPARE(accepted.size(), kCount);
}

void TestSendingFaults::hostileRowsAreSentOrLogged()
{
    constexpr int kCount = 10000;
    const QString db = m_env->root() + "/hostile.db";
    QVERIFY(RecipientsFixture::build(db, {"CREATE TABLE Clients (Name TEXT(50), Email TEXT(100), Town MEMO)"}));
    // Eight names meet seven address patterns. The two numbers share no factor, so the pairs
    // repeat only after 56 rows and each name is tried with each pattern. The NUL is added as a
    // QChar because a QString made from a C string ends at the first NUL.
    const QStringList names{
        "Ann\r\nBcc: evil@example.org", QString("Nul") + QChar(0) + "Byte", "O'Brien \"Quote\"",
        "[Email] <b>", "Eve [Town]", "Line\nBreak", "Tab\tand\rCR", "Ren\u00e9e",
    };
    // %1 becomes the row number, which lets a failure be traced to its row.
    const QStringList emails{
        "ok%1@example.org",
        "x%1@example.org\r\nBcc: evil@example.org",
        "<y%1@example.org>",
        "z%1@example.org>\r\nRCPT TO:<evil@example.org",
        "",
        "w%1@exa[Name]mple.org",
        QString("nul%1@example.org") + QChar(0),
    };
    {
        const auto c = lw::JetConnection::open(db);
        QSqlDatabase sql = c->database();
        // One transaction for the whole filling; otherwise SQLite would commit each of the 10000
        // inserts to disk separately.
        sql.transaction();
        // Used for the statement that casts raw bytes to text, since a bound QString could not
        // carry an invalid UTF-8 sequence.
        QSqlQuery raw(sql);
        for (int i = 0; i < kCount; ++i) {
            // Rows 7, 1007 and so on up to 9007, ten in all, get a town of 102400 characters. The
            // others hold a field name in brackets inside the value itself.
            QString town = i % 1000 == 7 ? QString(100 * 1024, QChar('x')) : QString("Town [Name] %1").arg(i);
            QVERIFY(c->exec("INSERT INTO Clients VALUES (?, ?, ?)",
                            {names[i % names.size()], QString(emails[i % emails.size()]).replace("%1", QString::number(i)), town}));
        }
        // Bytes that are not UTF-8 in a text column.
        QVERIFY(raw.exec("UPDATE Clients SET Name = CAST(X'C328FFFE41' AS TEXT) WHERE rowid % 13 = 0"));
        QVERIFY(sql.commit());
    }
    lw::SendingDocument d;
    // Fields stand in the sender name, the subject and the body, so the hostile values reach
    // headers as well as text.
    d.fromName = "[Name] office";
    d.fromMail = "shop@example.org";
    d.subject = "News for [Name] in [Town]";
    d.body = "<p>Dear [Name] of [Town]</p>\r\n";
    d.isHtml = true;
    d.databasePath = db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";

    auto transport = std::make_unique<FakeMailTransport>();
    // Taken before the engine receives ownership; the pointer is good only as long as the engine
    // lives.
    FakeMailTransport* fake = transport.get();
    auto probe = std::make_unique<ScriptedConnectionProbe>();
    SendingEngine engine(d, false, QString(), *m_clock, std::move(probe), std::move(transport));
    engine.load();
    runToEnd(engine, 50000);
    QCOMPARE(engine.endReason(), qint32(lw::kEndFinished));
    // Every record was sent or logged.
    QCOMPARE(engine.processed(), kCount);
    // Each record must land in exactly one of the three counters, whatever its content.
    QCOMPARE(engine.sent() + engine.bad() + engine.empty(), kCount);
    QCOMPARE(engine.sent(), int(fake->jobs.size()));
    QVERIFY(engine.sent() >= kCount / 7); // at least every well-formed address

    // The header names of a plain message are the only ones any message may carry.
    auto headerNames = [](const QByteArray& message, QString* fault) {
        QSet<QByteArray> set;
        // Keeps the line end of the last header line, so each line split off at the line feed
        // should still end in a carriage return, and one empty piece remains at the end. Without a
        // blank line indexOf() gives -1 and a single character is left, which fails the line end
        // check.
        const QByteArray head = message.left(message.indexOf("\r\n\r\n") + 2);
        for (const QByteArray& line : head.split('\n')) {
            if (line.isEmpty())
                continue; // after the last line end
            // A lone line feed leaves a piece without the closing carriage return, and a lone
            // carriage return shows up inside a piece. The fault is not cleared, so it must be
            // checked after each message.
            if (!line.endsWith('\r') || line.chopped(1).contains('\r') || line.contains('\0'))
                *fault = "a bare line break or NUL in the header";
            if (line.startsWith(' ') || line.startsWith('\t'))
                continue; // folded
            set << line.left(line.indexOf(':')).toLower();
        }
        return set;
    };
    QString fault;
    // The check above makes sure there is a first job. A fault found in it here is reported by the
    // loop below, which starts with the same message.
    QSet<QByteArray> allowed = headerNames(fake->jobs.first().message, &fault);
    allowed << "content-transfer-encoding"; // only a body that is not plain ASCII needs one
    // Without this, a forged header in the first message would count as allowed in the others too.
    QVERIFY2(!allowed.contains("bcc"), "the first message already carries a forged header");
    for (const lw::SmtpJob& job : std::as_const(fake->jobs)) {
        // The recipient ends up in an SMTP command, where a line break would start another
        // command.
        QVERIFY2(!job.recipient.contains('\r') && !job.recipient.contains('\n') && !job.recipient.contains('<') &&
                     !job.recipient.contains(QChar(0)),
                 qPrintable(job.recipient));
        const QSet<QByteArray> names = headerNames(job.message, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + ": " + QString::fromUtf8(job.message.left(600))));
        const QSet<QByteArray> extra = names - allowed;
        QVERIFY2(extra.isEmpty(), (extra.values().join(',') + " in " + job.message.left(900)).constData());
    }
}

// The Email values whose record is marked as sent.
static QStringList markedClients(const QString& db)
{
    // A list keeps duplicates. The order is by character code, as in QStringList::sort(), so c10@
    // comes before c1@ because '0' is below '@'; expected lists must be sorted the same way.
    QStringList list;
    const auto c = lw::JetConnection::open(db);
    auto q = c->select("SELECT Email FROM Clients WHERE TavIsSent = 1 ORDER BY Email");
    while (q && q->next())
        list << q->value(0).toString();
    return list;
}

void TestSendingFaults::serverEndingConnectionsLosesNoRecipient_data()
{
    QTest::addColumn<int>("limitPerConnection");
    QTest::addColumn<QString>("closeAfterAccept");
    // Twelve messages at three per connection take at least four connections, so the engine has to
    // reconnect several times within the run.
    QTest::newRow("421 at MAIL after 3 messages") << 3 << "";
    QTest::newRow("closed right after the 250") << 0 << "now";
    QTest::newRow("closed unanswered at the next MAIL") << 0 << "at-mail";
}

void TestSendingFaults::serverEndingConnectionsLosesNoRecipient()
{
    QFETCH(int, limitPerConnection);
    QFETCH(QString, closeAfterAccept);
    constexpr int kCount = 12;
    SmtpTestServer::Options options;
    options.limitPerConnection = limitPerConnection;
    options.closeAfterAccept = closeAfterAccept;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    const QString db = makeClients(kCount);
    QVERIFY(!db.isEmpty());

    // Messages without attachment: each goes out while the previous one is being marked, its
    // end held back until the mark is written.
    SendingEngine engine(document(db), false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    engine.load();
    runToEnd(engine, 60000);
    QCOMPARE(engine.state(), State::Ended);
    // Prints the engine's report on failure, where a plain comparison would show just two numbers.
    QVERIFY2(engine.endReason() == lw::kEndFinished, qPrintable(engine.statusList().lines().join('\n')));
    QCOMPARE(engine.sent(), kCount);
    QCOMPARE(engine.bad(), 0);
    // A connection that ends after the confirmation, or before the next message is handed over,
    // must not leave a message in doubt.
    QCOMPARE(engine.inDoubt(), 0);
    engine.closeDown();

    // Collected in a list, so a recipient served twice would show as an extra entry.
    QStringList received;
    for (const auto& m : server.messages())
        received << m.recipients;
    QStringList expected;
    for (int i = 0; i < kCount; ++i)
        expected << QString("c%1@example.org").arg(i);
    QCOMPARE(received, expected); // every recipient once, in order
    // Sorted only after the order of delivery has been checked, because markedClients() returns
    // sorted addresses.
    expected.sort();
    QCOMPARE(markedClients(db), expected);
}

void TestSendingFaults::stopWhileTheServerHoldsItsAnswer()
{
    // The server reads the whole message and holds its answer for ten minutes.
    SmtpTestServer::Options options;
    options.dataDelaySeconds = 600;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    const QString db = makeClients(3);
    QVERIFY(!db.isEmpty());

    SendingEngine engine(document(db), false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    engine.load();
    QElapsedTimer clock;
    clock.start();
    // Until the first message is on the wire, handed over whole.
    while (!(engine.isMessageOnWire() &&
             engine.bar(SendingEngine::Bar::CurrentMail).label == QStringLiteral("100%")) &&
           engine.state() != State::Ended && clock.elapsed() < 20000) {
        // Runs the event loop in real time. The manual clock advances only until the message is on
        // the wire, as in runToEnd().
        QTest::qWait(30);
        if (!engine.isMessageOnWire())
            m_clock->advance(1);
    }
    // The loop also ends on its time limit or on an early end of the run, so the state it waited
    // for is checked.
    QVERIFY(engine.isMessageOnWire());
    QTest::qWait(300);

    // Stop, with the window's one-second ticks in real time.
    const qint64 took = stopWithTicks(engine, 15000);
    QCOMPARE(engine.state(), State::Ended);
    // The server would answer after 600 seconds, so ending within five shows that the stop does
    // not wait for it.
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QVERIFY(engine.commands().close);
    QCOMPARE(engine.endReason(), qint32(lw::kEndCancelled));
    QCOMPARE(engine.sent(), 0);
    QCOMPARE(engine.bad(), 0);
    // The whole message was handed over but not answered, so it is neither sent nor bad and has a
    // counter of its own.
    QCOMPARE(engine.inDoubt(), 1);

    // The report and the log say the message may or may not have arrived; it is not marked.
    const QStringList report = engine.statusList().lines();
    QCOMPARE(report.value(0), QString("Despatch cancelled"));
    QVERIFY2(report.filter(QRegularExpression("^1 in doubt: .*may or may not have been delivered")).size() == 1,
             qPrintable(report.join('\n')));
    QFile log(lw::badMailLogPath(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(logged.contains("The server did not confirm the message to c0@example.org, so it may or may not "
                             "have been delivered / Line in database is : 1"),
             qPrintable(logged));
    engine.closeDown();
    QVERIFY(markedClients(db).isEmpty());
}

void TestSendingFaults::stopBeforeTheServerHasTheMessageKeepsTheRecord()
{
    // Takes the connection and never greets.
    QTcpServer silent;
    // QTcpServer completes the connection by itself, so connecting succeeds and the engine is left
    // waiting for a greeting.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    appSettings().m_smtpPort = silent.serverPort();
    const QString db = makeClients(3);
    QVERIFY(!db.isEmpty());
    SendingEngine engine(document(db), false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    engine.load();
    QElapsedTimer clock;
    clock.start();
    while (!engine.isMessageOnWire() && engine.state() != State::Ended && clock.elapsed() < 20000) {
        QTest::qWait(30);
        m_clock->advance(1);
    }
    // The engine already reports a message on the wire while it waits for the greeting; this flag
    // alone does not mean that the server has received anything.
    QVERIFY(engine.isMessageOnWire());

    // The answer has to be in place before confirmCancelRun() asks the question.
    m_prompter->answer(lw::Prompter::Answer::Yes);
    engine.confirmCancelRun();
    clock.restart();
    // Unlike runToEnd(), this loop advances the clock although a message is on the wire, so time
    // goes on for the engine while it stops.
    while (engine.state() != State::Ended && clock.elapsed() < 15000) {
        QTest::qWait(250);
        m_clock->advance(1);
    }
    QCOMPARE(engine.state(), State::Ended);
    QCOMPARE(engine.endReason(), qint32(lw::kEndCancelled));
    // The counterpart of the test above: the server got no part of the message, so there is
    // nothing to doubt and the report below has no such line.
    QCOMPARE(engine.inDoubt(), 0);
    QCOMPARE(engine.statusList().lines(), (QStringList{"Despatch cancelled", "0 e-mails sent",
                                                       "Position in database kept in : " + engine.positionFile()}));
    // The message never reached the server: the record is not counted as taken, so resuming
    // from the position sends it.
    QCOMPARE(engine.processed(), 0);
    // The log says who stopped it.
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()))),
             QString("c0@example.org Sending stopped by the user / Line in database is : 1\r\n"));
    engine.closeDown();
    QVERIFY(markedClients(db).isEmpty());
}

void TestSendingFaults::databaseLockedMidRunSendsNobodyTwice()
{
    constexpr int kCount = 60;
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    const QString db = makeClients(kCount);
    QVERIFY(!db.isEmpty());
    const lw::SendingDocument d = document(db);

    // Another program takes the file for writing in the middle of the run, and keeps it.
    QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
    locker.setDatabaseName(db);
    QVERIFY(locker.open());
    QSqlQuery lock(locker);
    // Stays false if the lock could not be taken, so a later signal at the same count tries again,
    // and a lock already held is not requested twice.
    bool locked = false;
    SendingEngine engine(d, false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    connect(&engine, &SendingEngine::viewChanged, this, [&] {
        if (!locked && engine.processed() == 20)
            locked = lock.exec("BEGIN IMMEDIATE");
    });
    engine.load();
    runToEnd(engine, 30000);
    QVERIFY(locked);
    QCOMPARE(engine.endReason(), qint32(lw::kEndStatusNotRecorded));
    const QString report = engine.statusList().lines().join('\n');

    // Called while the other connection still holds its lock: BEGIN IMMEDIATE keeps out writers,
    // but reading goes on.
    auto marked = [&db] {
        QSet<QString> set;
        const auto c = lw::JetConnection::open(db);
        auto q = c->select("SELECT Email FROM Clients WHERE TavIsSent = 1");
        while (q && q->next())
            set << q->value(0).toString();
        return set;
    };
    auto delivered = [&server] {
        QStringList list;
        for (const auto& m : server.messages())
            list << m.recipients.value(0);
        return list;
    };
    // One message went out unmarked, the one the report names; the next one, whose end was
    // held back, never reached the server.
    QTRY_COMPARE(server.messages().size(), marked().size() + 1);
    // Taken before the second run adds its messages to the same server.
    const QStringList first = delivered();
    const QSet<QString> unmarked = QSet<QString>(first.begin(), first.end()) - marked();
    QCOMPARE(unmarked.size(), 1);
    QVERIFY2(report.startsWith("The message to " + *unmarked.begin() + " "), qPrintable(report));

    // The lock goes before closeDown() and the second run. The recipient served but not marked
    // must be marked before the rest is selected, or it would get a second message and the count
    // below would be 61.
    lock.exec("ROLLBACK");
    locker.close();
    engine.closeDown();

    // The rest, once the file is free: everybody gets exactly one message.
    sendTheRest(d);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(server.messages().size(), kCount);
    const QStringList all = delivered();
    // 60 messages to 60 different recipients: nobody was left out and nobody was served twice.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), kCount);
    QCOMPARE(marked().size(), kCount);
}

void TestSendingFaults::refusalsWhileTheDatabaseIsBusyAreEachKept()
{
    // From the 31st recipient on, the server refuses two of every three at RCPT.
    constexpr int kCount = 300;
    // Kept in row order, since the log is compared with it line by line at the end.
    QStringList refused;
    for (int i = 30; i < kCount; ++i)
        if (i % 3 != 0)
            refused << QString("c%1").arg(i);
    SmtpTestServer::Options options;
    // Anchored at both ends of the part before the @, so a name is refused only as a whole.
    options.rejectPattern = "^(" + refused.join('|') + ")@";
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();
    const QString db = makeClients(kCount);
    QVERIFY(!db.isEmpty());

    // Once 40 are stored, another program holds the file for two seconds: the 40th waits for
    // its mark while the two messages behind it are refused.
    {
        // The inner block ends the engine, the query and this connection object before
        // removeDatabase(), which expects the connection to be out of use.
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
        holder.setDatabaseName(db);
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        QObject release; // goes before the query it uses
        // The 40th stored message is c57: 30 from c0 to c29, then each third one from c30 on. The
        // two behind it, c58 and c59, are refused.
        bool held = false;
        SendingEngine engine(document(db), false, QString(), *m_clock, std::make_unique<lw::TcpConnectionProbe>());
        connect(&engine.statusList(), &lw::StatusList::changed, this, [&] {
            if (!held && engine.sent() == 40) {
                held = hold.exec("BEGIN IMMEDIATE");
                // The timer fires in the event loop that runToEnd() drives, so the lock is
                // released only when control returns to that loop.
                QTimer::singleShot(2000, &release, [&hold] { hold.exec("ROLLBACK"); });
            }
        });
        engine.load();
        runToEnd(engine, 60000);
        // Without the lock the run would pass the checks below without having met a busy file.
        QVERIFY(held);
        QCOMPARE(engine.state(), State::Ended);
        QVERIFY2(engine.endReason() == lw::kEndFinished, qPrintable(engine.statusList().lines().join('\n')));
        // 30 recipients before the refusals start, plus 90 of the 270 from c30 to c299, make 120;
        // the other 180 are refused.
        QCOMPARE(engine.sent(), 120);
        QCOMPARE(engine.bad(), 180);
        QCOMPARE(engine.processed(), kCount);
        engine.closeDown();
    }
    QSqlDatabase::removeDatabase("holder");

    QStringList stored;
    for (const auto& m : server.messages())
        stored << m.recipients.value(0);
    QCOMPARE(stored.size(), 120);
    stored.sort();
    QCOMPARE(markedClients(db), stored);

    // Every refusal on its own line, with its recipient and that recipient's row.
    const QStringList log = QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())))
                                .split("\r\n", Qt::SkipEmptyParts);
    // A refusal lost or overwritten while the mark was waiting would make the log shorter than 180
    // lines.
    QCOMPARE(log.size(), refused.size());
    const QRegularExpression row(" / Line in database is : (\\d+)$");
    for (qsizetype i = 0; i < log.size(); ++i) {
        // c31 gives 31 and must be logged with row 32, as names count from 0 and rows from 1.
        // Comparing by index also requires the log to keep the order of the refusals.
        const int number = refused[i].mid(1).toInt();
        QVERIFY2(log[i].contains(refused[i] + "@example.org"), qPrintable(log[i]));
        QCOMPARE(row.match(log[i]).captured(1), QString::number(number + 1));
    }
}

QTEST_GUILESS_MAIN(TestSendingFaults)
#include "test_SendingFaults.moc"
