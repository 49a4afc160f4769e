/*
 * Starts a separate mailing process, kills it at a random point of its run, then starts it again
 * for the recipients not yet marked as sent. One SMTP test server runs throughout, so it collects
 * the messages of both processes, and both work on the same database of 2000 clients. The position
 * file serves as the progress gauge that decides when to kill. At the end the server's messages
 * and the status columns are each checked for every recipient, with one duplicate allowed.
 */
#include "RecipientsFixture.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "database/JetConnection.h"
#include "sending/PositionFile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// A sending process killed at a random moment, then the mailing run again for the recipients
// not yet sent: nobody is lost, and at most the message that was on the wire goes twice.
class TestSendingCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRunThenNotYetSentLosesNothing();

private:
    static QString helper();
};

QString TestSendingCrash::helper()
{
    return qEnvironmentVariable("LETTERWIND_BINARY_DIR") + QStringLiteral("/tests/letterwind_headless_mailing");
}

namespace {

qint32 positionIn(const QString& path)
{
    // The number starts after the 34 characters of "Current position in database is : ", so a file
    // ending in "7\r\n" gives 7. A missing or shorter file gives 0, which the waiting loop takes
    // as no progress yet.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().mid(34).trimmed().toInt();
}

} // namespace

void TestSendingCrash::killedRunThenNotYetSentLosesNothing()
{
    constexpr int kCount = 2000;
    TestEnvironment env;
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString db = env.root() + QStringLiteral("/clients.db");
    {
        QString error;
        QVERIFY2(RecipientsFixture::build(db, {QStringLiteral("CREATE TABLE Clients (Name TEXT(50), Email TEXT(100))")},
                                          &error),
                 qPrintable(error));
        const auto c = lw::JetConnection::open(db);
        QVERIFY(c);
        // One transaction for all 2000 rows spares a commit for each.
        c->database().transaction();
        for (int i = 0; i < kCount; ++i)
            QVERIFY(c->exec(QStringLiteral("INSERT INTO Clients VALUES (?, ?)"),
                            {QStringLiteral("Client %1").arg(i), QStringLiteral("client%1@example.org").arg(i)}));
        QVERIFY(c->database().commit());
    }
    const QStringList arguments{db, QStringLiteral("Clients"), QStringLiteral("Email"),
                                QString::number(server.port())};

    // The kill comes after a random number of records, somewhere in the run.
    const qint32 killAt = QRandomGenerator::global()->bounded(20, kCount - 200);
    const QString position = lw::positionFilePath(QDate::currentDate());
    QProcess first;
    first.start(helper(), arguments);
    QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
    QElapsedTimer clock;
    clock.start();
    // An ended process fails the check below. After 40 seconds without reaching killAt, the kill
    // simply comes earlier in the run.
    while (positionIn(position) < killAt && first.state() == QProcess::Running && clock.elapsed() < 40000)
        QTest::qWait(2);
    QVERIFY2(first.state() == QProcess::Running, "the run ended before it could be killed");
    first.kill(); // SIGKILL: no handler, no clean-up
    QVERIFY(first.waitForFinished(5000));
    const int beforeRerun = int(server.messages().size());
    QVERIFY2(beforeRerun < kCount, "the kill came after the last message");

    QProcess second;
    second.start(helper(), arguments + QStringList{QStringLiteral("not-yet-sent")});
    QVERIFY(second.waitForFinished(50000));
    const QByteArray out = second.readAllStandardOutput();
    QVERIFY2(out.startsWith("ended=0 "), out.constData());

    QHash<QString, int> received;
    for (const SmtpTestServer::Received& m : server.messages())
        ++received[m.recipients.value(0)];
    int twice = 0;
    for (int i = 0; i < kCount; ++i) {
        // A recipient the server never saw yields 0 and fails the check. One message adds 0 to
        // twice and two add 1.
        const int n = received.value(QStringLiteral("client%1@example.org").arg(i));
        QVERIFY2(n == 1 || n == 2, qPrintable(QStringLiteral("client %1 received %2").arg(i).arg(n)));
        twice += n - 1;
    }
    QVERIFY2(twice <= 1, qPrintable(QStringLiteral("%1 recipients received two messages").arg(twice)));

    // The status columns agree with the server: everyone is marked, once.
    const auto c = lw::JetConnection::open(db);
    QVERIFY(c);
    auto q = c->select(QStringLiteral("SELECT Count(*) FROM Clients WHERE TavIsSent = 1 AND TavSendCount = 1"));
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toInt(), kCount);
    qInfo("killed after %d records; %d messages before the second run; %d sent twice", killAt, beforeRerun,
          twice);
}

QTEST_GUILESS_MAIN(TestSendingCrash)
#include "test_SendingCrash.moc"
