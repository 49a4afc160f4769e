// The SMTP server typed with its port ("127.0.0.1:2525") is reached on that port by the
// waiting probe, the test message and the mailing, whatever nSMTPPort says; every failure to
// connect names the host and the port that were tried.
#include "sending/SendingEngine.h"

#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "sending/SendOneMail.h"
#include "sending/SmtpMailer.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QSignalSpy>
#include <QTest>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

// Each test writes the server address into the process-wide appSettings() and then lets real TCP
// connections on the loopback address succeed or fail. Two tests drive a whole SendingEngine
// through runToEnd(), which pairs a manual clock with real network time, and the third hands one
// mail straight to an SmtpMailer. QTest calls init() and cleanup() around every data row, so
// settings, database, clock and prompter start new each time, and init() must have set m_db before
// document() is used.
class TestSmtpServerPort : public QObject
{
    Q_OBJECT

private slots:
    // The failure test looks for the English text "Connection failed to : ", so the language is
    // fixed once before any test runs.
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void init();
    void cleanup();
    void typedPortIsReached_data();
    void typedPortIsReached();
    void closedPortIsNamedWhenWaitingEnds_data();
    void closedPortIsNamedWhenWaitingEnds();
    void mailerFailureNamesHostAndPort_data();
    void mailerFailureNamesHostAndPort();

private:
    void runToEnd(bool isTest);
    lw::SendingDocument document() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SendingEngine> m_engine;
    QString m_db;
};

void TestSmtpServerPort::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 4), QTime(8, 0)));
    appSettings() = lw::SettingsRecord();
    // The rows with a typed port leave this value alone, so they pass only if the port in the
    // server text wins over 25.
    appSettings().m_smtpPort = 25; // nSMTPPort as start-up leaves it when unset
    appSettings().m_mailsPerGroup = 50;
    appSettings().m_emailValidation = 1;
    m_db = m_env->root() + "/clients.db";
    QString error;
    QVERIFY2(RecipientsFixture::build(m_db,
                                      {"CREATE TABLE Clients (Name TEXT, Email TEXT)",
                                       "INSERT INTO Clients VALUES ('Ann', 'ann@example.org')",
                                       "INSERT INTO Clients VALUES ('Bob', 'bob@example.org')"},
                                      &error),
             qPrintable(error));
}

void TestSmtpServerPort::cleanup()
{
    // The engine was built on *m_clock and goes first, so that it never outlives the clock it runs
    // on.
    m_engine.reset();
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

lw::SendingDocument TestSmtpServerPort::document() const
{
    lw::SendingDocument d;
    d.fromName = "Shop";
    d.fromMail = "shop@example.org";
    d.subject = "Hello [Name]";
    d.body = "Dear [Name]\r\n";
    d.databasePath = m_db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";
    return d;
}

// Leaves the engine in m_engine so that the caller can read its state, end reason and status list
// afterwards.
void TestSmtpServerPort::runToEnd(bool isTest)
{
    m_engine = std::make_unique<SendingEngine>(document(), isTest, isTest ? "tester@example.org" : QString(),
                                               *m_clock, std::make_unique<lw::TcpConnectionProbe>());
    m_engine->load();
    // The limit on passes keeps an engine that never ends from hanging the test; the caller's
    // checks then fail instead.
    for (int i = 0; i < 4000 && m_engine->state() != State::Ended; ++i) {
        // While a message is on the wire only real time passes. Advancing the manual clock here
        // would let the engine's time run ahead of the socket traffic.
        if (m_engine->isMessageOnWire()) {
            QTest::qWait(5);
            continue;
        }
        if (m_engine->state() == State::Waiting)
            QTest::qWait(30); // the probe connects in real time
        m_clock->advance(1);
    }
}

void TestSmtpServerPort::typedPortIsReached_data()
{
    QTest::addColumn<bool>("isTest");
    QTest::addColumn<QStringList>("recipients");
    // The expected order is that of the INSERT statements in init(), and the comparison is
    // sensitive to it.
    QTest::newRow("mailing") << false << QStringList{"ann@example.org", "bob@example.org"};
    QTest::newRow("test message") << true << QStringList{"tester@example.org"};
}

void TestSmtpServerPort::typedPortIsReached()
{
    QFETCH(bool, isTest);
    QFETCH(QStringList, recipients);
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    appSettings().m_smtpServer = "127.0.0.1:" + QString::number(server.port());
    runToEnd(isTest);
    QCOMPARE(m_engine->state(), State::Ended);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndFinished));
    QStringList to;
    for (const auto& m : server.messages())
        to << m.recipients.join(',');
    // Two connections are expected in both rows, so in the mailing row Ann's and Bob's mails have
    // to share one.
    QCOMPARE(to, recipients);
    // The waiting probe's connection and the mailing's own.
    QCOMPARE(server.connectionCount(), 2);
}

void TestSmtpServerPort::closedPortIsNamedWhenWaitingEnds_data()
{
    QTest::addColumn<bool>("typed"); // the port typed after the host, or given by nSMTPPort
    QTest::newRow("typed port") << true;
    QTest::newRow("port of the settings") << false;
}

void TestSmtpServerPort::closedPortIsNamedWhenWaitingEnds()
{
    QFETCH(bool, typed);
    const int port = SmtpTestServer::unusedPort();
    if (typed) {
        appSettings().m_smtpServer = "127.0.0.1:" + QString::number(port);
    } else {
        appSettings().m_smtpServer = "127.0.0.1";
        appSettings().m_smtpPort = port;
    }
    runToEnd(false);
    QCOMPARE(m_engine->endReason(), qint32(lw::kEndNoConnection));
    const QString server = "127.0.0.1, port " + QString::number(port);
    QVERIFY2(m_engine->statusList().lines().contains("Connection failed to : " + server),
             qPrintable(m_engine->statusList().lines().join('|')));
    // QCOMPARE leaves the test on a mismatch, so asked()[0] is read only when the entry exists.
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY2(m_prompter->asked()[0].text.contains(server), qPrintable(m_prompter->asked()[0].text));
}

void TestSmtpServerPort::mailerFailureNamesHostAndPort_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed port") << true;
    QTest::newRow("port of the settings") << false;
}

void TestSmtpServerPort::mailerFailureNamesHostAndPort()
{
    QFETCH(bool, typed);
    const int port = SmtpTestServer::unusedPort();
    if (typed) {
        appSettings().m_smtpServer = "127.0.0.1:" + QString::number(port);
    } else {
        appSettings().m_smtpServer = "127.0.0.1";
        appSettings().m_smtpPort = port;
    }
    lw::SmtpMailer mailer;
    // The spy is connected before sending, since a signal emitted earlier would not be counted.
    QSignalSpy failed(&mailer, &lw::SmtpMailer::sendFailed);
    QString refusal;
    // A true result means only that the mail was accepted for sending; the failed connection is
    // reported later through sendFailed.
    QVERIFY2(lw::sendOneMail(mailer, "Hello", "ann@example.org", "shop@example.org", "Shop", "Hi", QString(),
                             false, 1, false, &refusal),
             qPrintable(refusal));
    // Runs the event loop until the signal arrives, for at most 20 seconds of real time, as no
    // manual clock is involved here.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    const QString explanation = failed[0][0].toString();
    QVERIFY2(explanation.contains("127.0.0.1, port " + QString::number(port)), qPrintable(explanation));
    QVERIFY(mailer.isSessionRefused());
}

// Supplies a QCoreApplication, whose event loop the waits and signals need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestSmtpServerPort)
#include "test_SmtpServerPort.moc"
