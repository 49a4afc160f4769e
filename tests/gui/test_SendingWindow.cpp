/*
 * Follows a mailing from the document window through the sending window to the finished report,
 * against a local SMTP server or a port where nothing listens. For each test init makes a fresh
 * environment, default settings and a SQLite file of recipients; boundDocument then starts the
 * main window and gives a document bound to that file. Sending opens the one current
 * SendingWindow, whose engine the tests drive either in real time with the QTRY macros or second
 * by second with a ManualClock. Questions are answered by a ScriptedPrompter, so each answer has
 * to be queued before the action that asks.
 */
#include "sending/SendingWindow.h"

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "document/WorkingCopy.h"
#include "sending/ProgressPicture.h"
#include "sending/SendSchedule.h"
#include "sending/SendingEngine.h"
#include "sending/SendingReport.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "ManualClock.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "StopQuestionWatch.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace lw;
using State = SendingEngine::State;

namespace {

// Upper limit for runs in real time, above the five seconds the QTRY macros allow by default. They
// return as soon as the state is reached, so a passing test does not use it up.
constexpr int kRunTimeoutMs = 30000;

// Receives the files the program asks the desktop to open.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival. The test compares the whole list, so a file opened twice would
    // fail it too.
    QList<QUrl> urls;

public slots:
    // Has to be a slot, because QDesktopServices::setUrlHandler is given the method by name and
    // calls it through the meta-object.
    void open(const QUrl& url) { urls << url; }
};

// Copies the texts in row order, so that a whole report can be compared with an expected list at
// once. An empty widget gives an empty list.
QStringList itemsOf(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class TestSendingWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    // Qt Test calls init before and cleanup after each test and each data row, so both rows of
    // stopQuestionHoldsTheRun begin with an unmarked database.
    void init();
    void cleanup();

    void mailingGoesOutAndTheMainWindowComesBack();
    void windowStaysWhileTheRunGoesOn();
    void testSendAsksForTheAddress();
    void reportIsPrintedAndSaved();
    void programmedSendGoesOutAtItsMinute();
    void untickedDocumentIsNeverSent();
    void cancelledCloseKeepsTheProgramming();
    void missedMinuteIsNotCaughtUp();
    void failedChecksAtTheMinuteClearTheProgramming();
    void programmedMinuteWaitsForARunningMailing();
    void barsAndLabelsAgree();
    void cancelledRunSaysWhatWent();
    void refusedConnectionIsNotAMissingNetwork();
    void emlPreviewOpensTheTwin();
    void emlPreviewWithoutAProgramSaysSo();
    void screenshotInTheMiddleOfARun();
    void statusNotRecordedSaysWhyAndWhatWent();
    void stopQuestionHoldsTheRun_data();
    void stopQuestionHoldsTheRun();
    void longReportLinesAreShownWhole();

private:
    // Gives a new document whose source is the Clients table, or null when the program does not
    // start. The first call in a test also sets group size and pause, so a test that wants other
    // values sets them after this call.
    MailDocumentWindow* boundDocument(const QString& subject = "News for [Name]");
    void makeRecipients(int count);
    // Runs the open sending window to its end under the manual clock.
    void driveToEnd();
    // Looked up anew at each call, so it turns null once the sending window is gone and does not
    // dangle.
    SendingEngine* engine() const
    {
        return SendingWindow::current() ? SendingWindow::current()->engine() : nullptr;
    }
    // Five recipients, one with a blank address and one without any; mailing in groups of two
    // with a minute's pause between them.
    MailDocumentWindow* documentWithMissingAddresses();
    // File > Send the mailing on the document, its question answered Yes: the window it opens.
    SendingWindow* startConfirmedMailing(MailDocumentWindow* d);
    // Runs the clock until the run reaches the state, checking after every step that the
    // window's counts and bars say the same.
    void driveTo(State state);
    // A failed check in here leaves only this function. A caller that has to stop as well must ask
    // QTest::currentTestFailed afterwards.
    void checkAgreement();

    // cleanup resets these from the last to the first, the main window before the clock, prompter
    // and environment it ran with. m_clock stays null in the tests that run in real time, m_main
    // until boundDocument is called.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MainWindow> m_main;
    // Path of the recipients' SQLite file inside the environment's folder. Two tests open it
    // through a connection of their own, to lock it or to read the marks.
    QString m_db;
};

void TestSendingWindow::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    // The settings outlive a single test, so a default record is assigned to drop what the test
    // before has set.
    appSettings() = SettingsRecord{};
    // Server and sender are the same for all tests. The port is left out, as it is known only once
    // a test has started its server or picked an unused port.
    QVERIFY(reg::sSMTP.write("127.0.0.1"));
    QVERIFY(reg::sFromName.write("Team"));
    QVERIFY(reg::sFromMail.write("team@example.org"));
    m_db = m_env->root() + "/clients.db";
    makeRecipients(3);
}

void TestSendingWindow::cleanup()
{
    // A run still going is simply dropped.
    delete SendingWindow::current();
    if (m_main) {
        for (MailDocumentWindow* d : m_main->documents()) {
            // Closing a modified or programmed document asks a question, as
            // cancelledCloseKeepsTheProgramming shows. Both marks are cleared so that tearing down
            // does not run into one that has no answer queued.
            d->document()->setModified(false);
            d->clearSchedule();
        }
    }
    m_main.reset();
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

void TestSendingWindow::makeRecipients(int count)
{
    // CREATE TABLE fails where a Clients table exists already, and init has made one before a test
    // calls this again. On the first call there is no file, and the false that remove then returns
    // is of no interest.
    QFile::remove(m_db);
    QStringList statements{"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100))"};
    for (int i = 1; i <= count; ++i)
        statements
            << QStringLiteral("INSERT INTO Clients VALUES ('Client %1', 'client%1@example.org')").arg(i);
    QString error;
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
}

MailDocumentWindow* TestSendingWindow::boundDocument(const QString& subject)
{
    // Only the first document of a test starts the program. A second call adds a document to the
    // same main window and leaves group size and pause as the test has set them.
    if (!m_main) {
        m_main = std::make_unique<MainWindow>();
        if (!m_main->startUp({"letterwind"}))
            return nullptr;
        m_main->show();
        // Set after startUp, so that values loaded there do not win over them. With 50 to a group,
        // the three to eight recipients of the tests that keep this size all fall into one group,
        // and no pause comes between messages.
        appSettings().m_mailsPerGroup = 50;
        appSettings().m_minInterval = 0;
        appSettings().m_updateDatabaseWhileSending = true;
    }
    // Set on each call and before newDocument, so that a change made since the last document does
    // not carry over into the new one.
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->findChild<QLineEdit*>("txtSubject")->setText(subject);
    d->setBodyText("Dear [Name],\r\nsee you soon.");
    // The source names the file, the table and the column of addresses. setDataSource takes the
    // condition along with it, so the document's own is handed back unchanged.
    d->document()->setDataSource({m_db, "Clients", "Email"}, d->document()->condition());
    return d;
}

void TestSendingWindow::driveToEnd()
{
    // The clock moves one second per turn, but not while a message is on the wire: the server
    // answers in real time, and manual seconds would pass far faster than its replies. While the
    // run is Waiting, 30 ms are given to the socket before the clock moves. The limit of 3000
    // turns ends a run that hangs; the caller's own checks then report it.
    for (int i = 0; i < 3000 && engine() && engine()->state() != State::Ended; ++i) {
        if (engine()->isMessageOnWire()) {
            QTest::qWait(5);
            continue;
        }
        if (engine()->state() == State::Waiting)
            QTest::qWait(30);
        m_clock->advance(1);
    }
}

void TestSendingWindow::mailingGoesOutAndTheMainWindowComesBack()
{
    // No ManualClock is made in this test, so the run goes on by itself in real time while the
    // QTRY macro below keeps the event loop turning.
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();

    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    QCOMPARE(m_prompter->askedTexts().first(), QString("Are you sure you want to start the mailing ?"));
    QVERIFY(window->isVisible());
    QVERIFY(!m_main->isVisible());
    QCOMPARE(window->windowTitle(), QString("Send e-mailing"));
    QCOMPARE(window->findChild<QPushButton*>("cmdClose")->text(), QString("Close"));
    // Close stays disabled as long as the run goes on; the click at the end of the test works only
    // because the state has reached Ended by then.
    QVERIFY(!window->findChild<QPushButton*>("cmdClose")->isEnabled());
    QCOMPARE(window->findChild<QLabel*>("lblTime")->text(), QString("00:00:00"));

    // What the run sends was fixed when it was handed over.
    d->findChild<QLineEdit*>("txtSubject")->setText("Changed afterwards");

    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    QCOMPARE(server.messages().size(), 3);
    // Expects the subject as it was at the start, merged for each recipient in table order: i = 0
    // stands for News for Client 1. The text typed after the start must not appear in any of the
    // three.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(receivedmail::header(server.messages()[i].bytes, "Subject"),
                 QStringLiteral("News for Client %1").arg(i + 1));
    }
    const QStringList shown = itemsOf(window->findChild<QListWidget*>("lstStatus"));
    QCOMPARE(shown, window->engine()->statusList().lines());
    QVERIFY(shown.contains("3 e-mails sent"));
    QCOMPARE(window->findChild<QLabel*>("lblPercentTotalMail")->text(), QString("100%"));
    QCOMPARE(window->findChild<QLabel*>("lblMailsTreat")->text(), QString("3 / 3 e-Mails processed"));
    QVERIFY(window->findChild<QAction*>("cmdPrintReport")->isEnabled());
    QVERIFY(!window->findChild<QAction*>("cmdStopSend")->isEnabled());

    QTest::mouseClick(window->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    // Waited for with QTRY, because the window may be deleted only when the event loop runs again
    // after the click.
    QTRY_VERIFY(!SendingWindow::current());
    QVERIFY(m_main->isVisible());
}

void TestSendingWindow::windowStaysWhileTheRunGoesOn()
{
    // Made before boundDocument, here and in the other tests that use one, so that the main window
    // already starts up under the manual clock.
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    // The refusal of an unused port comes back through the event loop, which is not run between
    // here and the check. That is why the run is still Waiting two clock seconds later.
    appSettings().m_smtpPort = SmtpTestServer::unusedPort();
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    m_clock->advance(2);
    QCOMPARE(window->engine()->state(), State::Waiting);
    QVERIFY(window->findChild<QLabel*>("lblInfo")->isVisible());
    QVERIFY(!window->findChild<QAction*>("cmdPauseSend")->isEnabled());

    window->close(); // the window's own close box
    // The close is turned down while the run goes on. The same close() near the end of the test
    // succeeds, once the run has been cancelled.
    QVERIFY(SendingWindow::current());
    QVERIFY(window->isVisible());

    // Queued before the action, since trigger() puts the question to the prompter during the call
    // and needs the answer there.
    m_prompter->answer(Prompter::Answer::Yes);
    window->findChild<QAction*>("cmdStopSend")->trigger();
    m_clock->advance(1);
    QCOMPARE(window->engine()->endReason(), qint32(kEndCancelled));
    QCOMPARE(itemsOf(window->findChild<QListWidget*>("lstStatus")),
             (QStringList{"Despatch cancelled", "0 e-mails sent"}));
    QCOMPARE(window->findChild<QListWidget*>("lstStatus")->palette().color(QPalette::Text),
             QColor(255, 0, 0));
    window->close();
    QTRY_VERIFY(!SendingWindow::current());
    QVERIFY(m_main->isVisible());
}

void TestSendingWindow::testSendAsksForTheAddress()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    appSettings().m_sendTestTo = "default@example.org";

    m_prompter->answerText(QString()); // cancelled
    d->sendTestMail();
    QVERIFY(!SendingWindow::current());
    QCOMPARE(m_prompter->asked().last().text, QString("Please enter e-mail address for sending the test :"));
    QCOMPARE(m_prompter->asked().last().title, QString("Sending address "));
    QCOMPARE(m_prompter->asked().last().proposed, QString("default@example.org"));

    // The domain ends in a dot with nothing behind it. The address is refused before a sending
    // window opens, so no run has to be cleaned up here.
    m_prompter->answerText("a@b.");
    d->sendTestMail();
    QVERIFY(!SendingWindow::current());
    QCOMPARE(m_prompter->asked().last().text, QString("Invalid address !!"));

    m_prompter->answerText("  tester@example.org ");
    d->sendTestMail();
    SendingWindow* window = SendingWindow::current();
    QVERIFY(window);
    QVERIFY(window->m_testRun);
    // A test is a single message, so there is no group and no total to show, and their label and
    // bar are hidden.
    QVERIFY(!window->findChild<QLabel*>("lblPercentGroupMail")->isVisible());
    QVERIFY(!window->findChild<ProgressPicture*>("picProgressTotalMail")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages().first().recipients, QStringList{"tester@example.org"});
    // The test sends the document as written.
    QCOMPARE(receivedmail::header(server.messages().first().bytes, "Subject"), QString("News for [Name]"));
    // The report of a test run names the address on a line of its own, with no counts of sent
    // mails as after a mailing.
    QCOMPARE(itemsOf(window->findChild<QListWidget*>("lstStatus")),
             (QStringList{"Mail successfully sent to : ", "tester@example.org"}));
    window->findChild<QPushButton*>("cmdClose")->click();
    QTRY_VERIFY(!SendingWindow::current());

    // The next prompt proposes the address as it was typed.
    m_prompter->answerText(QString());
    d->sendTestMail();
    QCOMPARE(m_prompter->asked().last().proposed, QString("  tester@example.org "));
}

void TestSendingWindow::reportIsPrintedAndSaved()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    m_prompter->answerText("tester@example.org");
    d->sendTestMail();
    SendingWindow* window = SendingWindow::current();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);

    // Printing goes to the printer; here a PDF file.
    const QString pdf = m_env->root() + "/report.pdf";
    window->printer()->setOutputFileName(pdf);
    // The number of questions before and after shows that a successful print asks nothing and
    // reports no error.
    const qsizetype asked = m_prompter->asked().size();
    window->findChild<QAction*>("cmdPrintReport")->trigger();
    QCOMPARE(m_prompter->asked().size(), asked);
    QVERIFY(TestEnvironment::readFile(pdf).startsWith("%PDF"));

    // The folders in this path do not exist, so the PDF file cannot be created and printing has to
    // fail with a message.
    window->printer()->setOutputFileName(m_env->root() + "/no/such/folder/report.pdf");
    window->findChild<QAction*>("cmdPrintReport")->trigger();
    QCOMPARE(m_prompter->asked().last().text, QString("Printing error"));
    QCOMPARE(m_prompter->asked().last().title, QString("Unexpected error"));
    QCOMPARE(m_prompter->asked().last().icon, Prompter::Icon::Critical);

    const QString saved = m_env->root() + "/report.txt";
    m_prompter->answerText(saved);
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    QCOMPARE(m_prompter->asked().last().proposed, QString("*.txt"));
    const QString text = QString::fromUtf8(TestEnvironment::readFile(saved));
    // The rest of the heading is not fixed, so only the beginning and the end are compared. The
    // three line ends close the heading and leave two empty lines before the first line of the
    // report.
    QVERIFY2(text.startsWith("Letterwind - Report  ") &&
                 text.endsWith("\r\n\r\n\r\nMail successfully sent to : \r\ntester@example.org\r\n"),
             qPrintable(text));

    // A name typed without extension is saved as a text file, which opens again; saving onto
    // it again asks once before replacing.
    QVERIFY(QFile::remove(saved));
    m_prompter->answerText(m_env->root() + "/report");
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    QVERIFY(!QFile::exists(m_env->root() + "/report"));
    QVERIFY(TestEnvironment::readFile(saved).startsWith("Letterwind - Report  "));
    const qsizetype before = m_prompter->asked().size();
    m_prompter->answerText(m_env->root() + "/report");
    m_prompter->answer(Prompter::Answer::No);
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    // Two questions: the file name, then whether to replace. The second speaks of report.txt
    // although report was typed, so the extension is added before the program looks for an
    // existing file.
    QCOMPARE(m_prompter->asked().size(), before + 2);
    QCOMPARE(m_prompter->asked().last().text, QString("report.txt\r\nFile already exists, do you want to replace it ?"));
    QVERIFY(m_main->openMailFile(saved));
    QVERIFY(m_main->activeDocument()->bodyText().contains("tester@example.org"));
    m_main->activeDocument()->document()->setModified(false);

    m_prompter->answerText(QString()); // cancelled: nothing written
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    m_prompter->answerText(m_env->root() + "/no/such/folder/report.txt");
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    QCOMPARE(m_prompter->asked().last().title, QString("Unexpected error"));
    QVERIFY(!m_prompter->asked().last().text.isEmpty());
}

void TestSendingWindow::programmedSendGoesOutAtItsMinute()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QDate day(2024, 6, 3);
    // From 14:20:45 the proposed moment is 15:20, an hour on with the seconds dropped, and the
    // earliest one the picker takes is 14:22. Starting at an odd second shows that both fall on
    // whole minutes.
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(14, 20, 45)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();

    auto* box = d->findChild<QCheckBox*>("chkSendAutomatic");
    auto* picker = d->findChild<QDateTimeEdit*>("dtDateTime");
    QVERIFY(!picker->isVisible());
    box->setChecked(true);
    QVERIFY(d->document()->isScheduled());
    QVERIFY(appSettings().m_sendAutomatic);
    QCOMPARE(d->document()->scheduledAt(), QDateTime(day, QTime(15, 20)));
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->dateTime(), QDateTime(day, QTime(15, 20)));
    QCOMPARE(picker->minimumDateTime(), QDateTime(day, QTime(14, 22)));
    QCOMPARE(box->text(), QString("Send automatically on the :"));
    QCOMPARE(m_main->statusPanelText(3), schedule::statusText(QDateTime(day, QTime(15, 20))));
    QVERIFY(m_main->findChild<QLabel*>("sbPanel3")->isVisible());

    // The user moves the moment.
    picker->setDateTime(QDateTime(day, QTime(15, 5)));
    QCOMPARE(d->document()->scheduledAt(), QDateTime(day, QTime(15, 5)));
    QCOMPARE(m_main->statusPanelText(3), schedule::statusText(QDateTime(day, QTime(15, 5))));

    // Only one document can be programmed.
    MailDocumentWindow* other = boundDocument();
    other->findChild<QCheckBox*>("chkSendAutomatic")->setChecked(true);
    QCOMPARE(m_prompter->asked().last().text, QString("You can programme only on e-mailing !!!"));
    QCOMPARE(m_prompter->asked().last().title, QString("Programming denied "));
    QVERIFY(!other->findChild<QCheckBox*>("chkSendAutomatic")->isChecked());
    QVERIFY(!other->document()->isScheduled());
    // The shared setting still stands for the first document, so refusing the second one must not
    // clear it.
    QVERIFY(appSettings().m_sendAutomatic);
    QVERIFY(d->document()->isScheduled());

    // Stops two seconds short of the programmed minute and goes on by single steps: at 15:04:59
    // nothing may open yet, at 15:05:00 the window must be there.
    m_clock->jumpTo(QDateTime(day, QTime(15, 4, 58)));
    m_clock->advance(1);
    QVERIFY(!SendingWindow::current());
    const qsizetype asked = m_prompter->asked().size();
    m_clock->advance(1); // 15:05:00, while the other document is the active one
    QVERIFY(SendingWindow::current());
    QCOMPARE(SendingWindow::current()->m_document.data(), d->document());
    QCOMPARE(m_prompter->asked().size(), asked); // a programmed send asks nothing
    driveToEnd();
    QCOMPARE(engine()->endReason(), qint32(kEndFinished));
    QCOMPARE(server.messages().size(), 3);
    QVERIFY(box->isChecked()); // until the sending window closes
    // Closing the window is what ends the programming, in the document, the setting, the box and
    // the panel alike. The checks for all four therefore wait until the window is gone.
    SendingWindow::current()->closeWindow();
    QTRY_VERIFY(!SendingWindow::current());
    QVERIFY(!box->isChecked());
    QVERIFY(!d->document()->isScheduled());
    QVERIFY(!appSettings().m_sendAutomatic);
    QVERIFY(!m_main->findChild<QLabel*>("sbPanel3")->isVisible());
    QVERIFY(!picker->isVisible());
    // Nothing is sent again.
    m_clock->advance(120);
    QVERIFY(!SendingWindow::current());
}

void TestSendingWindow::untickedDocumentIsNeverSent()
{
    const QDate day(2024, 6, 3);
    // At 23:30 the proposed hour's distance crosses midnight, so the date has to move on with the
    // time: the moment becomes 0:30 on the following day.
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(23, 30)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    auto* box = d->findChild<QCheckBox*>("chkSendAutomatic");
    box->setChecked(true);
    QCOMPARE(d->document()->scheduledAt(), QDateTime(day.addDays(1), QTime(0, 30)));
    box->setChecked(false);
    QVERIFY(!d->document()->isScheduled());
    QVERIFY(!appSettings().m_sendAutomatic);
    QCOMPARE(box->text(), QString("Send automatically"));
    QVERIFY(!m_main->findChild<QLabel*>("sbPanel3")->isVisible());
    QCOMPARE(d->document()->scheduledAt(), QDateTime(day.addDays(1), QTime(0, 30))); // kept, unused
    // Three steps from 0:29:58 lead through 0:30:00 to 0:30:01, so the moment still kept in the
    // document is really passed with the box unticked.
    m_clock->jumpTo(QDateTime(day.addDays(1), QTime(0, 29, 58)));
    m_clock->advance(3);
    QVERIFY(!SendingWindow::current());
    QVERIFY(m_prompter->asked().isEmpty());
}

void TestSendingWindow::cancelledCloseKeepsTheProgramming()
{
    const QDate day(2024, 6, 3);
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(9, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = SmtpTestServer::unusedPort();
    auto* panel3 = m_main->findChild<QLabel*>("sbPanel3");
    auto* panel4 = m_main->findChild<QLabel*>("sbPanel4");
    // isHidden tells the panel's own state, whereas isVisible is also false when the window around
    // it is hidden, as the main window is during a mailing.
    QVERIFY(panel3->isHidden()); // nothing programmed yet
    QVERIFY(!panel4->isHidden());
    auto* box = d->findChild<QCheckBox*>("chkSendAutomatic");
    box->setChecked(true);
    QVERIFY(!panel3->isHidden());
    const QString shown = m_main->statusPanelText(3);
    d->document()->setModified(true);

    // Yes to the programmed question, Cancel to the save question: nothing changes.
    m_prompter->answer(Prompter::Answer::Yes);
    m_prompter->answer(Prompter::Answer::Cancel);
    m_main->findChild<QAction*>("mnuClose")->trigger();
    QCOMPARE(m_prompter->asked().size(), 2);
    QCOMPARE(m_prompter->asked()[1].text, QString("Do you want to save modifications before closing ?"));
    QVERIFY(m_main->documents().contains(d));
    // The Yes to the first question must not give up the programming at once, because the Cancel
    // that follows keeps the document open. It is kept in several places, so document, setting,
    // box and panel are each checked.
    QVERIFY(d->document()->isScheduled());
    QVERIFY(appSettings().m_sendAutomatic);
    QVERIFY(box->isChecked());
    QVERIFY(!panel3->isHidden());
    QVERIFY(!panel4->isHidden());
    QCOMPARE(m_main->statusPanelText(3), shown);

    // A second document is still refused.
    MailDocumentWindow* other = boundDocument();
    other->findChild<QCheckBox*>("chkSendAutomatic")->setChecked(true);
    QCOMPARE(m_prompter->asked().last().text, QString("You can programme only on e-mailing !!!"));
    QVERIFY(!other->document()->isScheduled());

    // And the programmed minute still sends the first one.
    m_clock->jumpTo(QDateTime(day, QTime(9, 59, 59)));
    m_clock->advance(1);
    QVERIFY(SendingWindow::current());
    QCOMPARE(SendingWindow::current()->m_document.data(), d->document());
    // The run has only begun, and its window refuses to close while it goes on, so it is deleted
    // outright.
    delete SendingWindow::current();

    // Unticking hides panel 3 only; the connection panel stays.
    box->setChecked(false);
    QVERIFY(panel3->isHidden());
    QVERIFY(!panel4->isHidden());
}

void TestSendingWindow::missedMinuteIsNotCaughtUp()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QDate day(2024, 6, 3);
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(9, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    d->findChild<QCheckBox*>("chkSendAutomatic")->setChecked(true);
    QVERIFY(m_prompter->asked().isEmpty());
    // The computer sleeps through 10:00 and wakes two days later.
    m_clock->jumpTo(QDateTime(day.addDays(2), QTime(13, 30)));
    // The first second after waking finds the moment, 10:00 on the first day, more than two days
    // past. It must lead to one message naming that moment and not to a mailing.
    m_clock->advance(1);
    QVERIFY(!SendingWindow::current());
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY2(m_prompter->asked().first().text.contains(systemDateTimeText(QDateTime(day, QTime(10, 0)))),
             qPrintable(m_prompter->asked().first().text));
    // Told once; nothing goes out on later ticks either.
    m_clock->advance(90);
    QVERIFY(!SendingWindow::current());
    QCOMPARE(m_prompter->asked().size(), 1);
    QVERIFY(server.messages().isEmpty());
    // A missed document stays programmed. That lets the new moment chosen below take effect
    // without ticking the box again.
    QVERIFY(d->document()->isScheduled());

    // A new moment chosen in the picker goes out at its minute.
    auto* picker = d->findChild<QDateTimeEdit*>("dtDateTime");
    const QDateTime again(day.addDays(2), QTime(13, 40));
    picker->setDateTime(again);
    // The jump lands on the chosen minute and one second is added, so the mailing has to have
    // started by 13:40:01.
    m_clock->jumpTo(again);
    m_clock->advance(1);
    QVERIFY(SendingWindow::current());
    driveToEnd();
    QCOMPARE(server.messages().size(), 3);
    SendingWindow::current()->closeWindow();
    QTRY_VERIFY(!SendingWindow::current());
    QVERIFY(!d->document()->isScheduled());
}

void TestSendingWindow::failedChecksAtTheMinuteClearTheProgramming()
{
    const QDate day(2024, 6, 3);
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(9, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    d->findChild<QCheckBox*>("chkSendAutomatic")->setChecked(true);
    QVERIFY(d->document()->isScheduled());
    // The source is taken away after the box was ticked, so the programming itself succeeds and
    // the check fails only when the minute comes.
    d->document()->setDataSource({}, {});
    m_clock->jumpTo(QDateTime(day, QTime(9, 59, 59)));
    m_clock->advance(1);
    QVERIFY(!SendingWindow::current());
    QCOMPARE(m_prompter->asked().last().text, QString("Please select the mailing's data source"));
    QCOMPARE(m_prompter->asked().last().title, QString("No source selected"));
    // Unlike a missed minute, which leaves the document programmed, a failed check ends the
    // programming everywhere it is kept; otherwise the same message could come up again on the
    // following seconds.
    QVERIFY(!d->document()->isScheduled());
    QVERIFY(!appSettings().m_sendAutomatic);
    QVERIFY(!d->findChild<QCheckBox*>("chkSendAutomatic")->isChecked());
    QVERIFY(!m_main->findChild<QLabel*>("sbPanel3")->isVisible());
}

void TestSendingWindow::programmedMinuteWaitsForARunningMailing()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QDate day(2024, 6, 3);
    m_clock = std::make_unique<ManualClock>(QDateTime(day, QTime(9, 0)));
    MailDocumentWindow* programmed = boundDocument("Programmed news for [Name]");
    QVERIFY(programmed);
    programmed->findChild<QCheckBox*>("chkSendAutomatic")->setChecked(true);

    // Another document's test is still waiting for its server when 10:00 comes.
    MailDocumentWindow* other = boundDocument("Other");
    // The test mail finds no server here, and without the event loop its refusal does not arrive,
    // so its run is still open when the programmed minute comes.
    appSettings().m_smtpPort = SmtpTestServer::unusedPort();
    m_clock->jumpTo(QDateTime(day, QTime(9, 59, 50)));
    m_prompter->answerText("tester@example.org");
    other->sendTestMail();
    SendingWindow* running = SendingWindow::current();
    QVERIFY(running);
    // Leads from 9:59:50 past the programmed 10:00:00 to 10:00:05. The window must still be the
    // one of the test run, and not one opened for the other document.
    m_clock->advance(15);
    QCOMPARE(SendingWindow::current(), running);
    QCOMPARE(running->m_document.data(), other->document());
    QVERIFY(running->m_testRun);

    // Once that run is over and its window closed, the programmed mailing goes out.
    m_prompter->answer(Prompter::Answer::Yes);
    // Puts the same question as the Stop action but straight from the engine; the Yes queued above
    // answers it.
    running->engine()->confirmCancelRun();
    m_clock->advance(1);
    QCOMPARE(running->engine()->state(), State::Ended);
    // Has to be set before the second in which the programmed mailing starts, as that one needs a
    // server that answers.
    appSettings().m_smtpPort = server.port();
    running->closeWindow();
    QTRY_VERIFY(!SendingWindow::current());
    // Ten o'clock went by while another run was open, which does not count as missed: the document
    // is still programmed and its mailing starts with the next clock second, at 10:00:07.
    QVERIFY(programmed->document()->isScheduled());
    m_clock->advance(1);
    QVERIFY(SendingWindow::current());
    QCOMPARE(SendingWindow::current()->m_document.data(), programmed->document());
    QVERIFY(!SendingWindow::current()->m_testRun);
    driveToEnd();
    QCOMPARE(server.messages().size(), 3);
    QCOMPARE(receivedmail::header(server.messages().first().bytes, "Subject"),
             QString("Programmed news for Client 1"));
}

SendingWindow* TestSendingWindow::startConfirmedMailing(MailDocumentWindow* d)
{
    // Queued first, because startMailing asks for the confirmation during the call. The result is
    // null when no window opened, so each caller verifies it before use.
    m_prompter->answer(Prompter::Answer::Yes);
    d->startMailing();
    return SendingWindow::current();
}

MailDocumentWindow* TestSendingWindow::documentWithMissingAddresses()
{
    QFile::remove(m_db);
    QString error;
    // The empty string and NULL are two different cases. Client 2 counts among the four addresses
    // although nothing can be sent to it. Client 3 does not count, yet takes up a place in its
    // group. In twos the groups are therefore Clients 1 and 2, Clients 3 and 4, and Client 5
    // alone.
    if (!RecipientsFixture::build(m_db,
                                  {"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100))",
                                   "INSERT INTO Clients VALUES ('Client 1', 'client1@example.org')",
                                   "INSERT INTO Clients VALUES ('Client 2', '')",
                                   "INSERT INTO Clients VALUES ('Client 3', NULL)",
                                   "INSERT INTO Clients VALUES ('Client 4', 'client4@example.org')",
                                   "INSERT INTO Clients VALUES ('Client 5', 'client5@example.org')"},
                                  &error))
        return nullptr;
    MailDocumentWindow* d = boundDocument();
    // Set after boundDocument, whose first call in a test puts 50 and 0 into these two.
    appSettings().m_mailsPerGroup = 2;
    appSettings().m_minInterval = 1;
    return d;
}

void TestSendingWindow::checkAgreement()
{
    SendingWindow* window = SendingWindow::current();
    QVERIFY(window);
    const QString treated = window->findChild<QLabel*>("lblMailsTreat")->text();
    if (treated.isEmpty())
        return; // no record taken yet
    // A label such as "2 / 4 e-Mails processed" splits at the blanks into 2, the stroke, 4 and the
    // words. The check on the parts comes before parts[2] is read.
    const QStringList parts = treated.split(' ');
    QVERIFY2(parts.size() > 3 && parts[1] == "/", qPrintable(treated));
    const int processed = parts[0].toInt();
    const int total = parts[2].toInt();
    QVERIFY2(processed <= total, qPrintable(treated));
    // Whole-number division rounds down, and the label and bar have to round the same way: 3 of 4
    // gives 75, 4 of 6 would give 66.
    const int percent = processed * 100 / total;
    QCOMPARE(window->findChild<QLabel*>("lblPercentTotalMail")->text(), QString::number(percent) + "%");
    QCOMPARE(window->findChild<ProgressPicture*>("picProgressTotalMail")->fill(), percent);
    // The group and message bars are drawn as full as their labels say, through the pause and
    // between two messages too.
    for (const char* bar : {"GroupMail", "CurrentMail"}) {
        // Label and bar are found by the ending their names share, so lblPercentGroupMail is held
        // against picProgressGroupMail. An empty label has no figure to compare, and its bar is
        // skipped.
        const QString label = window->findChild<QLabel*>(QString("lblPercent") + bar)->text();
        if (label.isEmpty())
            continue;
        QCOMPARE(QString::number(window->findChild<ProgressPicture*>(QString("picProgress") + bar)->fill()) + "%",
                 label);
    }
}

void TestSendingWindow::driveTo(State state)
{
    // Also stops at Ended, so that a run finishing before it reaches the wanted state does not use
    // up all the turns; the comparison after the loop then reports it.
    for (int i = 0; i < 3000 && engine() && engine()->state() != state && engine()->state() != State::Ended; ++i) {
        if (engine()->isMessageOnWire()) {
            QTest::qWait(5);
            continue;
        }
        QTest::qWait(engine()->state() == State::Waiting ? 30 : 60); // the window draws every 50 ms
        checkAgreement();
        // The failed check has only returned from checkAgreement. Without this the loop would go
        // on and report the same disagreement at every step.
        if (QTest::currentTestFailed())
            return;
        m_clock->advance(1);
    }
    // Gives the window time for one more drawing, so that the caller reads labels belonging to the
    // state just reached.
    QTest::qWait(60);
    QCOMPARE(engine()->state(), state);
}

void TestSendingWindow::barsAndLabelsAgree()
{
    SmtpTestServer::Options options;
    // Nearly half a second for each message leaves time to read the window while one is still at
    // the server.
    options.dataDelaySeconds = 0.4;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    MailDocumentWindow* d = documentWithMissingAddresses();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    auto label = [window](const char* name) { return window->findChild<QLabel*>(name)->text(); };
    auto fill = [window](const char* name) { return window->findChild<ProgressPicture*>(name)->fill(); };
    QCOMPARE(label("lblSendMail"), QString("Please wait while emailing is being sent"));
    // Each bar says what it counts.
    QCOMPARE(label("lblCurrentMail"), QString("Current message"));
    QCOMPARE(label("lblGroupMail"), QString("Current group"));
    QCOMPARE(label("lblTotalMail"), QString("All addresses"));

    // First group: a message and the blank address. The record without any address is not
    // one of the four addresses the run counts.
    driveTo(State::GroupPause);
    // Client 1 was sent and the blank address of Client 2 passed over. Both count as processed,
    // which makes 2 of 4, or 50%.
    QCOMPARE(label("lblMailsTreat"), QString("2 / 4 e-Mails processed"));
    QCOMPARE(label("lblPercentTotalMail"), QString("50%"));
    QCOMPARE(fill("picProgressTotalMail"), 50);
    // The pause shows the group done, label and bar alike.
    QCOMPARE(label("lblPercentGroupMail"), QString("100%"));
    QCOMPARE(fill("picProgressGroupMail"), 100);
    QCOMPARE(label("lblSendMail"), QString("Please wait while emailing is being sent"));
    // Half of the one-minute pause: the finished group must stay at 100% throughout and not only
    // at the moment the pause begins.
    m_clock->advance(30);
    QTest::qWait(60);
    QCOMPARE(fill("picProgressGroupMail"), 100);
    checkAgreement();

    // The pause ends: the next group starts from an empty bar. Its first record has no address
    // and goes at once; its second is still with the slow server.
    while (engine()->state() == State::GroupPause)
        m_clock->advance(1);
    // The loop above stops at the very second that ends the pause. The message begun then is held
    // by the server for 0.4 seconds, so it is still on the wire after these 60 ms, long enough for
    // the window to draw.
    QTest::qWait(60);
    QCOMPARE(engine()->state(), State::Sending);
    QVERIFY(engine()->isMessageOnWire());
    QCOMPARE(label("lblPercentGroupMail"), QString("50%"));
    QCOMPARE(fill("picProgressGroupMail"), 50);
    checkAgreement();

    driveTo(State::GroupPause);
    // This group held Client 3, which has no address to count, and Client 4. The total therefore
    // rises by one only, to 3 of 4.
    QCOMPARE(label("lblMailsTreat"), QString("3 / 4 e-Mails processed"));
    QCOMPARE(label("lblPercentTotalMail"), QString("75%"));

    driveTo(State::Ended);
    QCOMPARE(engine()->endReason(), qint32(kEndFinished));
    // One message fewer than the four addresses processed, because the blank one counts as
    // processed but sends nothing.
    QCOMPARE(server.messages().size(), 3);
    QCOMPARE(label("lblMailsTreat"), QString("4 / 4 e-Mails processed"));
    QCOMPARE(label("lblPercentTotalMail"), QString("100%"));
    QCOMPARE(fill("picProgressTotalMail"), 100);
    QCOMPARE(label("lblSendMail"), QString("Mailing finished !!"));
    checkAgreement();
    // Pictures go below the folder named in the environment variable, or below the temporary
    // folder when it is not set. mkpath also succeeds when the folder is there already.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(window->grab().toImage().save(folder + "/sending-window-finished.png"));
    const QStringList report = itemsOf(window->findChild<QListWidget*>("lstStatus"));
    QVERIFY(report.contains("4 addresses present in the database"));
    QVERIFY(report.contains("3 e-mails sent"));
    QVERIFY(report.contains("1 empty address"));
    QVERIFY(report.contains("1 record without an address (Null)"));
}

void TestSendingWindow::cancelledRunSaysWhatWent()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    MailDocumentWindow* d = documentWithMissingAddresses();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    driveTo(State::GroupPause);
    m_prompter->answer(Prompter::Answer::Yes);
    window->findChild<QAction*>("cmdStopSend")->trigger();
    m_clock->advance(1);
    QCOMPARE(engine()->state(), State::Ended);
    QTest::qWait(60);
    // Only Client 1 got a message in the first group, while the blank address counts as processed
    // too. Hence 1 sent in the report but 2 of 4 in the label.
    QCOMPARE(server.messages().size(), 1);
    // The list is compared as a whole. It has a third line here that a run cancelled before its
    // first message lacks: where the position in the database is kept.
    QCOMPARE(itemsOf(window->findChild<QListWidget*>("lstStatus")),
             (QStringList{"Despatch cancelled", "1 e-mails sent",
                          "Position in database kept in : " + engine()->positionFile()}));
    QCOMPARE(window->findChild<QLabel*>("lblSendMail")->text(), QString("Despatch cancelled"));
    QCOMPARE(window->findChild<QLabel*>("lblMailsTreat")->text(), QString("2 / 4 e-Mails processed"));
    checkAgreement();
}

void TestSendingWindow::refusedConnectionIsNotAMissingNetwork()
{
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    const int port = SmtpTestServer::unusedPort(); // nothing listens: 127.0.0.1 refuses
    appSettings().m_smtpPort = port;
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    // Each turn gives the socket 20 ms of real time and the run one clock second, since the run
    // needs both to notice the refusal. Forty turns bound the wait.
    for (int i = 0; i < 40 && engine()->state() != State::Ended; ++i) {
        QTest::qWait(20); // the refusal comes back through the event loop
        m_clock->advance(1);
    }
    QCOMPARE(engine()->state(), State::Ended);
    QCOMPARE(engine()->endReason(), qint32(kEndNoConnection));
    const QStringList asked = m_prompter->askedTexts();
    // A refusal is an answer from the host, so the network is there. The message about a computer
    // that is not connected would send the user looking in the wrong place.
    QVERIFY(!asked.contains("Computer is not connected, please check your connection"));
    const QString server = "Connection failed to : 127.0.0.1, port " + QString::number(port);
    QCOMPARE(asked.last(), "Connection failed\r\nThe server refused the connection\r\n" + server);
    QTest::qWait(60);
    QCOMPARE(itemsOf(window->findChild<QListWidget*>("lstStatus")),
             (QStringList{server, "The server refused the connection"}));
    QCOMPARE(window->findChild<QLabel*>("lblSendMail")->text(), QString("Connection failed"));
    // No record was taken, so the labels stay empty and do not read 0%, and the bar is at zero.
    QCOMPARE(window->findChild<QLabel*>("lblMailsTreat")->text(), QString());
    QCOMPARE(window->findChild<QLabel*>("lblPercentTotalMail")->text(), QString());
    QCOMPARE(window->findChild<ProgressPicture*>("picProgressTotalMail")->fill(), 0);
}

void TestSendingWindow::emlPreviewOpensTheTwin()
{
    MailDocumentWindow* d = boundDocument("Preview of [Name]");
    QVERIFY(d);
    OpenedFiles opened;
    // The handler holds for the whole process and points to a local object, so it is taken back
    // right after the call, before a failing check can leave the function.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    d->showEmlFile();
    QDesktopServices::unsetUrlHandler("file");
    const QString eml = workingcopy::emlTwin(d->workingCopyPath());
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(eml)});
    const QByteArray bytes = TestEnvironment::readFile(eml);
    // Name still stands in brackets in the subject and the body: the preview shows the document as
    // written, not merged for a recipient.
    QVERIFY2(bytes.contains("Preview of [Name]") && bytes.contains("Dear [Name],"), bytes.constData());
}

void TestSendingWindow::emlPreviewWithoutAProgramSaysSo()
{
    // A desktop without any program to hand the file to: nothing on the search path opens it.
    MailDocumentWindow* d = boundDocument("Preview of [Name]");
    QVERIFY(d);
    QTemporaryDir emptyFolder;
    // PATH belongs to the whole process. It is put back straight after the call and before the
    // checks, which could return early and leave it changed for the tests that follow.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyFolder.path().toLocal8Bit());
    const int asked = int(m_prompter->asked().size());
    d->showEmlFile();
    qputenv("PATH", path);

    const QString eml = workingcopy::emlTwin(d->workingCopyPath());
    // The file is written even though nothing could open it, and the message gives its full path
    // so that the user can find it.
    QVERIFY(QFile::exists(eml));
    QCOMPARE(m_prompter->asked().size(), asked + 1);
    const QString said = m_prompter->asked().last().text;
    QVERIFY2(said.contains(".eml") && said.contains(eml), qPrintable(said));
}

void TestSendingWindow::screenshotInTheMiddleOfARun()
{
    SmtpTestServer::Options options;
    options.dataDelaySeconds = 0.6;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    makeRecipients(10);
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    appSettings().m_mailsPerGroup = 6;
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Waits for the fifth of ten messages to be at the server. Four processed are then 4 * 100 / 6
    // = 66% of the group of six and 40% of the total, and the 0.6 second delay keeps these figures
    // in place during the 200 ms that follow.
    QTRY_VERIFY_WITH_TIMEOUT(window->engine()->processed() >= 4 && window->engine()->isMessageOnWire() &&
                                 window->findChild<QListWidget*>("lstStatus")->count() >= 3,
                             kRunTimeoutMs);
    QTest::qWait(200);
    QCOMPARE(window->findChild<QLabel*>("lblPercentGroupMail")->text(), QString("66%"));
    QCOMPARE(window->findChild<QLabel*>("lblPercentTotalMail")->text(), QString("40%"));
    QCOMPARE(window->findChild<ProgressPicture*>("picProgressTotalMail")->fill(), 40);
    QVERIFY(!window->findChild<QPushButton*>("cmdClose")->isEnabled());
    QVERIFY(window->findChild<QAction*>("cmdPauseSend")->isEnabled());

    const QImage shot = window->grab().toImage();
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + "/sending-window.png"));

    // Stop: the message on the wire is seen through, nothing more goes out.
    m_prompter->answer(Prompter::Answer::Yes);
    window->findChild<QAction*>("cmdStopSend")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    QCOMPARE(window->engine()->endReason(), qint32(kEndCancelled));
    // How many went out depends on the moment of the stop, so the engine's count is held against
    // what the server received and not against a fixed number.
    QCOMPARE(server.messages().size(), window->engine()->sent());
    QVERIFY(window->engine()->sent() <= 6);
}

void TestSendingWindow::statusNotRecordedSaysWhyAndWhatWent()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    makeRecipients(5);
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    appSettings().m_mailsPerGroup = 10;
    // Another program takes the file for writing once the second message went out.
    auto holder = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase("QSQLITE", "holder"));
    holder->setDatabaseName(m_db);
    QVERIFY(holder->open());
    auto hold = std::make_unique<QSqlQuery>(*holder);
    // QSqlDatabase::removeDatabase wants no query or handle left on the connection, so they go in
    // this order. As a guard it also runs when a check returns early, which frees the name and the
    // lock.
    const auto release = qScopeGuard([&] {
        hold.reset();
        holder.reset();
        QSqlDatabase::removeDatabase("holder");
    });
    bool held = false;
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    // Declared after the guard above and so destroyed before it, which disconnects the lambda
    // before the query it uses is released.
    QObject watch; // the watch ends with this test
    connect(&engine()->statusList(), &StatusList::changed, &watch, [&] {
        // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for
        // the first write. If the file is busy, held stays false and the next change tries again;
        // once it is held, the lock is not asked for a second time.
        if (!held && engine() && engine()->sent() == 2)
            held = hold->exec("BEGIN IMMEDIATE");
    });
    for (int i = 0; i < 3000 && engine()->state() != State::Ended; ++i) {
        QTest::qWait(engine()->state() == State::Waiting ? 30 : 10);
        if (!engine()->isMessageOnWire())
            m_clock->advance(1);
    }
    QCOMPARE(engine()->endReason(), qint32(kEndStatusNotRecorded));
    // Makes sure the run ended on the lock taken above and not on some other trouble with the
    // file.
    QVERIFY(held);
    QTest::qWait(100);

    // The box and the heading say why; the counts, labels and bars say what went.
    QCOMPARE(m_prompter->asked().last().title, QString("Status cannot be recorded"));
    auto label = [window](const char* name) { return window->findChild<QLabel*>(name)->text(); };
    QCOMPARE(label("lblSendMail"), QString("Mailing stopped: the status of the recipients cannot be recorded"));
    // The second message had reached the server before its status could not be written. It counts
    // as sent, so the figures say 2 of 5, or 40%, and the report names Client 2.
    QCOMPARE(server.messages().size(), 2);
    QCOMPARE(engine()->sent(), 2);
    QCOMPARE(label("lblMailsTreat"), QString("2 / 5 e-Mails processed"));
    QCOMPARE(label("lblPercentTotalMail"), QString("40%"));
    // Two of the five records of the group being sent (not of the ten a whole group holds).
    QCOMPARE(label("lblPercentGroupMail"), QString("40%"));
    QCOMPARE(label("lblPercentCurrentMail"), QString("100%"));
    checkAgreement();
    const QStringList report = itemsOf(window->findChild<QListWidget*>("lstStatus"));
    // value(0) gives an empty string for an empty report, so the check fails with a message and
    // does not read past the end.
    QVERIFY2(report.value(0).startsWith("The message to client2@example.org (line 2 in database) was sent, but its "
                                        "status cannot be recorded"),
             qPrintable(report.join('|')));
    QVERIFY(report.contains("2 e-mails sent"));
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(window->grab().toImage().save(folder + "/sending-window-status-not-recorded.png"));
}

void TestSendingWindow::stopQuestionHoldsTheRun_data()
{
    // Qt Test finds this function by its _data ending and runs the test once for each row, with
    // stop taken from the row.
    QTest::addColumn<bool>("stop");
    QTest::newRow("No goes on where it was") << false;
    QTest::newRow("Yes stops") << true;
}

void TestSendingWindow::stopQuestionHoldsTheRun()
{
    // While the user thinks about Stop, the message at the server ends and is marked, and no
    // other one begins: a slow server takes a third of a second for each.
    QFETCH(bool, stop);
    SmtpTestServer::Options options;
    options.dataDelaySeconds = 0.3;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    const int count = 8;
    makeRecipients(count);
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = server.port();
    // A connection separate from the program's sees only what has been committed, so a mark
    // counted here is really in the file.
    QSqlDatabase watch = QSqlDatabase::addDatabase("QSQLITE", "watch");
    // removeDatabase warns about a connection still in use, so the handle is emptied first. The
    // guard does this on an early return too, which the second row needs to add the same name
    // again.
    const auto removeWatch = qScopeGuard([&watch] {
        watch = QSqlDatabase();
        QSqlDatabase::removeDatabase("watch");
    });
    watch.setDatabaseName(m_db);
    // Options apply only when the connection opens, so this comes before open(). It lets a read
    // wait up to a second for a write of the running mailing to finish.
    watch.setConnectOptions("QSQLITE_BUSY_TIMEOUT=1000");
    QVERIFY(watch.open());
    // Records marked sent, and their send counts added up.
    auto marks = [&watch]() -> std::pair<int, int> {
        QSqlQuery q(watch);
        // A recipient counted twice would raise the sum above the number of records, so two equal
        // numbers speak for one count each. Over no records the sum is NULL, which toInt turns
        // into 0. A failed query gives -1 twice, which no comparison expects.
        if (!q.exec("SELECT Count(*), Sum(TavSendCount) FROM Clients WHERE TavIsSent = 1") || !q.next())
            return {-1, -1};
        return {q.value(0).toInt(), q.value(1).toInt()};
    };
    SendingWindow* window = startConfirmedMailing(d);
    QVERIFY(window);
    // Stop has to come with a message at the server, or there would be nothing to finish behind
    // the question. With two or so of eight done, enough are left for a run that wrongly goes on
    // to be noticed.
    QTRY_VERIFY_WITH_TIMEOUT(engine()->processed() >= 2 && engine()->isMessageOnWire(), kRunTimeoutMs);

    StopQuestionWatch open;
    const int receivedBefore = int(server.messages().size());
    open.answerWith(stop ? Prompter::Answer::Yes : Prompter::Answer::No, *m_prompter, *engine(), server, nullptr,
                    [&] { return marks().first; });
    window->findChild<QAction*>("cmdStopSend")->trigger();
    QCOMPARE(m_prompter->asked().last().text.trimmed(), QString("Do you really want to cancel the email despatch ?"));
    // These values were noted while the question stood open and are compared after trigger() has
    // returned. The run must have been held, with Sending as the state to return to, and the
    // number of messages begun must not have grown.
    QCOMPARE(open.state, State::Held);
    QCOMPARE(open.resumeState, State::Sending);
    QCOMPARE(open.begunLater, open.begun);
    // Nor is the next one begun and left waiting at the server for its end.
    QCOMPARE(open.begunLater, open.received);
    // The one message more is the one already on its way when Stop was chosen.
    QVERIFY2(open.received <= receivedBefore + 1,
             qPrintable(QString("%1 received before the question, %2 while it was open")
                            .arg(receivedBefore)
                            .arg(open.received)));
    // The finished message is marked in the database while the question is still open, so its mark
    // does not hang on the answer.
    QCOMPARE(open.marked, open.received);

    QTRY_COMPARE_WITH_TIMEOUT(engine()->state(), State::Ended, kRunTimeoutMs);
    QTest::qWait(500); // anything still on its way would reach the server meanwhile
    QStringList to;
    for (const SmtpTestServer::Received& m : server.messages())
        to << m.recipients.join(',');
    // No mail transaction was begun at the server and then cut, after Yes or anywhere else.
    QCOMPARE(server.mailCommandCount(), int(to.size()));
    if (stop) {
        QCOMPARE(engine()->endReason(), qint32(kEndCancelled));
        QVERIFY2(to.size() < count, qPrintable(to.join(' ')));
        QCOMPARE(engine()->sent(), int(to.size()));
        // Exactly the recipients the server received are marked, each with a single count, so a
        // later run could tell who is still to be served.
        QCOMPARE(marks(), std::make_pair(int(to.size()), int(to.size())));
    } else {
        QCOMPARE(engine()->endReason(), qint32(kEndFinished));
        QStringList everyone;
        for (int i = 1; i <= count; ++i)
            everyone << QString("client%1@example.org").arg(i);
        // After No the run takes up again where it was: all eight in table order, none lost
        // through the hold and none sent twice.
        QCOMPARE(to, everyone);
        QCOMPARE(marks(), std::make_pair(count, count));
    }
}

void TestSendingWindow::longReportLinesAreShownWhole()
{
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    MailDocumentWindow* d = boundDocument();
    QVERIFY(d);
    appSettings().m_smtpPort = SmtpTestServer::unusedPort(); // refused: the run ends at once
    m_prompter->answerText("tester@example.org");
    d->sendTestMail();
    SendingWindow* window = SendingWindow::current();
    QVERIFY(window);
    for (int i = 0; i < 40 && engine()->state() != State::Ended; ++i) {
        QTest::qWait(20);
        m_clock->advance(1);
    }
    QCOMPARE(engine()->state(), State::Ended);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // A position file deep in the user's folders, and a certificate path without a blank.
    const QStringList lines = {
        "Position in database kept in : " + m_env->root() +
            "/Mailings/2024/Spring newsletter for the members of the association/CurrentPos_0306.log",
        "/srv/company-certificates/" + QString(60, u'x') + "/relay.example.org.pem cannot be used : " +
            "the file holds no certificate"};
    // The lines are given to the engine's status list and not to the widget, so they reach the
    // list the same way as those of a run.
    auto* list = window->findChild<QListWidget*>("lstStatus");
    const int before = list->count();
    for (const QString& line : lines)
        engine()->statusList().addLine(line);
    QTRY_COMPARE(list->count(), before + lines.size());
    // Lets the list lay out the new items before their rectangles are measured.
    QApplication::processEvents();
    const QRect viewport = list->viewport()->rect();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Checks the test itself: a line that fits the list unbroken would prove nothing about
        // wrapping.
        QVERIFY2(list->fontMetrics().horizontalAdvance(line) > viewport.width(), "the line is wider than the list");
        const QRect shown = list->visualItemRect(list->item(before + i));
        QVERIFY2(shown.left() >= viewport.left() && shown.right() <= viewport.right(), qPrintable(line));
        // Tall enough for the line broken at the list's width, even between two letters.
        const QRect needed =
            list->fontMetrics().boundingRect(QRect(0, 0, shown.width(), 0), Qt::TextWrapAnywhere, line);
        // The rectangle above starts with no height and grows to what the text needs at the item's
        // width, so a line cut off at the bottom is found here.
        QVERIFY2(shown.height() >= needed.height(), qPrintable(QString::number(shown.height())));
    }
    // Zero means there is nothing to scroll sideways, so no line runs out of the list.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

    // The saved report keeps each line as one line.
    const QString saved = m_env->root() + "/report.txt";
    m_prompter->answerText(saved);
    window->findChild<QAction*>("cmdSaveReport")->trigger();
    const QString text = QString::fromUtf8(TestEnvironment::readFile(saved));
    // Looks for each line between two line ends. A break carried over from the wrapping in the
    // window would split it, and the search would fail.
    for (const QString& line : lines)
        QVERIFY2(text.contains("\r\n" + line + "\r\n"), qPrintable(text));
}

LW_GUI_TEST_MAIN(TestSendingWindow)
#include "test_SendingWindow.moc"
