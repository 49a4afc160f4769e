/*
 * Checks how a single mail is built from the application settings and the caller's arguments,
 * without a network. A fake transport records each job the mailer hands over, so the tests read
 * server data, envelope and raw message from that record. Every test function, and every data row
 * of one, starts from fresh settings, a new transport and a new mailer. Tests that need another
 * setting change it after that and before sending.
 */
#include "sending/SendOneMail.h"

#include "FakeMailTransport.h"
#include "TestEnvironment.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"

#include <QSignalSpy>
#include <QTest>

using lw::appSettings;
using lw::SmtpMailer;

namespace {

// Searches only the part before the first blank line, so text in the body can't pass for a header.
// Names match without regard to case, the first match wins, and trimming also drops the carriage
// return left by splitting at the line feed. A folded header yields its first line only, and a
// missing header looks the same as an empty one.
QByteArray headerValue(const QByteArray& message, const QByteArray& name)
{
    for (const QByteArray& line : message.left(message.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

} // namespace

class TestSendOneMail : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void priorityLevel_data();
    void priorityLevel();
    void loginOnlyWithNameAndPassword_data();
    void loginOnlyWithNameAndPassword();
    void oneMessageFromTheSettingsAndTheDocument();
    void addressValidationFollowsTheSetting_data();
    void addressValidationFollowsTheSetting();

private:
    // Borrowed pointer: the mailer takes ownership, so this is usable only while the current
    // m_mail lives.
    FakeMailTransport* m_transport = nullptr;
    std::unique_ptr<SmtpMailer> m_mail;
    TestEnvironment m_env;
};

// Qt Test calls this before each data row as well, so jobs.first() and the job counts refer to
// that row's own sends.
void TestSendOneMail::init()
{
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "smtp.example.org";
    appSettings().m_smtpPort = 2525;
    appSettings().m_emailValidation = 1;
    m_transport = new FakeMailTransport;
    m_mail = std::make_unique<SmtpMailer>(std::unique_ptr<lw::MailTransport>(m_transport));
}

void TestSendOneMail::priorityLevel_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("level");
    QTest::newRow("high") << 0 << 1;
    QTest::newRow("normal") << 1 << 3;
    QTest::newRow("low") << 2 << 5;
    // An index outside 0 to 2, on either side, gives level 0 and not the nearest valid level.
    QTest::newRow("no entry chosen") << -1 << 0;
    QTest::newRow("beyond the list") << 3 << 0;
}

void TestSendOneMail::priorityLevel()
{
    QFETCH(int, index);
    QFETCH(int, level);
    QCOMPARE(lw::priorityLevel(qint16(index)), level);
}

void TestSendOneMail::loginOnlyWithNameAndPassword_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("useLogin");

    QTest::newRow("both") << "mailer"
                          << "pw" << true;
    QTest::newRow("name only") << "mailer"
                               << "" << false;
    QTest::newRow("password only") << ""
                                   << "pw" << false;
    QTest::newRow("neither") << ""
                             << "" << false;
}

void TestSendOneMail::loginOnlyWithNameAndPassword()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, useLogin);

    appSettings().m_smtpUserName = user;
    appSettings().m_smtpPassword = password;
    // Leftover login data makes the two outcomes distinguishable: with both settings filled it
    // must be overwritten, otherwise it stays and useLogin is false. For "name only", the job
    // therefore still carries "earlier" and not "mailer".
    m_mail->m_loginName = "earlier";
    m_mail->m_loginPassword = "earlier-pw";
    QVERIFY(lw::sendOneMail(*m_mail, "body", "ann@example.org", "team@example.org", "Team", "Subject", "",
                            false, 1, false));
    const lw::SmtpJob& job = m_transport->jobs.first();
    QCOMPARE(job.server.useLogin, useLogin);
    QCOMPARE(job.server.userName, useLogin ? user : QStringLiteral("earlier"));
    QCOMPARE(m_mail->m_loginPassword, useLogin ? password : QStringLiteral("earlier-pw"));
}

void TestSendOneMail::oneMessageFromTheSettingsAndTheDocument()
{
    const QString a = TestEnvironment::writeFile(m_env.root() + "/a.txt", "A");
    const QString b = TestEnvironment::writeFile(m_env.root() + "/b.txt", "B");
    // The spy has to be connected before the send, or a completion signal could go unrecorded.
    QSignalSpy finished(m_mail.get(), &SmtpMailer::sendFinished);
    // The attachment list is separated by semicolons and padded with blanks on purpose: both files
    // must still be found. Priority index 2 becomes level 5, hence "5 (Lowest)" below.
    QVERIFY(lw::sendOneMail(*m_mail, "<p>Hi</p>", "ann@example.org", "team@example.org", "Team",
                            "Spring news", "  " + a + ";" + b + "  ", true, 2, true));
    QCOMPARE(m_transport->jobs.size(), 1);
    // This refers to an element inside the transport's list, so it is read only before the second
    // send adds another job.
    const lw::SmtpJob& job = m_transport->jobs.first();
    QCOMPARE(job.server.host, QStringLiteral("smtp.example.org"));
    QCOMPARE(job.server.port, 2525);
    QCOMPARE(job.mailFrom, QStringLiteral("team@example.org"));
    QCOMPARE(job.recipient, QStringLiteral("ann@example.org"));
    QCOMPARE(headerValue(job.message, "Reply-To"), QByteArray("team@example.org"));
    QCOMPARE(headerValue(job.message, "X-Priority"), QByteArray("5 (Lowest)"));
    QCOMPARE(headerValue(job.message, "Disposition-Notification-To"), QByteArray("team@example.org"));
    QVERIFY(headerValue(job.message, "Content-Type").startsWith("multipart/mixed"));
    QVERIFY(job.message.contains("filename=a.txt"));
    QVERIFY(job.message.contains("filename=b.txt"));
    QVERIFY(job.message.contains("text/html"));
    // wait() counts only signals that arrive while it runs, so completion has to be reported
    // through the event loop after sendOneMail has returned.
    QVERIFY(finished.wait());

    // No port in the settings: the SMTP port.
    appSettings().m_smtpPort = 0;
    QVERIFY(lw::sendOneMail(*m_mail, "x", "ann@example.org", "team@example.org", "Team", "S", "", false, 1,
                            false));
    QCOMPARE(m_transport->jobs.last().server.port, 25);
    // Index 1 maps to level 3; only the leading digit is compared, leaving the wording after it
    // open.
    QVERIFY(headerValue(m_transport->jobs.last().message, "X-Priority").startsWith("3"));
    QVERIFY(headerValue(m_transport->jobs.last().message, "Disposition-Notification-To").isEmpty());
}

void TestSendOneMail::addressValidationFollowsTheSetting_data()
{
    QTest::addColumn<int>("validation");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("validation on") << 1 << false;
    QTest::newRow("validation off") << 0 << true;
}

void TestSendOneMail::addressValidationFollowsTheSetting()
{
    QFETCH(int, validation);
    QFETCH(bool, accepted);
    appSettings().m_emailValidation = validation;
    QString error;
    // The recipient has no @ sign. With validation 1 the call returns false, fills error and hands
    // over no job; with 0 the same address reaches the transport and error stays empty.
    QCOMPARE(lw::sendOneMail(*m_mail, "x", "ann at example.org", "team@example.org", "Team", "S", "", false,
                             1, false, &error),
             accepted);
    QCOMPARE(error.isEmpty(), accepted);
    QCOMPARE(m_transport->jobs.size(), accepted ? 1 : 0);
}

// Provides a core application without a GUI, which is enough for the event loop that the signal
// spy waits in.
QTEST_GUILESS_MAIN(TestSendOneMail)
#include "test_SendOneMail.moc"
