#include "sending/SendingWindow.h"

#include "sending/SendingEngine.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QListWidget>
#include <QTest>

// The sending window tells, while it waits for the server and before the first message, how
// many records the condition's date comparisons cannot read and so leave out of the mailing.

using namespace lw;

class TestSendingWindowUnreadableDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void shownBeforeTheFirstMessage();
};

void TestSendingWindowUnreadableDates::shownBeforeTheFirstMessage()
{
    TestEnvironment env;
    ScriptedPrompter prompter;
    ManualClock clock(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    const QString path = env.root() + "/members.sqlite";
    QString error;
    QVERIFY2(RecipientsFixture::buildAsOtherTool(path,
                                                 {"CREATE TABLE Members (Name TEXT, Email TEXT, Born DATE)",
                                                  "INSERT INTO Members VALUES ('Ann', 'ann@example.org', '1990-05-01')",
                                                  "INSERT INTO Members VALUES ('Bob', 'bob@example.org', '05/03/1985')",
                                                  "INSERT INTO Members VALUES ('Cleo', 'cleo@example.org', 19850305)"},
                                                 &error),
             qPrintable(error));
    mailingrun::useQuickSettings(false);
    appSettings().m_smtpServer = "127.0.0.1";
    appSettings().m_smtpPort = SmtpTestServer::unusedPort(); // the window keeps waiting
    const SendingDocument d = mailingrun::document(path, "Members", QStringLiteral("Born§8§2§1980-01-01"));

    SendingWindow* window = SendingWindow::showFor(d, nullptr, false, QString());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* status = window->findChild<QListWidget*>("lstStatus");
    QVERIFY(status);
    QTRY_VERIFY(status->count() >= 2);
    QCOMPARE(window->engine()->state(), SendingEngine::State::Waiting);
    QVERIFY2(status->item(0)->text().startsWith("2 record(s) hold in \"Born\" a value that is not a date"),
             qPrintable(status->item(0)->text()));
    QVERIFY(prompter.asked().isEmpty());

    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(window->grab().toImage().save(folder + "/sending-window-unreadable-dates.png"));

    // A run still waiting is simply dropped.
    delete SendingWindow::current();
}

LW_GUI_TEST_MAIN(TestSendingWindowUnreadableDates)
#include "test_SendingWindowUnreadableDates.moc"
