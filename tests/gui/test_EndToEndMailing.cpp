// Whole mailings as a user runs them: the main window, the document, the condition editor,
// the account dialog and the sending window, over a real SMTP server on 127.0.0.1.

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "recipients/ConditionEditor.h"
#include "sending/SendingWindow.h"
#include "sending/SendingEngine.h"
#include "settings/OptionsDialog.h"
#include "settings/SmtpAccountDialog.h"
#include "shell/MainWindow.h"

#include "database/JetConnection.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace lw;
using State = SendingEngine::State;

namespace {

constexpr int kRunTimeoutMs = 30000;

// Looks the child up by object name at any depth. A missing control, or a null window, ends the
// whole test program through qFatal, which is why callers use the result without a check.
template <typename T> T* control(QObject* window, const char* name)
{
    T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Clicks the button a toolbar shows for the named action, as the user does.
bool clickToolButton(QObject* window, const char* name)
{
    auto* action = control<QAction>(window, name);
    // One action can sit in menus and in several toolbars. Only a toolbar has a widget for it, and
    // the first one that is visible and enabled gets the click. False means that nothing was
    // clicked, so a disabled command is told apart from one that did nothing.
    for (QObject* owner : action->associatedObjects()) {
        auto* bar = qobject_cast<QToolBar*>(owner);
        QWidget* button = bar ? bar->widgetForAction(action) : nullptr;
        if (button && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

void typeInto(QLineEdit* box, const QString& text)
{
    // The old text is removed and the new one entered through key events, so the box sends the
    // signals that real typing causes. An empty text leaves the box empty.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

QStringList recipientsOf(const QList<SmtpTestServer::Received>& messages)
{
    QStringList to;
    // One entry per message. Two recipients in one message would give "a,b", which matches no
    // single address, so comparing with m_addresses also proves that each message went to one
    // recipient.
    for (const auto& m : messages)
        to << m.recipients.join(',');
    return to;
}

} // namespace

class TestEndToEndMailing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();

    void stoppedMailingIsFinishedForTheRestOnly();
    void loginFromTheAccountDialogGoesOverStartTls();

private:
    // The program as the user starts it, with the settings already saved for this server.
    void startProgram(int smtpPort);
    // Builds the table with the given number of records and fills m_addresses in the same order.
    void makeRecipients(int count);
    // A new document bound to the recipients table, its subject typed by the user.
    MailDocumentWindow* newMailing();
    // Sends the active document's mailing from the main toolbar and confirms it.
    SendingWindow* sendMailing();
    void closeSendingWindow(SendingWindow* window);
    QStringList statusColumns() const;

    // Members are destroyed in reverse order, so the main window goes before the prompter and the
    // environment it was run with. cleanup resets them in that same order.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<MainWindow> m_main;
    QString m_db;
    // The addresses in the order of their INSERT statements. The tests expect the server to
    // receive the messages in this order.
    QStringList m_addresses;
};

void TestEndToEndMailing::init()
{
    // The environment comes first because the path of the database is taken from its root.
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    // The settings record outlives a single test, so it is put back to its defaults here. A value
    // found in it after startProgram was therefore loaded by the program.
    appSettings() = SettingsRecord{};
    m_db = m_env->root() + "/clients.db";
}

void TestEndToEndMailing::cleanup()
{
    // This also runs after a check has failed half-way, when any of these windows may still be
    // open. Deleting a null pointer does nothing, so no test is needed here.
    delete SendingWindow::current();
    if (ConditionEditor* editor = ConditionEditor::current())
        editor->close();
    if (SmtpAccountDialog* account = SmtpAccountDialog::instance())
        account->close();
    if (m_main) {
        for (MailDocumentWindow* d : m_main->documents())
            d->document()->setModified(false);
    }
    m_main.reset();
    m_prompter.reset();
    m_env.reset();
    // The variable belongs to the whole process. It is removed here rather than in the test that
    // sets it, so a failure there cannot leave it behind.
    qunsetenv("SSL_CERT_FILE");
    appSettings() = SettingsRecord{};
}

void TestEndToEndMailing::startProgram(int smtpPort)
{
    // The values have to be stored before startUp, since the program is expected to read them from
    // there. Nothing is put into appSettings directly.
    QVERIFY(reg::sSMTP.write("127.0.0.1"));
    QVERIFY(reg::nSMTPPort.write(QString::number(smtpPort)));
    QVERIFY(reg::sFromName.write("Team"));
    QVERIFY(reg::sFromMail.write("team@example.org"));
    QVERIFY(reg::isNotHtml.write("1"));
    // statusColumns depends on this one: the tests compare the marks written to the table.
    QVERIFY(reg::isUpdateDbDuringSending.write("1"));
    QVERIFY(reg::nMailInGroup.write("50"));
    QVERIFY(reg::nMinInterval.write("0"));
    QVERIFY(reg::nHourInterval.write("0"));
    QVERIFY(reg::DontViewTip.write("1"));
    m_main = std::make_unique<MainWindow>();
    QVERIFY(m_main->startUp({"letterwind"}));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // init had reset the record, so these two values show that startUp really loaded what was
    // stored above.
    QVERIFY(appSettings().m_updateDatabaseWhileSending);
    QCOMPARE(appSettings().m_smtpPort, smtpPort);
}

void TestEndToEndMailing::makeRecipients(int count)
{
    // Only Name and Email are created here. The columns TavIsSent and TavSendCount, which
    // statusColumns reads, have to be added by the program itself.
    QStringList statements{"CREATE TABLE Clients (Name TEXT(80), Email TEXT(100))"};
    m_addresses.clear();
    for (int i = 1; i <= count; ++i) {
        m_addresses << QStringLiteral("client%1@example.org").arg(i);
        statements << QStringLiteral("INSERT INTO Clients VALUES ('Client %1', '%2')")
                          .arg(i)
                          .arg(m_addresses.last());
    }
    QString error;
    QVERIFY2(RecipientsFixture::build(m_db, statements, &error), qPrintable(error));
}

MailDocumentWindow* TestEndToEndMailing::newMailing()
{
    QTest::mouseClick(
        m_main->findChild<QToolBar*>("tbMenu")->widgetForAction(control<QAction>(m_main.get(), "cmdNew")),
        Qt::LeftButton);
    // Null when the click opened no document. A helper that returns a value cannot use QVERIFY, so
    // the caller checks the pointer.
    MailDocumentWindow* d = m_main->activeDocument();
    if (!d)
        return nullptr;
    // The field in brackets is filled in per record, so the first recipient gets "News for Client
    // 1".
    typeInto(control<QLineEdit>(d, "txtSubject"), "News for [Name]");
    d->setBodyText("Dear [Name],\r\nsee you soon.");
    // Chosen in the data-source dialog, which has tests of its own.
    d->document()->setDataSource({m_db, "Clients", "Email"}, d->document()->condition());
    return d;
}

SendingWindow* TestEndToEndMailing::sendMailing()
{
    // The count before the click lets the check below demand exactly one new question, whatever
    // was asked earlier in the test.
    const qsizetype asked = m_prompter->asked().size();
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    m_prompter->answer(Prompter::Answer::Yes);
    if (!clickToolButton(m_main.get(), "cmdSend"))
        return nullptr;
    // Null is returned if no question came, if more than one came, or if it was a different one,
    // so a mailing that starts without asking fails the test.
    if (m_prompter->asked().size() != asked + 1 ||
        m_prompter->asked().last().text != QLatin1String("Are you sure you want to start the mailing ?"))
        return nullptr;
    return SendingWindow::current();
}

void TestEndToEndMailing::closeSendingWindow(SendingWindow* window)
{
    QTest::mouseClick(control<QPushButton>(window, "cmdClose"), Qt::LeftButton);
    // The next sendMailing takes its window from the same current(), so the old one must be gone
    // before this returns.
    QTRY_VERIFY(!SendingWindow::current());
    QVERIFY(m_main->isVisible());
}

QStringList TestEndToEndMailing::statusColumns() const
{
    // "address sent-flag count" per record, in table order.
    QStringList rows;
    const auto db = JetConnection::open(m_db);
    // Reads the table over a connection of its own, so the result is what was stored and not what
    // the program holds in memory. If opening or selecting fails the list stays empty and the
    // caller's comparison fails.
    auto q = db ? db->select("SELECT Email, TavIsSent, TavSendCount FROM Clients") : std::nullopt;
    while (q && q->next())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(q->value(0).toString())
                    .arg(q->value(1).isNull() ? QStringLiteral("null") : q->value(1).toString())
                    .arg(q->value(2).toInt());
    return rows;
}

void TestEndToEndMailing::stoppedMailingIsFinishedForTheRestOnly()
{
    // A server slow enough to accept each message for the user to press Stop half-way.
    SmtpTestServer::Options options;
    // With 0.4 seconds per message, five messages are still to come when the third has arrived,
    // which leaves about two seconds to press Stop.
    options.dataDelaySeconds = 0.4;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    const int total = 8;
    makeRecipients(total);
    startProgram(server.port());
    MailDocumentWindow* d = newMailing();
    QVERIFY(d);

    // First run, stopped by the user after a few messages.
    SendingWindow* window = sendMailing();
    QVERIFY(window);
    // Three messages are a minimum, as more may arrive between two polls.
    QTRY_VERIFY_WITH_TIMEOUT(server.messages().size() >= 3, kRunTimeoutMs);
    // Stopping asks for confirmation too, so its answer is queued ahead of the click.
    m_prompter->answer(Prompter::Answer::Yes);
    QVERIFY(clickToolButton(window, "cmdStopSend"));
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    QCOMPARE(window->engine()->endReason(), qint32(kEndCancelled));
    const QStringList firstRun = recipientsOf(server.messages());
    const qsizetype reached = firstRun.size();
    // The number reached varies from run to run because a message may be under way when Stop is
    // pressed. It must lie between 3 and 7, so that the second run has something left to do.
    QVERIFY2(reached >= 3 && reached < total, qPrintable(firstRun.join(' ')));
    // Comparing with the start of the list proves order and completeness: if 4 were reached, they
    // must be client1 to client4.
    QCOMPARE(firstRun, m_addresses.mid(0, reached));
    QCOMPARE(window->engine()->sent(), qint32(reached));
    // Exactly the records whose message the server took are marked, the one that was on the
    // wire when Stop came included.
    QStringList expected;
    for (int i = 0; i < total; ++i)
        expected << m_addresses[i] + (i < reached ? " 1 1" : " null 0");
    QStringList marked = statusColumns();
    // True may be read back as -1 or as 1. The spaces around the flag keep the replacement away
    // from the address and the count.
    for (QString& row : marked)
        row.replace(" -1 ", " 1 ");
    QCOMPARE(marked, expected);
    closeSendingWindow(window);

    // The condition editor: only the recipients not yet sent to.
    QCOMPARE(m_main->activeDocument(), d);
    QVERIFY(clickToolButton(d, "cmdEditCondition"));
    ConditionEditor* editor = ConditionEditor::current();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto* fields = control<QTreeWidget>(editor, "lvwField");
    const QList<QTreeWidgetItem*> found =
        fields->findItems("TavIsSent", Qt::MatchExactly, ConditionEditor::kFieldName);
    QCOMPARE(found.size(), 1);
    // The item must be scrolled into view first, or the centre of its rectangle could lie outside
    // the viewport that receives the click.
    fields->scrollToItem(found.first());
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(found.first()).center());
    auto* op = control<QComboBox>(editor, "cmbMathOperator");
    // findText gives -1 for a missing entry, which would clear the selection. The check on index 0
    // catches that.
    op->setCurrentIndex(op->findText("Equal to ")); // the first entry
    QCOMPARE(op->currentIndex(), 0);
    typeInto(control<QLineEdit>(editor, "txtValue"), "False");
    QTest::mouseClick(control<QAbstractButton>(editor, "cmdIns"), Qt::LeftButton);
    auto* rows = control<QTreeWidget>(editor, "lvwCondition");
    QCOMPARE(rows->topLevelItemCount(), 1);
    QCOMPARE(rows->topLevelItem(0)->text(ConditionEditor::kRowCondition), QString("TavIsSent = False"));
    m_prompter->answer(Prompter::Answer::Ok);
    QTest::mouseClick(control<QAbstractButton>(editor, "cmdTestQuery"), Qt::LeftButton);
    // Unsent records read as null in statusColumns, yet the condition "= False" must count them:
    // with 4 of 8 reached, the message has to report 4 records.
    QCOMPARE(m_prompter->asked().last().text,
             QStringLiteral("No error.\r\n%1 record(s) detected.").arg(total - reached));
    QTest::mouseClick(control<QAbstractButton>(editor, "cmdApply"), Qt::LeftButton);
    QTRY_VERIFY(!ConditionEditor::current());
    // Apply must have stored the condition in the document, as the second run takes it from there.
    QVERIFY(!d->document()->condition().sql.isEmpty());

    // Second run: the rest, each once.
    QCOMPARE(m_main->activeDocument(), d);
    window = sendMailing();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    QCOMPARE(window->engine()->endReason(), qint32(kEndFinished));
    // The server's list runs on over both mailings, so the entries from index reached onward
    // belong to the second. Equality with the whole list shows that nobody was left out or written
    // to twice.
    const QStringList all = recipientsOf(server.messages());
    QCOMPARE(all.mid(reached), m_addresses.mid(reached));
    QCOMPARE(all, m_addresses);
    // Message i belongs to client i + 1 because the order has just been checked.
    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(receivedmail::header(server.messages()[i].bytes, "Subject"),
                 QStringLiteral("News for Client %1").arg(i + 1));
    marked = statusColumns();
    for (QString& row : marked)
        row.replace(" -1 ", " 1 ");
    // A count of 1 in each row shows that the second run left the records of the first alone.
    expected.clear();
    for (const QString& address : m_addresses)
        expected << address + " 1 1";
    QCOMPARE(marked, expected);
    closeSendingWindow(window);
}

void TestEndToEndMailing::loginFromTheAccountDialogGoesOverStartTls()
{
    const QString user = "mailer";
    const QString password = "Blue kettle 42";
    SmtpTestServer server;
    QVERIFY2(server.start(SmtpTestServer::Options::loginOverStartTls(user, password)),
             qPrintable(server.errorString()));
    // The server's own certificate, trusted the way a user names a private CA.
    qputenv("SSL_CERT_FILE", QFile::encodeName(server.certificateFile()));
    makeRecipients(3);
    startProgram(server.port());
    // No login is stored yet, so the one the server sees later can only come from the dialog.
    QVERIFY(appSettings().m_smtpUserName.isEmpty());

    // Tools > Options, the set-up tab, its parameters button: the account dialog.
    control<QAction>(m_main.get(), "mnuOption")->trigger();
    // The dialog is fetched straight after the trigger, which works only as long as the command
    // opens it without blocking.
    OptionsDialog* optionsWindow = m_main->optionsDialog();
    QVERIFY(optionsWindow);
    auto* tabs = control<QTabWidget>(optionsWindow, "sstabOptions");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                      tabs->tabBar()->tabRect(OptionsDialog::TabSetUp).center());
    QCOMPARE(tabs->currentIndex(), int(OptionsDialog::TabSetUp));
    QTest::mouseClick(control<QPushButton>(optionsWindow, "cmdParam1"), Qt::LeftButton);
    SmtpAccountDialog* account = SmtpAccountDialog::instance();
    QVERIFY(account);
    QVERIFY(QTest::qWaitForWindowExposed(account));
    typeInto(control<QLineEdit>(account, "txtName"), user);
    typeInto(control<QLineEdit>(account, "txtPassWord"), password);
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    optionsWindow->close();
    QTRY_VERIFY(!m_main->optionsDialog());

    MailDocumentWindow* d = newMailing();
    QVERIFY(d);
    SendingWindow* window = sendMailing();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->engine()->state(), State::Ended, kRunTimeoutMs);
    const QStringList shown = window->engine()->statusList().lines();
    // The status lines are the failure text here, since they tell more than the bare end reason.
    QVERIFY2(window->engine()->endReason() == kEndFinished, qPrintable(shown.join('\n')));

    const QList<SmtpTestServer::Received> received = server.messages();
    QCOMPARE(recipientsOf(received), m_addresses);
    for (const auto& m : received) {
        QVERIFY(m.tls);
        QVERIFY(m.authenticated);
    }
    // The login typed, given after STARTTLS and accepted.
    const QStringList attempts = server.authAttempts();
    // Without this check an empty list would let the loop below pass with nothing tested.
    QVERIFY(!attempts.isEmpty());
    for (const QString& attempt : attempts)
        QVERIFY2(attempt.endsWith(" ok tls=True"), qPrintable(attempt));
    // The password must not appear in the status lines shown to the user.
    for (const QString& line : shown)
        QVERIFY2(!line.contains(password), qPrintable(line));
    closeSendingWindow(window);
}

LW_GUI_TEST_MAIN(TestEndToEndMailing)
#include "test_EndToEndMailing.moc"
