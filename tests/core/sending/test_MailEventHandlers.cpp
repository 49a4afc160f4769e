/*
 * Sends messages with a real SmtpMailer over a fake transport and checks what MailEventHandlers
 * makes of the outcome: lines and style of the status list, the counts, the log of bad mail and
 * its own signals. init() gives each test a new mailer and resets the list and the counts. A test
 * then builds its handlers on these shared members before it calls send(), so that they are in
 * place when the events arrive.
 */
#include "sending/MailEventHandlers.h"

#include "FakeMailTransport.h"
#include "TestEnvironment.h"
#include "sending/BadMailLog.h"
#include "sending/StatusList.h"
#include "sending/SmtpMailer.h"
#include "text/TextTable.h"

#include <QSignalSpy>
#include <QTest>

using lw::MailCounts;
using lw::MailEventHandlers;
using lw::StatusList;
using lw::SmtpMailer;

class TestMailEventHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sentMessage();
    void failedMessage_data();
    void failedMessage();
    void progressEmptiesTheBarAtHundred();

private:
    void send();

    TestEnvironment m_env;
    // Owned by m_mail; this pointer is for scripting replies and is valid until init() replaces
    // the mailer.
    FakeMailTransport* m_transport = nullptr;
    std::unique_ptr<SmtpMailer> m_mail;
    StatusList m_status;
    MailCounts m_counts;
};

void TestMailEventHandlers::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestMailEventHandlers::init()
{
    m_transport = new FakeMailTransport;
    m_mail = std::make_unique<SmtpMailer>(std::unique_ptr<lw::MailTransport>(m_transport));
    m_mail->m_smtpHost = "smtp.example.org";
    m_mail->m_senderAddress = "team@example.org";
    m_mail->m_recipient = "ann@example.org";
    m_status.clear();
    // No test expects blue afterwards, and a success must end without bold, so handlers that left
    // the style alone would be noticed.
    m_status.setColour(StatusList::Blue);
    m_status.setBold(true);
    m_counts = MailCounts();
}

void TestMailEventHandlers::cleanup()
{
    // The tests share one log for the day: sentMessage() expects none, and failedMessage()
    // compares its whole content, so nothing may stay behind.
    QFile::remove(lw::badMailLogPath(QDate::currentDate()));
}

void TestMailEventHandlers::send()
{
    // wait() counts emissions that arrive while it runs, so the transport has to report the end
    // from the event loop, after send() has returned.
    QSignalSpy finished(m_mail.get(), &SmtpMailer::sendFinished);
    QVERIFY(m_mail->send());
    QVERIFY(finished.wait());
}

void TestMailEventHandlers::sentMessage()
{
    MailEventHandlers handlers(*m_mail, m_status, m_counts, false);
    m_status.addLine("Update database ...");
    m_transport->statusLines = {"250 OK", "221 Bye"};
    send();
    QCOMPARE(m_status.lines(), QStringList({"Update database ...", "250 OK", "221 Bye", "Completed"}));
    QCOMPARE(m_status.colour(), qint32(StatusList::Black));
    QVERIFY(!m_status.isBold());
    QCOMPARE(m_counts.m_sentCount, 1);
    QCOMPARE(m_counts.m_badCount, 0);
    QVERIFY(!QFile::exists(lw::badMailLogPath(QDate::currentDate())));
}

void TestMailEventHandlers::failedMessage_data()
{
    QTest::addColumn<bool>("isTest");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("mass mailing") << false << "550 5.1.1 <ann@example.org>: rejected"
                                  << "550 5.1.1 <ann@example.org>: rejected / Line in database is : 13";
    // Without an explanation the log holds a fixed text and no database line.
    QTest::newRow("no explanation") << false << ""
                                    << "Empty or incorrect address : ";
    QTest::newRow("test message") << true << "Connection refused"
                                  << "Connection refused / Line in database is : 13";
}

void TestMailEventHandlers::failedMessage()
{
    QFETCH(bool, isTest);
    QFETCH(QString, explanation);
    QFETCH(QString, logLine);

    MailEventHandlers handlers(*m_mail, m_status, m_counts, isTest);
    QSignalSpy testFailed(&handlers, &MailEventHandlers::testMessageFailed);
    QSignalSpy cursor(&handlers, &MailEventHandlers::defaultCursorRequested);
    m_counts.m_processedCount = 12;
    m_counts.m_badCount = 2;
    m_transport->failNext(explanation);
    send();

    // The explanation goes to the log, not to the list.
    QCOMPARE(m_status.lines(), QStringList{"Failed"});
    QCOMPARE(m_status.colour(), qint32(StatusList::Red));
    QCOMPARE(m_counts.m_badCount, 3);
    QCOMPARE(m_counts.m_sentCount, 0);
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(lw::badMailLogPath(QDate::currentDate()))),
             logLine + "\r\n");
    QCOMPARE(cursor.size(), 1);
    QCOMPARE(testFailed.size(), isTest ? 1 : 0);
}

void TestMailEventHandlers::progressEmptiesTheBarAtHundred()
{
    MailEventHandlers handlers(*m_mail, m_status, m_counts, false);
    QStringList seen;
    connect(&handlers, &MailEventHandlers::currentMailProgress,
            [&](int p, const QString& label) { seen << QString::number(p) + "=" + label; });
    connect(&handlers, &MailEventHandlers::currentMailBarEmptied, [&] { seen << "emptied"; });
    send();
    // The full bar is reported before it is emptied, so the order of the entries matters.
    QCOMPARE(seen, QStringList({"50=50%", "100=100%", "emptied"}));
}

QTEST_GUILESS_MAIN(TestMailEventHandlers)
#include "test_MailEventHandlers.moc"
