#include "sending/SendingEngine.h"

#include "ManualClock.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

// A mailing over a table as other programs leave it: names that look like encoded words,
// addresses outside ASCII, bytes that are not UTF-8, several addresses in one field.
class TestSendingAddresses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void everyMessageGoesToTheAddressItsRowHolds_data();
    void everyMessageGoesToTheAddressItsRowHolds();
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
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "127.0.0.1";
    appSettings().m_mailsPerGroup = 100;
    appSettings().m_minInterval = 0;
    appSettings().m_updateDatabaseWhileSending = true;
    appSettings().m_emailValidation = 0; // the component checks no address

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

    lw::SendingDocument d;
    d.fromName = "[Name]";
    d.fromMail = "shop@example.org";
    d.subject = "Hello [Name]";
    d.body = "Dear [Name]\r\n";
    d.databasePath = db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";

    SendingEngine engine(d, false, QString(), clock, std::make_unique<lw::TcpConnectionProbe>());
    engine.load();
    QElapsedTimer wall;
    wall.start();
    while (engine.state() != State::Ended && wall.elapsed() < 60000) {
        if (engine.state() == State::Waiting)
            QTest::qWait(30); // the probe connects in real time
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (engine.state() != State::Sending || !engine.isMessageOnWire())
            clock.advance(1);
    }
    QCOMPARE(engine.endReason(), qint32(lw::kEndFinished));
    engine.closeDown();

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
    QCOMPARE(engine.sent(), int(delivered.size()));
    QCOMPARE(engine.bad(), 7 - int(delivered.size()));

    // A name that looks like an encoded word reads as it is in the table.
    const auto bcc = std::find_if(received.begin(), received.end(),
                                  [](const auto& m) { return m.recipients.first() == "bcc@example.org"; });
    QVERIFY(bcc != received.end());
    QCOMPARE(receivedmail::header(bcc->bytes, "Subject"), "Hello " + lookalike);
    QCOMPARE(receivedmail::header(bcc->bytes, "From"), lookalike + " <shop@example.org>");
}

QTEST_GUILESS_MAIN(TestSendingAddresses)
#include "test_SendingAddresses.moc"
