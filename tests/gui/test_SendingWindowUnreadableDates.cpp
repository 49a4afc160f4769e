#include "sending/SendingWindow.h"

#include "recipients/ConditionForms.h"
#include "sending/SendingDocument.h"
#include "sending/SendingEngine.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "ManualClock.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-tool");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const char* statement :
             {"CREATE TABLE Members (Name TEXT, Email TEXT, Born DATE)",
              "INSERT INTO Members VALUES ('Ann', 'ann@example.org', '1990-05-01')",
              "INSERT INTO Members VALUES ('Bob', 'bob@example.org', '05/03/1985')",
              "INSERT INTO Members VALUES ('Cleo', 'cleo@example.org', 19850305)"})
            QVERIFY2(q.exec(QString::fromLatin1(statement)), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("other-tool");

    appSettings() = SettingsRecord{};
    appSettings().m_smtpServer = "127.0.0.1";
    appSettings().m_smtpPort = SmtpTestServer::unusedPort(); // the window keeps waiting
    appSettings().m_updateDatabaseWhileSending = false;
    SendingDocument d;
    d.fromName = "Club";
    d.fromMail = "club@example.org";
    d.subject = "News";
    d.body = "Hello [Name]\r\n";
    d.databasePath = path;
    d.databaseTable = "Members";
    d.databaseField = "Email";
    d.condition = condition::sqlFromStoredCondition(QStringLiteral("Born§8§2§1980-01-01"));
    d.conditionText = d.condition.text;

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
