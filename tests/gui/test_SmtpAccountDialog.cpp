/*
 * Opens the SMTP account window from the options window and follows what is typed into the
 * ConnectionSMTP table, the running settings and, for the certificate path, a registry value. OK
 * stores and closes, while Escape and the close box leave everything as it was. A restart is
 * imitated by loading a new SettingsRecord with the start-up functions.
 * SmtpAccountDialog::instance() is null once the window is gone, and since that happens through
 * the event loop, the tests poll it before they read the results.
 */
#include "settings/SmtpAccountDialog.h"
#include "shell/MainWindow.h"

#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "settings/OptionsDialog.h"
#include "settings/RegistryValues.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

using namespace lw;

namespace {

// Ends the program when no child has that name and type, so a wrong name shows up at once and not
// as a null pointer later.
template <typename T>
T* control(QWidget* window, const char* name)
{
    auto* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Every row of ConnectionSMTP as "name|stored password".
QStringList loginRows()
{
    QStringList rows;
    // A database that cannot be opened or queried gives an empty list, just as an empty table
    // does. The query is declared after the connection and so is destroyed before it.
    auto db = JetConnection::open(configdb::path());
    auto q = db ? db->select("SELECT SMTPUserName, SMTPPassword FROM ConnectionSMTP") : std::nullopt;
    while (q && q->next())
        rows << q->value(0).toString() + "|" + q->value(1).toString();
    return rows;
}

} // namespace

// Each test runs between its own init() and cleanup() and finds ConnectionSMTP without rows.
class TestSmtpAccountDialog : public QObject
{
    Q_OBJECT

private slots:
    // Set before any window is built, because window titles and messages are compared in English.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void parametersButtonOpensTheSmtpLayout();
    void okInsertsThenUpdatesOneRow();
    void closeBoxStoresNothing();
    void oneWindowForTheProgram();
    void failedStoreKeepsTheWindowOpen();
    void certificateFileIsStoredAndReadBack();
    void certificateHintIsReadWhole();
    void enterPressesOkEscapeCancels_data();
    void enterPressesOkEscapeCancels();

private:
    // Returns the program's one account window, whether it was just opened or was open already.
    SmtpAccountDialog* openAccount();
    void enter(SmtpAccountDialog* account, const QString& name, const QString& password);

    std::unique_ptr<ScriptedPrompter> m_prompter;
    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
};

void TestSmtpAccountDialog::init()
{
    // The prompter is in place before the window starts, so prompts at start-up reach it too.
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
}

void TestSmtpAccountDialog::cleanup()
{
    // The window is stopped first, so a prompt raised while it closes still counts as unanswered.
    m_fixture.stop();
    QCOMPARE(m_prompter->unanswered(), 0);
    m_prompter.reset();
}

SmtpAccountDialog* TestSmtpAccountDialog::openAccount()
{
    m_main->findChild<QAction*>("mnuOption")->trigger();
    OptionsDialog* options = m_main->optionsDialog();
    control<QTabWidget>(options, "sstabOptions")->setCurrentIndex(OptionsDialog::TabSetUp);
    // The click returns with the account window open, because that window is not modal.
    QTest::mouseClick(control<QPushButton>(options, "cmdParam1"), Qt::LeftButton);
    return SmtpAccountDialog::instance();
}

void TestSmtpAccountDialog::enter(SmtpAccountDialog* account, const QString& name, const QString& password)
{
    auto* txtName = control<QLineEdit>(account, "txtName");
    auto* txtPassWord = control<QLineEdit>(account, "txtPassWord");
    // Cleared first because the window fills its fields from the settings when it opens; without
    // this the new text would be added to the old.
    txtName->clear();
    // Sent as key presses, so the field sees what it would see from a user, which setText() would
    // not give.
    QTest::keyClicks(txtName, name);
    txtPassWord->clear();
    QTest::keyClicks(txtPassWord, password);
}

void TestSmtpAccountDialog::parametersButtonOpensTheSmtpLayout()
{
    // Set before the window opens, which is when the fields are filled.
    appSettings().m_smtpUserName = "mailer";
    appSettings().m_smtpPassword = "s3cret";
    SmtpAccountDialog* account = openAccount();
    QVERIFY(account);
    QVERIFY(account->isVisible());
    QVERIFY(!account->isModal());
    QVERIFY(!account->m_pop3);
    QCOMPARE(account->windowTitle(), QString("SMTP Parameters"));
    QCOMPARE(control<QLabel>(account, "lblName")->text(), QString("Nom :"));
    QCOMPARE(control<QLabel>(account, "lblPassWord")->text(), QString("Mot de passe :"));
    QCOMPARE(control<QPushButton>(account, "cmdOK")->text(), QString("OK"));
    // These controls have no place in the SMTP layout. isHidden() asks about the control itself,
    // whereas isVisible() would also be false if only a parent were hidden.
    QVERIFY(control<QComboBox>(account, "lstMin")->isHidden());
    QVERIFY(control<QLabel>(account, "lblMin")->isHidden());
    QVERIFY(control<QLabel>(account, "lblCheckPop")->isHidden());
    QCOMPARE(control<QLineEdit>(account, "txtName")->text(), QString("mailer"));
    auto* password = control<QLineEdit>(account, "txtPassWord");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // displayText() is what the field paints, so in password mode it has to hold mask characters
    // and not the password.
    QVERIFY(!password->displayText().contains("s3cret"));
    // The options window stays usable beside it.
    QVERIFY(m_main->optionsDialog()->isEnabled());
}

void TestSmtpAccountDialog::okInsertsThenUpdatesOneRow()
{
    // With no row in the table, the first OK has to insert one; the second has to update it, so
    // the count stays at 1.
    QVERIFY(loginRows().isEmpty());
    SmtpAccountDialog* account = openAccount();
    // The apostrophe would end an SQL string literal early if the name were put into the statement
    // unescaped.
    enter(account, "o'brien", "first pass");
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    // The window goes away through the event loop; waiting for it also means that the next
    // openAccount() makes a new one.
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QStringList rows = loginRows();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].startsWith("o'brien|"));
    QVERIFY(!rows[0].contains("first pass"));
    // section('|', 1) takes everything after the first "|", so a "|" inside the stored password
    // would not cut it short.
    QVERIFY(secret::isProtected(rows[0].section('|', 1)));
    // Every later message is sent with the new login, without a restart.
    QCOMPARE(appSettings().m_smtpUserName, QString("o'brien"));
    QCOMPARE(appSettings().m_smtpPassword, QString("first pass"));

    account = openAccount();
    QCOMPARE(control<QLineEdit>(account, "txtName")->text(), QString("o'brien"));
    enter(account, "mailer", "second pass");
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    rows = loginRows();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].startsWith("mailer|"));
    QVERIFY(!rows[0].contains("second pass"));

    // A restart reads the login back.
    SettingsRecord next;
    startup::setVersionInfo(next);
    // Loading into an empty record shows that the protected column can be turned back into the
    // password as typed.
    QCOMPARE(startup::loadConfigDatabase(next), startup::Outcome::Continue);
    QCOMPARE(next.m_smtpUserName, QString("mailer"));
    QCOMPARE(next.m_smtpPassword, QString("second pass"));
}

void TestSmtpAccountDialog::closeBoxStoresNothing()
{
    appSettings().m_smtpUserName = "kept";
    appSettings().m_smtpPassword = "kept pass";
    SmtpAccountDialog* account = openAccount();
    enter(account, "other", "other pass");
    // Both fields differ from the settings by now, so anything stored on closing would show below.
    account->close();
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QVERIFY(loginRows().isEmpty());
    QCOMPARE(appSettings().m_smtpUserName, QString("kept"));
    QCOMPARE(appSettings().m_smtpPassword, QString("kept pass"));
}

void TestSmtpAccountDialog::oneWindowForTheProgram()
{
    SmtpAccountDialog* account = openAccount();
    enter(account, "typing", "half");
    // Opening it again brings the open one to the front as it is.
    QCOMPARE(openAccount(), account);
    // The text typed but not saved is still there, so the second opening did not fill the fields
    // from the settings again.
    QCOMPARE(control<QLineEdit>(account, "txtName")->text(), QString("typing"));
    // Closing the options window leaves it open.
    m_main->optionsDialog()->close();
    QTRY_VERIFY(!m_main->optionsDialog());
    QVERIFY(SmtpAccountDialog::instance());
    // OK still has to store the login although the options window it was opened from is gone.
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QCOMPARE(appSettings().m_smtpUserName, QString("typing"));
}

void TestSmtpAccountDialog::failedStoreKeepsTheWindowOpen()
{
    SmtpAccountDialog* account = openAccount();
    enter(account, "mailer", "secret pass");
    // Removed once the window is open, so it is the storing that fails and not the opening.
    QFile::remove(configdb::path());
    // Queued before the click, because the message comes up while the click is being handled.
    m_prompter->answer(Prompter::Answer::Ok);
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QCOMPARE(m_prompter->asked().size(), 1);
    // The message names the database file but must not give the password away.
    QVERIFY(m_prompter->asked()[0].text.contains("Config.zk"));
    QVERIFY(!m_prompter->asked()[0].text.contains("secret pass"));
    // Checked at once and not polled, because here the window has to stay open for another try.
    QVERIFY(SmtpAccountDialog::instance());
    QVERIFY(account->isVisible());
    // The running settings change only when storing succeeds, so the two cannot drift apart.
    QCOMPARE(appSettings().m_smtpUserName, QString());
    account->close();
}

void TestSmtpAccountDialog::certificateFileIsStoredAndReadBack()
{
    QTemporaryDir folder;
    // The blank in the file name checks that the path is kept whole.
    const QString certificate =
        TestEnvironment::writeFile(folder.filePath("relay cert.pem"), "-----BEGIN CERTIFICATE-----\n");
    SmtpAccountDialog* account = openAccount();
    auto* txtCertFile = control<QLineEdit>(account, "txtCertFile");
    QVERIFY(txtCertFile->isVisible());
    QVERIFY(control<QLabel>(account, "lblCertFile")->isVisible());
    QVERIFY(txtCertFile->text().isEmpty());
    // The button beside it picks the file; cancelling its dialog changes nothing.
    m_prompter->answerText(QString());
    QTest::mouseClick(control<QPushButton>(account, "cmdCertFile"), Qt::LeftButton);
    QVERIFY(txtCertFile->text().isEmpty());
    m_prompter->answerText(certificate);
    QTest::mouseClick(control<QPushButton>(account, "cmdCertFile"), Qt::LeftButton);
    QCOMPARE(m_prompter->asked().last().kind, ScriptedPrompter::Asked::Kind::OpenFile);
    QCOMPARE(txtCertFile->text(), certificate);
    enter(account, "mailer", "pass");
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QCOMPARE(appSettings().m_smtpCertFile, certificate);
    // The path goes into a registry value, while the name and password go into the database.
    QCOMPARE(reg::sSMTPCertFile.read(), certificate);
    // The login beside it is stored as before.
    QCOMPARE(loginRows().size(), 1);

    // A restart reads it back, and the dialog shows it again.
    QVERIFY(reg::sSMTP.write("smtp.example.org"));
    SettingsRecord next;
    QCOMPARE(startup::loadRegistrySettings(next), startup::Outcome::Continue);
    QCOMPARE(next.m_smtpCertFile, certificate);
    // The window takes the path from the running settings, which the OK above has updated.
    account = openAccount();
    txtCertFile = control<QLineEdit>(account, "txtCertFile");
    QCOMPARE(txtCertFile->text(), certificate);

    // Emptied, no file is trusted beyond the system's any more; the close box stores nothing.
    txtCertFile->clear();
    // The field was emptied but not confirmed, so the old path has to stay in the registry.
    account->close();
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QCOMPARE(reg::sSMTPCertFile.read(), certificate);
    account = openAccount();
    control<QLineEdit>(account, "txtCertFile")->clear();
    // OK with an empty field has to store the empty text; skipping it would leave the earlier path
    // in force.
    QTest::mouseClick(control<QPushButton>(account, "cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QCOMPARE(reg::sSMTPCertFile.read(), QString());
    QCOMPARE(appSettings().m_smtpCertFile, QString());
}

void TestSmtpAccountDialog::certificateHintIsReadWhole()
{
    SmtpAccountDialog* account = openAccount();
    // The sizes measured below are settled only once the window has been shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(account));
    auto* txtCertFile = control<QLineEdit>(account, "txtCertFile");
    // The placeholder fits the field as shown: the frame and the line edit's own margin of two
    // pixels a side take their share of the width.
    const int frame = txtCertFile->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, txtCertFile);
    // With a field 200 pixels wide and a frame of 2, the text has 200 - 4 - 4 = 192 pixels.
    const int room = txtCertFile->contentsRect().width() - 2 * frame - 4;
    QVERIFY2(txtCertFile->fontMetrics().horizontalAdvance(txtCertFile->placeholderText()) <= room,
             qPrintable(txtCertFile->placeholderText()));

    // The whole hint stands under the field, wrapped to the window: which file, and what empty
    // means.
    auto* hint = account->findChild<QLabel*>("lblCertFileHint");
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QVERIFY(hint->wordWrap());
    for (const char* part : {"PEM file", "the server's own certificate", "the authority that signed it",
                             "either works", "Empty: the system's certificates"})
        QVERIFY2(hint->text().contains(QLatin1String(part)), part);
    // A wrapped label can be given too little height and lose its last lines, so its height is
    // compared with what the text needs at this width.
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    QVERIFY(account->rect().contains(hint->geometry()));
    QVERIFY(hint->geometry().top() >= txtCertFile->geometry().bottom());
    // The tooltip repeats the hint, so a change to one has to be made in the other.
    QCOMPARE(txtCertFile->toolTip(), hint->text());
}

void TestSmtpAccountDialog::enterPressesOkEscapeCancels_data()
{
    QTest::addColumn<int>("okKey");
    // The two keys have different codes in Qt, so a window that handles one may still miss the
    // other.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestSmtpAccountDialog::enterPressesOkEscapeCancels()
{
    QFETCH(int, okKey);
    appSettings().m_smtpUserName = "kept";
    SmtpAccountDialog* account = openAccount();
    enter(account, "other", "other pass");
    // Sent to a text field, so the key has to pass on from there to the window.
    QTest::keyClick(control<QLineEdit>(account, "txtPassWord"), Qt::Key_Escape);
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QVERIFY(loginRows().isEmpty());
    QCOMPARE(appSettings().m_smtpUserName, QString("kept"));

    account = openAccount();
    enter(account, "typed", "typed pass");
    // The focus is in a field and not on the button, so the window itself has to take the key as
    // OK.
    QTest::keyClick(control<QLineEdit>(account, "txtName"), Qt::Key(okKey));
    QTRY_VERIFY(!SmtpAccountDialog::instance());
    QCOMPARE(loginRows().size(), 1);
    QVERIFY(loginRows()[0].startsWith("typed|"));
    QCOMPARE(appSettings().m_smtpUserName, QString("typed"));
    QCOMPARE(appSettings().m_smtpPassword, QString("typed pass"));
}

// The .moc include has to stay at the end of the file, after the class it describes.
LW_GUI_TEST_MAIN(TestSmtpAccountDialog)
#include "test_SmtpAccountDialog.moc"
