#include "sending/SendingEngine.h"

#include "ManualClock.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "sending/BadMailLog.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

// Runs a loaded engine to its end against a server on this machine: the probe connects in real
// time, the clock moves whenever no message is on the wire.
void runToEnd(SendingEngine& engine, ManualClock& clock)
{
    QElapsedTimer wall;
    wall.start();
    while (engine.state() != State::Ended && wall.elapsed() < 60000) {
        if (engine.state() == State::Waiting)
            QTest::qWait(30);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (engine.state() != State::Sending || !engine.isMessageOnWire())
            clock.advance(1);
    }
}

// Settings for one group without a pause through a server on 127.0.0.1, the status columns
// written, addresses checked at checkLevel.
void useLocalServer(qint32 checkLevel)
{
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "127.0.0.1";
    appSettings().m_mailsPerGroup = 100;
    appSettings().m_minInterval = 0;
    appSettings().m_updateDatabaseWhileSending = true;
    appSettings().m_emailValidation = checkLevel;
}

// Mails the table Clients of db, "Hello [Name]", from fromName and fromMail, to its end; the
// messages sent and refused.
struct MailedCounts
{
    int sent = -1;
    int bad = -1;
};
MailedCounts mailClients(const QString& db, const QString& fromName, const QString& fromMail, ManualClock& clock)
{
    lw::SendingDocument d;
    d.fromName = fromName;
    d.fromMail = fromMail;
    d.subject = "Hello [Name]";
    d.body = "Dear [Name]\r\n";
    d.databasePath = db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";

    SendingEngine engine(d, false, QString(), clock, std::make_unique<lw::TcpConnectionProbe>());
    engine.load();
    runToEnd(engine, clock);
    [&] { QCOMPARE(engine.endReason(), qint32(lw::kEndFinished)); }();
    engine.closeDown();
    return {engine.sent(), engine.bad()};
}

} // namespace

// A mailing over a table as other programs leave it: names that look like encoded words,
// addresses outside ASCII, bytes that are not UTF-8, several addresses in one field, blanks
// of every kind around and inside an address.
class TestSendingAddresses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void everyMessageGoesToTheAddressItsRowHolds_data();
    void everyMessageGoesToTheAddressItsRowHolds();
    void blanksAroundAnAddressAreDroppedAndInsideItRefused_data();
    void blanksAroundAnAddressAreDroppedAndInsideItRefused();
};

void TestSendingAddresses::everyMessageGoesToTheAddressItsRowHolds_data()
{
    QTest::addColumn<bool>("smtpUtf8");
    QTest::addColumn<QStringList>("delivered"); // envelope recipients, in row order

    const QStringList ascii{"ann@example.org", "bcc@example.org", "dom@xn--bcher-kva.de", "finn@example.org"};
    QTest::newRow("server with SMTPUTF8") << true << QStringList{ascii[0], ascii[1], "zo\u00eb@xn--bcher-kva.de",
                                                                 ascii[2], ascii[3]};
    QTest::newRow("server without SMTPUTF8") << false << ascii;
}

void TestSendingAddresses::everyMessageGoesToTheAddressItsRowHolds()
{
    QFETCH(bool, smtpUtf8);
    QFETCH(QStringList, delivered);

    TestEnvironment env;
    ScriptedPrompter prompter;
    ManualClock clock(QDateTime(QDate(2024, 12, 14), QTime(9, 30, 0)));
    useLocalServer(0); // the component checks no address

    SmtpTestServer::Options options;
    options.smtpUtf8 = smtpUtf8;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    appSettings().m_smtpPort = server.port();

    const QString lookalike = "=?utf-8?b?QW5uDQpCY2M6IGV2ZUBleGFtcGxlLm9yZw==?=";
    const QString db = env.root() + "/clients.db";
    QString error;
    QVERIFY2(RecipientsFixture::build(
                 db,
                 {"CREATE TABLE Clients (Id INTEGER, Name TEXT(60), Email TEXT(100))",
                  "INSERT INTO Clients VALUES (1, 'Ann', 'ann@example.org')",
                  "INSERT INTO Clients VALUES (2, '" + lookalike + "', 'bcc@example.org')",
                  // zoë@bücher.de, as UTF-8 bytes
                  "INSERT INTO Clients VALUES (3, 'Zoe', CAST(X'7A6FC3AB4062C3BC636865722E6465' AS TEXT))",
                  // ann<FF>@example.org: a byte that is not UTF-8
                  "INSERT INTO Clients VALUES (4, 'Broken', CAST(X'616E6EFF406578616D706C652E6F7267' AS TEXT))",
                  "INSERT INTO Clients VALUES (5, 'Two', 'a@example.org, b@example.org')",
                  "INSERT INTO Clients VALUES (6, 'Dom', 'dom@b\u00fccher.de')",
                  "INSERT INTO Clients VALUES (7, 'Finn', 'finn@example.org')"},
                 &error),
             qPrintable(error));

    const MailedCounts engine = mailClients(db, "[Name]", "shop@example.org", clock);
    if (QTest::currentTestFailed())
        return;

    // Each message went to the address its row holds, and only there; the others are counted
    // as bad and the run went on.
    const auto received = server.messages();
    QStringList recipients;
    for (const auto& message : received) {
        QCOMPARE(message.recipients.size(), 1);
        recipients << message.recipients.first();
        // The To header names the address of the envelope.
        QCOMPARE(receivedmail::header(message.bytes, "To"), message.recipients.first());
        QVERIFY(receivedmail::header(message.bytes, "Bcc").isEmpty());
    }
    QCOMPARE(recipients, delivered);
    QCOMPARE(engine.sent, int(delivered.size()));
    QCOMPARE(engine.bad, 7 - int(delivered.size()));

    // A name that looks like an encoded word reads as it is in the table.
    const auto bcc = std::find_if(received.begin(), received.end(),
                                  [](const auto& m) { return m.recipients.first() == "bcc@example.org"; });
    QVERIFY(bcc != received.end());
    QCOMPARE(receivedmail::header(bcc->bytes, "Subject"), "Hello " + lookalike);
    QCOMPARE(receivedmail::header(bcc->bytes, "From"), lookalike + " <shop@example.org>");
}

void TestSendingAddresses::blanksAroundAnAddressAreDroppedAndInsideItRefused_data()
{
    QTest::addColumn<QString>("sender");            // the document's sender
    QTest::addColumn<QString>("recipient");         // the first row's address; the second row's is plain
    QTest::addColumn<QString>("envelopeSender");    // empty: every message is refused
    QTest::addColumn<QString>("envelopeRecipient"); // empty: the first row's message is refused

    const QString shop = "shop@example.org";
    const QString ann = "ann@example.org";
    const QString refused;
    // A blank before or after an address is no part of it, whatever its kind, as the ASCII
    // space is not. Inside it, a blank other than the ASCII space reads as a space, yet would
    // go to the server as a letter of the mailbox: the address is refused.
    QTest::newRow("spaces before and after") << shop << "  ann@example.org  " << shop << ann;
    QTest::newRow("no-break space before") << shop << "\u00a0ann@example.org" << shop << ann;
    QTest::newRow("no-break space after") << shop << "ann@example.org\u00a0" << shop << ann;
    QTest::newRow("no-break space inside") << shop << "ann\u00a0lee@example.org" << shop << refused;
    QTest::newRow("no-break space in the domain") << shop << "ann@example\u00a0.org" << shop << refused;
    QTest::newRow("narrow no-break space inside") << shop << "ann\u202flee@example.org" << shop << refused;
    QTest::newRow("em space before") << shop << "\u2003ann@example.org" << shop << ann;
    QTest::newRow("em space inside") << shop << "ann\u2003lee@example.org" << shop << refused;
    QTest::newRow("ideographic space after") << shop << "ann@example.org\u3000" << shop << ann;
    QTest::newRow("ideographic space inside") << shop << "ann@exam\u3000ple.org" << shop << refused;
    QTest::newRow("tab before") << shop << "\tann@example.org" << shop << ann;
    QTest::newRow("tab inside") << shop << "ann\tlee@example.org" << shop << refused;
    QTest::newRow("sender: em space after") << "shop@example.org\u2003" << ann << shop << ann;
    QTest::newRow("sender: no-break space inside")
        << "shop\u00a0team@example.org" << ann << refused << refused;
    QTest::newRow("sender: ideographic space inside")
        << "shop@example\u3000.org" << ann << refused << refused;
    QTest::newRow("sender: tab inside") << "shop\tteam@example.org" << ann << refused << refused;
}

void TestSendingAddresses::blanksAroundAnAddressAreDroppedAndInsideItRefused()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, envelopeSender);
    QFETCH(QString, envelopeRecipient);

    // Whatever the address check level; the server takes addresses outside ASCII, so only the
    // program's own checks keep such a blank from its commands.
    for (const qint32 checkLevel : {0, 1}) {
        TestEnvironment env;
        ScriptedPrompter prompter;
        ManualClock clock(QDateTime(QDate(2024, 12, 14), QTime(9, 30, 0)));
        useLocalServer(checkLevel);

        SmtpTestServer::Options options;
        options.smtpUtf8 = true;
        SmtpTestServer server;
        QVERIFY2(server.start(options), qPrintable(server.errorString()));
        appSettings().m_smtpPort = server.port();

        const QString db = env.root() + "/clients.db";
        QString error;
        QVERIFY2(
            RecipientsFixture::build(db,
                                     {"CREATE TABLE Clients (Id INTEGER, Name TEXT(60), Email TEXT(100))",
                                      "INSERT INTO Clients VALUES (1, 'Ann', '" + recipient + "')",
                                      "INSERT INTO Clients VALUES (2, 'Finn', 'finn@example.org')"},
                                     &error),
            qPrintable(error));
        const MailedCounts engine = mailClients(db, "Shop", sender, clock);
        if (QTest::currentTestFailed())
            return;

        // The messages that went, and no transaction begun for any other: a refused address
        // never reached MAIL FROM or RCPT TO.
        QStringList delivered;
        if (!envelopeSender.isEmpty()) {
            if (!envelopeRecipient.isEmpty())
                delivered << envelopeRecipient;
            delivered << "finn@example.org";
        }
        const auto received = server.messages();
        QStringList recipients;
        for (const auto& message : received) {
            QCOMPARE(message.mailFrom, envelopeSender);
            recipients << message.recipients;
        }
        QVERIFY2(recipients == delivered,
                 qPrintable(QStringLiteral("level %1: %2").arg(checkLevel).arg(recipients.join(" | "))));
        QCOMPARE(server.mailCommandCount(), int(delivered.size()));
        QCOMPARE(engine.sent, int(delivered.size()));
        QCOMPARE(engine.bad, 2 - int(delivered.size()));

        // Each refused record has its line in the bad-mail log, under its line number.
        const QString log =
            QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate())));
        const QStringList lines = log.split("\r\n", Qt::SkipEmptyParts);
        QStringList refusedLines;
        if (envelopeSender.isEmpty() || envelopeRecipient.isEmpty())
            refusedLines << "Line in database is : 1";
        if (envelopeSender.isEmpty())
            refusedLines << "Line in database is : 2";
        QCOMPARE(lines.size(), refusedLines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).endsWith(refusedLines.at(i)), qPrintable(lines.at(i)));
    }
}

QTEST_GUILESS_MAIN(TestSendingAddresses)
#include "test_SendingAddresses.moc"
