/*
 * Drives the options window through its controls and compares three places: what the boxes show,
 * what is written to the stored settings, and what the shared settings record holds. init() starts
 * a main window with known stored values, and openOptions() opens the dialog on a chosen tab. Most
 * edits go through retype(), because key events matter to the Apply buttons. A RegistryWriteLog is
 * created just before the step under test, so it holds only that step's writes, in order. Prompt
 * answers are queued beforehand, and cleanup() fails the test if one was left over.
 */
#include "settings/OptionsDialog.h"
#include "shell/MainWindow.h"

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "RegistryWriteLog.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace lw;

namespace {

// Finds a child by object name and by type, so a control of another class under the same name
// counts as missing. qFatal() ends the whole run, which is why callers use the result without a
// null check.
template <typename T>
T* control(QWidget* window, const char* name)
{
    auto* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Replaces a box's text the way a user does: select everything, then type.
void retype(QLineEdit* box, const QString& text)
{
    // Real key events are sent because setText() would skip whatever the dialog does on keys. With
    // an empty text the box is simply left cleared.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// How many pixels of two pictures of the same size differ.
int differingPixels(const QImage& a, const QImage& b)
{
    // Pictures of unequal size count as different in every pixel of the first, so a caller that
    // asks for a minimum difference still gets a sensible answer.
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// How many pixels of a picture are in colour rather than grey.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // Both limits are on a scale of 0 to 255. (200, 100, 100) has saturation 127 and value
            // 200 and counts; (200, 190, 190) has saturation 12 and does not. (40, 0, 0) is fully
            // saturated but too dark, which keeps nearly black pixels out.
            count += c.hsvSaturation() > 80 && c.value() > 60 ? 1 : 0;
        }
    }
    return count;
}

// How many pixels of a picture stand out from its corner's colour: what is drawn on it.
int drawnPixels(const QImage& image)
{
    // The top left pixel is taken as background, so the picture must not reach into that corner.
    // On white, a grey of 210 differs by 45 and counts, while 220 differs by 35 and does not.
    const QRgb ground = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAbs(qGray(image.pixel(x, y)) - qGray(ground)) > 40 ? 1 : 0;
    }
    return count;
}

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void openersChooseTheTab_data();
    void openersChooseTheTab();
    void controlTexts();
    void loadShowsTheSettingsRecord();
    void generalApplyStoresItsValuesInOrder();
    void plainTextDefaultReachesNewDocuments();
    void setUpCheck_data();
    void setUpCheck();
    void emptyHostDisablesUntilOneIsTyped();
    void hostWithPortIsStoredAsTyped();
    void setUpApplyStoresItsValuesInOrder();
    void pauseChoiceAloneLeavesApplyOff();
    void pastedOrClearedValuesAreRefused();
    void storedGroupSizeOfZeroIsNotApplied();
    void closingWithoutApplyStoresNothing();
    void integrationModeLocksTheSender();
    void escapeAsksBeforeDroppingChanges_data();
    void escapeAsksBeforeDroppingChanges();
    void pictureButtonsShowWhetherTheyWork_data();
    void pictureButtonsShowWhetherTheyWork();

private:
    OptionsDialog* openOptions(int tab = OptionsDialog::TabGeneral);

    // Declared before the fixture, so it is destroyed after it: members go in reverse order, and
    // the main window may still ask something while it closes.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
};

void TestOptionsDialog::init()
{
    // The prompter is not passed to the window, so it has to exist before the start for start-up
    // questions to reach it.
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(m_fixture.start([] {
        // Later tests rely on these values: the sender as the unedited default, 50 as the group
        // size that refused input must leave in place, and both switches off.
        reg::sFromName.write("Sales");
        reg::sFromMail.write("sales@example.org");
        reg::nMailInGroup.write("50");
        reg::isNotHtml.write("0");
        reg::isSaveHeader.write("0");
    }));
    m_main = m_fixture.main();
}

void TestOptionsDialog::cleanup()
{
    // The window is stopped before the count, so questions asked while closing are included. An
    // answer still queued means that an expected prompt did not come.
    m_fixture.stop();
    QCOMPARE(m_prompter->unanswered(), 0);
    m_prompter.reset();
}

OptionsDialog* TestOptionsDialog::openOptions(int tab)
{
    // Only the General and Tags tabs have a command of their own; for Sign and Set-up the dialog
    // is opened on General and then switched.
    m_main->findChild<QAction*>(tab == OptionsDialog::TabTags ? "mnuTagLibrary" : "mnuOption")->trigger();
    OptionsDialog* options = m_main->optionsDialog();
    if (options && tab != OptionsDialog::TabGeneral && tab != OptionsDialog::TabTags)
        control<QTabWidget>(options, "sstabOptions")->setCurrentIndex(tab);
    return options;
}

void TestOptionsDialog::openersChooseTheTab_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("tab");
    QTest::newRow("options command") << "mnuOption" << 0;
    QTest::newRow("tag library command") << "mnuTagLibrary" << 1;
    QTest::newRow("document's tag library button") << "cmdTagLibrary" << 1;
}

void TestOptionsDialog::openersChooseTheTab()
{
    QFETCH(QString, opener);
    QFETCH(int, tab);
    if (opener == "cmdTagLibrary") {
        // The document behind this opener is to be an HTML one, and newDocument() reads the format
        // from the record.
        appSettings().m_html = true;
        MailDocumentWindow* d = m_main->newDocument();
        QTest::mouseClick(control<QPushButton>(d, "cmdTagLibrary"), Qt::LeftButton);
    } else {
        m_main->findChild<QAction*>(opener)->trigger();
    }
    OptionsDialog* options = m_main->optionsDialog();
    QVERIFY(options);
    QVERIFY(options->isVisible());
    // The main window stays usable beside the dialog, and trigger() returns at once, so the test
    // can go on.
    QVERIFY(!options->isModal());
    QCOMPARE(control<QTabWidget>(options, "sstabOptions")->currentIndex(), tab);

    // There is one options window: opening it again brings the same one to the front.
    control<QTabWidget>(options, "sstabOptions")->setCurrentIndex(3);
    // The tab was moved to 3 first; without that, landing on 0 would not show that the command
    // selects the tab.
    m_main->findChild<QAction*>("mnuOption")->trigger();
    QCOMPARE(m_main->optionsDialog(), options);
    QCOMPARE(m_main->findChildren<OptionsDialog*>().size(), 1);
    QCOMPARE(control<QTabWidget>(options, "sstabOptions")->currentIndex(), 0);

    // Close unloads it; the next opening builds a new one.
    QTest::mouseClick(control<QPushButton>(options, "cmdClose"), Qt::LeftButton);
    // The window is not necessarily gone when the click returns, so the pointer is polled until it
    // turns null.
    QTRY_VERIFY(!m_main->optionsDialog());
}

void TestOptionsDialog::controlTexts()
{
    OptionsDialog* options = openOptions();
    QCOMPARE(options->windowTitle(), QString("Options"));
    auto* tabs = control<QTabWidget>(options, "sstabOptions");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QString("General"));
    QCOMPARE(tabs->tabText(1), QString("Tags library"));
    QCOMPARE(tabs->tabText(2), QString("Sign"));
    QCOMPARE(tabs->tabText(3), QString("Set-up"));
    QCOMPARE(control<QPushButton>(options, "cmdClose")->text(), QString("Close"));
    // The digit tells the two Apply buttons apart: 0 belongs to the General tab and 1 to the
    // Set-up tab.
    QCOMPARE(control<QPushButton>(options, "cmdApply0")->text(), QString("&Apply"));
    QCOMPARE(control<QPushButton>(options, "cmdApply1")->text(), QString("&Apply"));
    QCOMPARE(control<QCheckBox>(options, "chkIsNotHtml")->text(),
             QString("Use the default plain text format"));
    QCOMPARE(control<QLabel>(options, "lblNGroup")->text(), QString("Send Mailing in Groups of :"));
    QCOMPARE(control<QLabel>(options, "Label1")->text(), QString("hr(s)"));
    QCOMPARE(control<QLabel>(options, "Label2")->text(), QString("min(s)"));
    QCOMPARE(control<QPushButton>(options, "cmdParam1")->text(), QString("&Parameters"));
    QCOMPARE(control<QWidget>(options, "cmdNewTag")->toolTip(), QString("Add"));
    QCOMPARE(control<QWidget>(options, "cmdSaveTag")->toolTip(), QString("Save"));
    QCOMPARE(control<QWidget>(options, "cmdRenSign")->toolTip(), QString("Rename"));
    QCOMPARE(control<QPushButton>(options, "cmdDefaultTag")->text(), QString("De&fault"));
    QCOMPARE(control<QPushButton>(options, "cmdDefaultSign")->text(), QString("Default"));
}

void TestOptionsDialog::loadShowsTheSettingsRecord()
{
    // This is the live record, not a copy, and it has to be changed before the dialog opens
    // because the boxes are filled from it.
    SettingsRecord& s = appSettings();
    s.m_html = false;
    s.m_saveHeader = true;
    s.m_sendTestTo = "test@example.org";
    s.m_mailsPerGroup = 25;
    s.m_minInterval = 5;
    s.m_hourInterval = 0;
    s.m_updateDatabaseWhileSending = true;
    s.m_emailValidation = 0;
    OptionsDialog* options = openOptions();
    QCOMPARE(control<QLineEdit>(options, "txtFromName")->text(), QString("Sales"));
    QCOMPARE(control<QLineEdit>(options, "txtFromMail")->text(), QString("sales@example.org"));
    // The box states the opposite of the record: m_html false shows as ticked.
    QVERIFY(control<QCheckBox>(options, "chkIsNotHtml")->isChecked());
    QVERIFY(control<QCheckBox>(options, "chkIsSaveHeader")->isChecked());
    QCOMPARE(control<QLineEdit>(options, "txtSendTestTo")->text(), QString("test@example.org"));
    QCOMPARE(control<QLineEdit>(options, "txtSmtp")->text(), QString("smtp.example.org"));
    QCOMPARE(control<QLineEdit>(options, "txtNGroup")->text(), QString("25"));
    auto* hours = control<QComboBox>(options, "lstIntervalHour");
    auto* minutes = control<QComboBox>(options, "lstIntervalMin");
    // The lists start at 0 and go up by one, so an entry's index is its value: 13 hours from 00 to
    // 12, 25 minutes from 00 to 24. Single digits are padded, so 5 shows as "05".
    QCOMPARE(hours->count(), 13);
    QCOMPARE(hours->itemText(12), QString("12"));
    QCOMPARE(minutes->count(), 25);
    QCOMPARE(minutes->itemText(24), QString("24"));
    QCOMPARE(hours->currentText(), QString("00"));
    QCOMPARE(minutes->currentText(), QString("05"));
    QVERIFY(control<QCheckBox>(options, "chkUpdateDataBase")->isChecked());
    QVERIFY(!control<QCheckBox>(options, "chkValidateEmail")->isChecked());
    // Both Apply buttons start enabled although nothing has been changed; tests that need one
    // disabled have to press it first.
    QVERIFY(control<QPushButton>(options, "cmdApply0")->isEnabled());
    QVERIFY(control<QPushButton>(options, "cmdApply1")->isEnabled());
}

void TestOptionsDialog::generalApplyStoresItsValuesInOrder()
{
    OptionsDialog* options = openOptions();
    auto* apply = control<QPushButton>(options, "cmdApply0");
    retype(control<QLineEdit>(options, "txtFromName"), "Support");
    retype(control<QLineEdit>(options, "txtFromMail"), "support@example.org");
    retype(control<QLineEdit>(options, "txtSendTestTo"), "me@example.org");
    control<QCheckBox>(options, "chkIsSaveHeader")->click();
    // Created after the edits, so a write caused by typing or ticking would not show here; only
    // what Apply writes is listed.
    RegistryWriteLog log;
    QTest::mouseClick(apply, Qt::LeftButton);
    // Apply writes all five values of the tab, not just the changed ones: isNotHtml was not
    // touched and is still written as 0. Each entry reads section, name and value.
    QCOMPARE(log.entries(), (QStringList{
                                "Header Default\\sFromName=Support",
                                "Header Default\\sFromMail=support@example.org",
                                "Settings\\isNotHtml=0",
                                "Settings\\isSaveHeader=1",
                                "Settings\\sSendTestTo=me@example.org",
                            }));
    // Apply has to update the record as well, since the running program reads its values from
    // there.
    QCOMPARE(appSettings().m_fromName, QString("Support"));
    QCOMPARE(appSettings().m_fromMail, QString("support@example.org"));
    QCOMPARE(appSettings().m_sendTestTo, QString("me@example.org"));
    QVERIFY(appSettings().m_saveHeader);
    QVERIFY(!apply->isEnabled());

    // The next change on the tab makes it applicable again.
    control<QCheckBox>(options, "chkIsNotHtml")->click();
    // A tick on its own is enough to enable the button again; the typed character further down
    // checks the same for a text box.
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!apply->isEnabled());
    QTest::keyClicks(control<QLineEdit>(options, "txtFromName"), "!");
    QVERIFY(apply->isEnabled());
}

void TestOptionsDialog::plainTextDefaultReachesNewDocuments()
{
    // HTML in the record means the box opens unticked, so the single click below ticks it.
    appSettings().m_html = true;
    OptionsDialog* options = openOptions();
    control<QCheckBox>(options, "chkIsNotHtml")->click();
    QTest::mouseClick(control<QPushButton>(options, "cmdApply0"), Qt::LeftButton);
    QCOMPARE(reg::isNotHtml.read(), QString("1"));
    // The document is created in the same run, so the new default has to come through the record
    // and not from a restart.
    MailDocumentWindow* d = m_main->newDocument();
    QVERIFY(!d->document()->isHtml());
}

void TestOptionsDialog::setUpCheck_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("stored");
    // For refused input the last column stays empty and is not looked at, because the test returns
    // before it gets there.
    QTest::newRow("zero") << "0" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("not a number") << "ten" << false << "";
    // The largest signed 16-bit number is 32767, so 40000 is a valid number that is still refused.
    QTest::newRow("beyond 16 bits") << "40000" << false << "";
    QTest::newRow("negative") << "-5" << false << "";
    // The fraction is accepted and dropped: 2.5 is stored as 2. Cutting off and rounding halves to
    // even both give 2, so this row does not tell them apart.
    QTest::newRow("fraction") << "2.5" << true << "2";
    QTest::newRow("leading blank") << " 7" << true << "7";
    QTest::newRow("plain") << "120" << true << "120";
}

void TestOptionsDialog::setUpCheck()
{
    QFETCH(QString, group);
    QFETCH(bool, enabled);
    QFETCH(QString, stored);
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    retype(control<QLineEdit>(options, "txtNGroup"), group);
    QCOMPARE(apply->isEnabled(), enabled);
    RegistryWriteLog log;
    // The click is made in both cases; a disabled button ignores it, and the empty log confirms
    // that nothing was written.
    QTest::mouseClick(apply, Qt::LeftButton);
    if (!enabled) {
        QVERIFY(log.entries().isEmpty());
        // 50 is the size that init() stored, so the record still holds the value from the start.
        QCOMPARE(appSettings().m_mailsPerGroup, 50);
        return;
    }
    // The server is written first, so the group size is the second entry, index 1.
    QCOMPARE(log.entries().value(1), "Settings\\nMailInGroup=" + stored);
    QCOMPARE(appSettings().m_mailsPerGroup, stored.toInt());
    QVERIFY(!apply->isEnabled());
}

void TestOptionsDialog::emptyHostDisablesUntilOneIsTyped()
{
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    auto* smtp = control<QLineEdit>(options, "txtSmtp");
    retype(smtp, "");
    QVERIFY(!apply->isEnabled());
    // Blanks alone do not count as a host, so the button has to stay off.
    QTest::keyClicks(smtp, "   ");
    QVERIFY(!apply->isEnabled());
    // The box now holds three leading blanks, the host and a trailing one. All of them are cut
    // when the value is stored, and the box itself is rewritten with the shortened text.
    QTest::keyClicks(smtp, "mail.example.net ");
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(reg::sSMTP.read(), QString("mail.example.net"));
    QCOMPARE(appSettings().m_smtpServer, QString("mail.example.net"));
    QCOMPARE(smtp->text(), QString("mail.example.net"));
    QVERIFY(!apply->isEnabled());
}

void TestOptionsDialog::hostWithPortIsStoredAsTyped()
{
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    auto* smtp = control<QLineEdit>(options, "txtSmtp");
    options->grab().save("/tmp/options-setup-smtp-port.png");

    // A port out of range is refused when Apply is pressed, with a message saying why.
    retype(smtp, "mail.example.net:70000");
    // The port is not examined while typing, so the button is still enabled with 70000 in the box.
    QVERIFY(apply->isEnabled());
    RegistryWriteLog log;
    // The answer for the message must be waiting before the click that brings the message up.
    m_prompter->answer(Prompter::Answer::Ok);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(m_prompter->asked().size(), 1);
    // The message has to name both the permitted range and the text as typed; if not, the failure
    // prints what it said.
    QVERIFY2(m_prompter->asked()[0].text.contains("1 to 65535") &&
                 m_prompter->asked()[0].text.contains("mail.example.net:70000"),
             qPrintable(m_prompter->asked()[0].text));
    QCOMPARE(m_prompter->asked()[0].icon, Prompter::Icon::Exclamation);
    // A refusal leaves everything as it was: nothing written, the old server in the record, and
    // the typed text still in the box for correction.
    QVERIFY(log.entries().isEmpty());
    QCOMPARE(appSettings().m_smtpServer, QString("smtp.example.org"));
    QCOMPARE(smtp->text(), QString("mail.example.net:70000"));

    // The same host on a usable port is stored as typed.
    retype(smtp, "mail.example.net:587");
    QTest::mouseClick(apply, Qt::LeftButton);
    // The count is still 1, so the valid port raised no second message.
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(reg::sSMTP.read(), QString("mail.example.net:587"));
    QCOMPARE(appSettings().m_smtpServer, QString("mail.example.net:587"));
    QVERIFY(!apply->isEnabled());
}

void TestOptionsDialog::setUpApplyStoresItsValuesInOrder()
{
    // The starting values differ from those chosen below, so every control but the server has
    // something to change; validation starts at 1 so that one click turns it off.
    appSettings().m_minInterval = 5;
    appSettings().m_hourInterval = 0;
    appSettings().m_emailValidation = 1;
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    retype(control<QLineEdit>(options, "txtNGroup"), "30");
    // Index and value agree in these lists: index 10 means 10 minutes, and index 2 means 2 hours,
    // which is written with two digits as "02".
    control<QComboBox>(options, "lstIntervalMin")->setCurrentIndex(10);
    control<QComboBox>(options, "lstIntervalHour")->setCurrentIndex(2);
    control<QCheckBox>(options, "chkUpdateDataBase")->click();
    control<QCheckBox>(options, "chkValidateEmail")->click();
    RegistryWriteLog log;
    // The server was not edited and is written all the same, ahead of the rest; the expected list
    // fixes the order of all six writes.
    QTest::mouseClick(control<QPushButton>(options, "cmdApply1"), Qt::LeftButton);
    // The group size is the value start-up reads as nMailInGroup: value names ignore case.
    QCOMPARE(log.entries(), (QStringList{
                                "Settings\\sSMTP=smtp.example.org",
                                "Settings\\nMailInGroup=30",
                                "Settings\\nMinInterval=10",
                                "Settings\\nHourInterval=02",
                                "Settings\\isUpdateDbDuringSending=1",
                                "Options\\EmailValidation=0",
                            }));
    const SettingsRecord& s = appSettings();
    QCOMPARE(s.m_mailsPerGroup, 30);
    QCOMPARE(s.m_minInterval, 10);
    QCOMPARE(s.m_hourInterval, 2);
    QVERIFY(s.m_updateDatabaseWhileSending);
    QCOMPARE(s.m_emailValidation, 0);

    // What the next start reads back.
    SettingsRecord next;
    // A fresh record is filled from the stored settings alone, so values kept in memory cannot
    // hide a wrong write. "02" has to come back as the number 2.
    startup::setVersionInfo(next);
    QCOMPARE(startup::loadRegistrySettings(next), startup::Outcome::Continue);
    QCOMPARE(next.m_mailsPerGroup, 30);
    QCOMPARE(next.m_minInterval, 10);
    QCOMPARE(next.m_hourInterval, 2);
    QCOMPARE(next.m_emailValidation, 0);
}

void TestOptionsDialog::pauseChoiceAloneLeavesApplyOff()
{
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    // The button starts enabled, so it is pressed once to switch it off; otherwise the checks
    // below could not show that the lists leave it alone.
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!apply->isEnabled());
    control<QComboBox>(options, "lstIntervalMin")->setCurrentIndex(3);
    control<QComboBox>(options, "lstIntervalHour")->setCurrentIndex(1);
    QVERIFY(!apply->isEnabled());
    // The End key changes no text, yet it enables the button: a key in this box runs the check
    // again, and the unchanged group size passes it. The pause choices made above can then be
    // applied.
    QTest::keyClick(control<QLineEdit>(options, "txtNGroup"), Qt::Key_End);
    QVERIFY(apply->isEnabled());
}

void TestOptionsDialog::pastedOrClearedValuesAreRefused()
{
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    auto* group = control<QLineEdit>(options, "txtNGroup");
    QVERIFY(apply->isEnabled());
    QApplication::clipboard()->setText("lots");
    // Selecting everything makes the paste replace the old number instead of adding to it.
    group->selectAll();
    group->paste(); // no key is released in the box
    QCOMPARE(group->text(), QString("lots"));
    QVERIFY(!apply->isEnabled());
    // setText() sends no key either, so the check has to follow the text itself in both
    // directions, off for "lots" and on for "12".
    group->setText("12");
    QVERIFY(apply->isEnabled());
    control<QLineEdit>(options, "txtSmtp")->clear();
    QVERIFY(!apply->isEnabled());
}

void TestOptionsDialog::storedGroupSizeOfZeroIsNotApplied()
{
    // The zero comes from the record and not from typing, so the check must already run when the
    // dialog is filled.
    appSettings().m_mailsPerGroup = 0;
    OptionsDialog* options = openOptions(OptionsDialog::TabSetUp);
    auto* apply = control<QPushButton>(options, "cmdApply1");
    QVERIFY(!apply->isEnabled());
    RegistryWriteLog log;
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(log.entries().isEmpty());
}

void TestOptionsDialog::closingWithoutApplyStoresNothing()
{
    // The whole file is kept for comparison, because the log created further down does not cover
    // writes made during the edits.
    const QByteArray before = TestEnvironment::readFile(m_fixture.env().settingsFile());
    OptionsDialog* options = openOptions();
    retype(control<QLineEdit>(options, "txtFromName"), "Other");
    control<QCheckBox>(options, "chkIsNotHtml")->click();
    control<QTabWidget>(options, "sstabOptions")->setCurrentIndex(3);
    retype(control<QLineEdit>(options, "txtNGroup"), "9");
    retype(control<QLineEdit>(options, "txtSmtp"), "other.example.org");
    RegistryWriteLog log;
    QTest::mouseClick(control<QPushButton>(options, "cmdClose"), Qt::LeftButton);
    // Wait until the window is really gone, so that a write made while it is destroyed would still
    // be seen by the checks below.
    QTRY_VERIFY(!m_main->optionsDialog());
    QVERIFY(log.entries().isEmpty());
    QCOMPARE(TestEnvironment::readFile(m_fixture.env().settingsFile()), before);
    QCOMPARE(appSettings().m_fromName, QString("Sales"));
    QCOMPARE(appSettings().m_smtpServer, QString("smtp.example.org"));
    QCOMPARE(appSettings().m_mailsPerGroup, 50);

    // The next opening shows the record again, not the abandoned edits.
    options = openOptions();
    // The new window must be filled from the record, which still holds Sales and 50.
    QCOMPARE(control<QLineEdit>(options, "txtFromName")->text(), QString("Sales"));
    QCOMPARE(control<QLineEdit>(options, "txtNGroup")->text(), QString("50"));
}

void TestOptionsDialog::integrationModeLocksTheSender()
{
    // The sender argument is split into the name "Kvd Sender" and the address between the angle
    // brackets; applying it also turns on integration mode.
    startup::applyCommandLine(
        appSettings(), startup::parseCommandLine("doc.html /f:Name;Mail /a:Kvd Sender <kvd@example.org>"));
    QVERIFY(appSettings().m_integration);
    // Set after the command line is applied, so that the hidden test address has a known value
    // when Apply writes it below.
    appSettings().m_sendTestTo = "test@example.org";
    OptionsDialog* options = openOptions();
    // Every activation runs the lock; the note is added once. The window system's own
    // activations come on top where the display grants them.
    (void)QTest::qWaitForWindowActive(options);
    // The handler is called twice directly, so the result does not hang on the display; a second
    // run must not append the note again.
    options->onActivated();
    options->onActivated();

    const QString note = " <You can set this option in the KVD>";
    auto* name = control<QLineEdit>(options, "txtFromName");
    auto* mail = control<QLineEdit>(options, "txtFromMail");
    // The note is part of the box's text, so the box no longer holds a usable name or address
    // while it is locked.
    QCOMPARE(name->text(), "Kvd Sender" + note);
    QCOMPARE(mail->text(), "kvd@example.org" + note);
    QVERIFY(!name->isEnabled());
    QVERIFY(!mail->isEnabled());
    QVERIFY(!control<QLabel>(options, "lblFrom")->isEnabled());
    QVERIFY(control<QLabel>(options, "lblAdrSendTest")->isHidden());
    QVERIFY(control<QLineEdit>(options, "txtSendTestTo")->isHidden());
    // The locked box takes the colour of the buttons, so it does not look like a field for typing.
    QCOMPARE(name->palette().color(QPalette::Base), name->palette().color(QPalette::Button));
    auto* tabs = control<QTabWidget>(options, "sstabOptions");
    // Only Set-up, tab 3, is closed off here; Sign, tab 2, stays reachable.
    QVERIFY(!tabs->isTabEnabled(3));
    QVERIFY(tabs->isTabEnabled(2));

    // The command-line sender is for this run only: it never becomes the stored default.
    control<QCheckBox>(options, "chkIsNotHtml")->click();
    RegistryWriteLog log;
    QTest::mouseClick(control<QPushButton>(options, "cmdApply0"), Qt::LeftButton);
    // Three writes instead of the usual five: the two sender values are left out. Writing the
    // boxes would also have stored the note.
    QCOMPARE(log.entries(), (QStringList{"Settings\\isNotHtml=1", "Settings\\isSaveHeader=0",
                                         "Settings\\sSendTestTo=test@example.org"}));
    QCOMPARE(reg::sFromName.read(), QString("Sales"));
    QCOMPARE(reg::sFromMail.read(), QString("sales@example.org"));
    // The record keeps the sender from the command line for this run, without the note, while the
    // stored defaults above are still those from init().
    QCOMPARE(appSettings().m_fromName, QString("Kvd Sender"));
    QCOMPARE(appSettings().m_fromMail, QString("kvd@example.org"));
}

void TestOptionsDialog::escapeAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // The cast is needed because the column was declared as int, and test data must match the
    // column's type exactly.
    QTest::newRow("general tab") << int(OptionsDialog::TabGeneral) << "txtFromName" << "Other";
    QTest::newRow("set-up tab") << int(OptionsDialog::TabSetUp) << "txtNGroup" << "9";
}

void TestOptionsDialog::escapeAsksBeforeDroppingChanges()
{
    QFETCH(int, tab);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    const QByteArray before = TestEnvironment::readFile(m_fixture.env().settingsFile());

    // Nothing changed: Escape just closes.
    OptionsDialog* options = openOptions(tab);
    // The key goes to the text box, as it would with the caret in it, and has to reach the dialog
    // from there.
    QTest::keyClick(control<QLineEdit>(options, qPrintable(box)), Qt::Key_Escape);
    QTRY_VERIFY(!m_main->optionsDialog());
    QVERIFY(m_prompter->asked().isEmpty());

    // A change not applied: No keeps the window and what was typed, Yes drops it.
    options = openOptions(tab);
    auto* edit = control<QLineEdit>(options, qPrintable(box));
    retype(edit, typed);
    // One answer is queued for each Escape that should ask; a question too few would leave it over
    // and fail in cleanup().
    m_prompter->answer(Prompter::Answer::No);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].buttons, Prompter::Buttons::YesNo);
    // With No the window is not destroyed, so the edit pointer stays valid for the next lines.
    QVERIFY(m_main->optionsDialog());
    QCOMPARE(edit->text(), typed);
    m_prompter->answer(Prompter::Answer::Yes);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!m_main->optionsDialog());
    QCOMPARE(m_prompter->asked().size(), 2);
    // Two rounds of typing and asking must leave the settings file exactly as it was.
    QCOMPARE(TestEnvironment::readFile(m_fixture.env().settingsFile()), before);

    // Once applied, nothing is left to lose.
    options = openOptions(tab);
    // The old box went away with its window, so the pointer has to be fetched again from the new
    // one.
    edit = control<QLineEdit>(options, qPrintable(box));
    retype(edit, typed);
    QTest::mouseClick(control<QPushButton>(options, tab == OptionsDialog::TabGeneral ? "cmdApply0" : "cmdApply1"),
                      Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!m_main->optionsDialog());
    // Still two questions in all: after Apply, Escape closes without asking a third time.
    QCOMPARE(m_prompter->asked().size(), 2);
}

void TestOptionsDialog::pictureButtonsShowWhetherTheyWork_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    // The button's name also serves as the row's name, so a failure tells which picture is
    // concerned.
    for (const char* name : {"cmdNewTag", "cmdEditTag", "cmdSaveTag", "cmdDelTag"})
        QTest::newRow(name) << int(OptionsDialog::TabTags) << name;
    for (const char* name : {"cmdAddSign", "cmdEditSign", "cmdDelSign", "cmdRenSign"})
        QTest::newRow(name) << int(OptionsDialog::TabSign) << name;
}

void TestOptionsDialog::pictureButtonsShowWhetherTheyWork()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    OptionsDialog* options = openOptions(tab);
    QVERIFY(options);
    // The button must be on screen before it is drawn into an image.
    QVERIFY(QTest::qWaitForWindowExposed(options));
    auto* face = control<QAbstractButton>(options, qPrintable(button));
    QVERIFY(face->isVisible());
    QVERIFY(!face->toolTip().isEmpty());

    // The picture itself, as the button draws it in each state.
    face->setEnabled(true);
    const QImage enabled = face->grab().toImage();
    face->setEnabled(false);
    const QImage disabled = face->grab().toImage();
    // The pictures go below the directory named by the environment variable, or below the system's
    // temporary folder if it is unset. Failing to create or save there fails the test.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QVERIFY(QDir().mkpath(folder));
    // Both states stand side by side with a gap of 4 pixels: for a button 30 wide the image is 64
    // wide and the second starts at 34.
    QImage pair(enabled.width() * 2 + 4, enabled.height(), QImage::Format_ARGB32);
    pair.fill(Qt::white);
    {
        // The painter lives in its own block because it has to finish with the image before the
        // image is saved.
        QPainter painter(&pair);
        painter.drawImage(0, 0, enabled);
        painter.drawImage(enabled.width() + 4, 0, disabled);
    }
    QVERIFY(pair.save(folder + "/picture-button-" + button + ".png"));

    // Only the icon area is compared, so frame and background do not count. For a 40 x 40 button
    // with a 24 x 24 icon the centres are 19 and 11, so the area moves by 8 and covers 8 to 31.
    const QRect picture(QPoint(0, 0), face->iconSize());
    const QImage enabledPicture = enabled.copy(picture.translated(face->rect().center() - picture.center()));
    const QImage disabledPicture =
        disabled.copy(picture.translated(face->rect().center() - picture.center()));
    QVERIFY2(drawnPixels(enabledPicture) > 20, "the button shows no picture");
    // In colour while it works, in grey when it does not: the two states cannot be mistaken.
    QVERIFY2(colouredPixels(enabledPicture) > 10,
             qPrintable(QString("%1 pixels in colour").arg(colouredPixels(enabledPicture))));
    // With 100 coloured pixels when enabled, at most 24 may remain when disabled. The check above
    // ensures at least 11, and 11 / 4 is 2, so the limit cannot fall to zero.
    QVERIFY2(colouredPixels(disabledPicture) < colouredPixels(enabledPicture) / 4,
             qPrintable(QString("%1 pixels in colour when disabled").arg(colouredPixels(disabledPicture))));
    // The change must also be plain to see: the pixels that differ have to outnumber half of those
    // that make up the enabled picture.
    QVERIFY(differingPixels(enabledPicture, disabledPicture) > drawnPixels(enabledPicture) / 2);
    QTest::mouseClick(control<QPushButton>(options, "cmdClose"), Qt::LeftButton);
}

LW_GUI_TEST_MAIN(TestOptionsDialog)
#include "test_OptionsDialog.moc"
