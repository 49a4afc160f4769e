/*
 * Tests the mail document window inside a running main window: its working copy on disk, HTML and
 * plain text layouts, title marks, and the questions asked on closing. Each test starts the
 * program with a known sender, creates documents through newDocument() and then works on widgets
 * and actions found by object name. Results are read from the document, from the files in the
 * temporary folder and from the main window's menus, title and status panel. Settings that shape a
 * document are written before it is created, and a ScriptedPrompter is set up before any command
 * that may ask a question.
 */
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "shell/MainWindow.h"

#include "common/ProgramFolder.h"
#include "document/MailTemplate.h"
#include "document/WorkingCopy.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>
#include <QWindow>

using namespace lw;

namespace {

// Month and day as they stand in working copy names, so 7 March gives "0307" and the file
// "temp~0307.htm".
QString today()
{
    return QDate::currentDate().toString("MMdd");
}

} // namespace

// The slots without a body here are defined below in the same order; those ending in _data supply
// the rows for the slot of the same name.
class TestMailDocumentWindow : public QObject
{
    Q_OBJECT

private slots:
    // Questions, tooltips and menu entries are compared as English text further down.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void newHtmlDocumentHoldsTheTemplate();
    void workingCopiesAreNeverShared();
    void leftoverEmptyCopyIsReused();
    void plainTextLayout();
    void switchingFormatSwitchesLayout();
    void activationShowsCaptionAndToolbar();
    void priorityMark_data();
    void priorityMark();
    void bodyChangesReachThePreviewFile();
    void closeQuestions_data();
    void closeQuestions();
    void programmedDocumentAsksFirst();
    void exitKeepsUnsavedWork();
    void integrationModeLocksTheSender();
    void listStyleMark_data();
    void listStyleMark();
    void documentCommandsWithoutDocumentDoNothing();
    void clipboardCommands();
    void unsavedMarkFollowsChanges();
    void unsavedMarkOutlivesOtherWindows();
    void attachmentDialogStartsBesideTheDocument();

private:
    // Creates the document through the main window, as HTML or as plain text.
    MailDocumentWindow* newDocument(bool html);

    // The fixture starts and stops the program around each test; m_main is a shortcut that is
    // valid between init() and cleanup().
    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
};

void TestMailDocumentWindow::init()
{
    // The sender goes into the stored settings through the callback given to the fixture, and new
    // documents show it in their sender boxes.
    QVERIFY(m_fixture.start([] {
        reg::sFromName.write("Sales");
        reg::sFromMail.write("sales@example.org");
    }));
    m_main = m_fixture.main();
    // Keyboard focus and the clipboard commands need an active window, so no test begins before
    // the main window has become active.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
}

void TestMailDocumentWindow::cleanup()
{
    m_fixture.stop();
}

MailDocumentWindow* TestMailDocumentWindow::newDocument(bool html)
{
    // The main window takes the format from this setting and not from a parameter, so it must be
    // set before the call.
    appSettings().m_html = html;
    return m_main->newDocument();
}

void TestMailDocumentWindow::newHtmlDocumentHoldsTheTemplate()
{
    MailDocumentWindow* d = newDocument(true);
    const QString copy = tempHtmFolder() + "/temp~" + today() + ".htm";
    QCOMPARE(d->workingCopyPath(), copy);
    // The caption is the bare file name, without the folder.
    QCOMPARE(d->caption(), "temp~" + today() + ".htm");
    QCOMPARE(d->bodyText(), newHtmlDocumentTemplate());
    // Twelve line breaks make thirteen lines; the text ends directly after the closing html tag,
    // with no break behind it.
    QCOMPARE(d->bodyText().count("\r\n"), 12);
    QVERIFY(d->bodyText().startsWith("<html>\r\n<!--Start Of Header-->\r\n <head>\r\n     <META NAME=\"GENERATOR\""));
    QVERIFY(d->bodyText().endsWith("</body>\r\n<!--End of text-->\r\n</html>"));
    // The working copy keeps the two-line stub until the first refresh.
    QCOMPARE(TestEnvironment::readFile(copy), QByteArray("<html>\r\n</html>\r\n"));
    // Filling in the template must not count as a change, or closing an untouched document would
    // ask about saving.
    QVERIFY(!d->document()->isModified());
    QCOMPARE(d->findChild<QLineEdit*>("txtFromName")->text(), QString("Sales"));
    QCOMPARE(d->findChild<QLineEdit*>("txtFromMail")->text(), QString("sales@example.org"));
    QCOMPARE(d->findChild<QComboBox*>("cmbPriority")->currentText(), QString("Normal"));
    QVERIFY(!d->findChild<QCheckBox*>("chkIsNotHtml")->isChecked());
    // The preview loads asynchronously, so its address is polled.
    QTRY_COMPARE(d->preview()->url(), QUrl::fromLocalFile(copy));
}

// Names are handed out in order: the plain one, then _1, then _2. A name is taken as long as an
// open document holds it, whether or not its file exists.
void TestMailDocumentWindow::workingCopiesAreNeverShared()
{
    MailDocumentWindow* plain = newDocument(false); // writes nothing yet, but holds its name
    MailDocumentWindow* html = newDocument(true);
    MailDocumentWindow* third = newDocument(true);
    QCOMPARE(plain->workingCopyPath(), tempHtmFolder() + "/temp~" + today() + ".htm");
    QCOMPARE(html->workingCopyPath(), tempHtmFolder() + "/temp~" + today() + "_1.htm");
    QCOMPARE(third->workingCopyPath(), tempHtmFolder() + "/temp~" + today() + "_2.htm");
    // No file stands behind the first name, yet the second document got _1, so looking at the disk
    // alone would not be enough to keep names apart.
    QVERIFY(!QFile::exists(plain->workingCopyPath()));

    // A closed document gives its name and its files back.
    const QString htmlCopy = html->workingCopyPath();
    // The test writes the .eml twin itself, to show that closing removes it together with the
    // working copy.
    TestEnvironment::writeFile(workingcopy::emlTwin(htmlCopy), "eml");
    // Subwindows are listed in order of creation, so index 1 is the document that holds _1.
    QVERIFY(m_main->mdiArea()->subWindowList()[1]->close());
    QVERIFY(!QFile::exists(htmlCopy));
    QVERIFY(!QFile::exists(workingcopy::emlTwin(htmlCopy)));
    // The lowest free name is taken: _1 is free again although _2 is still in use.
    QCOMPARE(newDocument(true)->workingCopyPath(), htmlCopy);
}

void TestMailDocumentWindow::leftoverEmptyCopyIsReused()
{
    // The files are planted before any document exists, so the folder may have to be made first.
    QDir().mkpath(tempHtmFolder());
    TestEnvironment::writeFile(tempHtmFolder() + "/temp~" + today() + ".htm", "");
    TestEnvironment::writeFile(tempHtmFolder() + "/temp~" + today() + "_1.htm", "someone's work");
    // The empty leftover is taken over. The second document then finds the plain name held and _1
    // filled with content, which must not be overwritten, so it moves on to _2.
    QCOMPARE(newDocument(true)->workingCopyPath(), tempHtmFolder() + "/temp~" + today() + ".htm");
    QCOMPARE(newDocument(true)->workingCopyPath(), tempHtmFolder() + "/temp~" + today() + "_2.htm");
}

void TestMailDocumentWindow::plainTextLayout()
{
    MailDocumentWindow* d = newDocument(false);
    QVERIFY(!d->document()->isHtml());
    // A plain text document starts with an empty body, not with the HTML template, while the
    // sender is filled in as usual.
    QCOMPARE(d->bodyText(), QString());
    QCOMPARE(d->findChild<QLineEdit*>("txtFromName")->text(), QString("Sales"));
    QVERIFY(d->findChild<QCheckBox*>("chkIsNotHtml")->isChecked());
    // Everything that only makes sense for HTML has to disappear; the message names the widget
    // that is still showing.
    for (const char* hidden : {"frViewWeb", "frTag", "tbHTML", "cmbTitle", "cmbFont", "cmbSize"})
        QVERIFY2(!d->findChild<QWidget*>(hidden)->isVisible(), hidden);
    QVERIFY(d->findChild<QWidget*>("txtMailBody")->isVisible());
    // The menu's action tells whether it appears in the menu bar. The visibility of the QMenu
    // itself would only say whether it is popped open.
    QVERIFY(!m_main->findChild<QMenu*>("mnuPresentation")->menuAction()->isVisible());
}

// Covers both directions by different routes: to plain text through the check box, back to HTML
// through applyAppearance(). Document flag, box, frames and menu have to agree after each.
void TestMailDocumentWindow::switchingFormatSwitchesLayout()
{
    MailDocumentWindow* d = newDocument(true);
    auto* box = d->findChild<QCheckBox*>("chkIsNotHtml");
    QVERIFY(d->findChild<QWidget*>("frViewWeb")->isVisible());
    QVERIFY(m_main->findChild<QMenu*>("mnuPresentation")->menuAction()->isVisible());
    box->click();
    QVERIFY(!d->document()->isHtml());
    QVERIFY(!d->findChild<QWidget*>("frViewWeb")->isVisible());
    QVERIFY(!m_main->findChild<QMenu*>("mnuPresentation")->menuAction()->isVisible());
    d->applyAppearance(true);
    QVERIFY(d->document()->isHtml());
    // The box means "not HTML", so it has to be cleared when the format is changed from elsewhere.
    QVERIFY(!box->isChecked());
    QVERIFY(d->findChild<QWidget*>("frTag")->isVisible());
}

// The main window's panel, toolbars and menus belong to the active document, so changing the
// active subwindow has to refresh them all.
void TestMailDocumentWindow::activationShowsCaptionAndToolbar()
{
    MailDocumentWindow* first = newDocument(true);
    MailDocumentWindow* second = newDocument(false);
    QCOMPARE(m_main->statusPanelText(1), second->caption());
    // The table toolbar is brought up first so that activation has something to undo: the normal
    // toolbar must return in its place.
    m_main->showTableToolbar();
    m_main->mdiArea()->setActiveSubWindow(m_main->mdiArea()->subWindowList().first());
    QCOMPARE(m_main->activeDocument(), first);
    QCOMPARE(m_main->statusPanelText(1), first->caption());
    QVERIFY(m_main->findChild<QToolBar*>("tbMenu")->isVisible());
    QVERIFY(!m_main->findChild<QToolBar*>("tbHtmlTable")->isVisible());
    QVERIFY(m_main->findChild<QMenu*>("mnuPresentation")->menuAction()->isVisible());
}

// One row for each priority entry. Normal shows no mark, so its tooltip is left empty and is not
// compared.
void TestMailDocumentWindow::priorityMark_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("high") << 0 << true << "Priority :\r\nHigh";
    QTest::newRow("normal") << 1 << false << "";
    QTest::newRow("low") << 2 << true << "Priority :\r\nLow";
}

void TestMailDocumentWindow::priorityMark()
{
    QFETCH(int, entry);
    QFETCH(bool, shown);
    QFETCH(QString, tooltip);
    MailDocumentWindow* d = newDocument(true);
    // A new document already stands at entry 1, Normal, so that row changes nothing and checks the
    // starting state.
    d->findChild<QComboBox*>("cmbPriority")->setCurrentIndex(entry);
    auto* mark = d->findChild<QLabel*>("imgPriority");
    QCOMPARE(mark->isVisible(), shown);
    if (shown)
        QCOMPARE(mark->toolTip(), tooltip);
}

// An edit goes to the document, to its modified flag and to the working copy that the preview
// shows, whether it is typed or made by a command.
void TestMailDocumentWindow::bodyChangesReachThePreviewFile()
{
    MailDocumentWindow* d = newDocument(true);
    d->bodyEdit()->setFocus();
    QTest::keyClicks(d->bodyEdit(), "Hi");
    QVERIFY(d->document()->isModified());
    // The file is read right after the keys with no waiting, so it must be written as part of the
    // change. It holds the body in UTF-8 plus one closing CR LF.
    QCOMPARE(TestEnvironment::readFile(d->workingCopyPath()), (d->bodyText() + "\r\n").toUtf8());

    // Positions count CR LF as two characters, as every command expects.
    d->setBodyText("ab\r\ncd");
    // In "ab\r\ncd" the break occupies positions 2 and 3, so "c" is at 4 and a length of 2 selects
    // "cd". The text widget itself counts a break as one character and would place "c" at 3, hence
    // the conversion.
    d->setBodySelection(4, 2);
    QCOMPARE(d->bodySelectionStart(), 4);
    QCOMPARE(d->bodySelectionLength(), 2);
    d->replaceBodySelection("[Name]");
    QCOMPARE(d->bodyText(), QString("ab\r\n[Name]"));
    QCOMPARE(TestEnvironment::readFile(d->workingCopyPath()), QByteArray("ab\r\n[Name]\r\n"));
}

// Each row gives the answer, the number of prompts it leads to and whether the window ends up
// closed. The answer travels as an int and is cast back in the test.
void TestMailDocumentWindow::closeQuestions_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");
    // Yes runs Save, which for a new document is Save As: its dialog is cancelled here, so
    // nothing is saved and the window must stay with its work.
    QTest::newRow("yes, save cancelled") << int(Prompter::Answer::Yes) << 2 << false;
    QTest::newRow("no") << int(Prompter::Answer::No) << 1 << true;
    QTest::newRow("cancel") << int(Prompter::Answer::Cancel) << 1 << false;
}

void TestMailDocumentWindow::closeQuestions()
{
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, closed);
    MailDocumentWindow* d = newDocument(true);
    d->setBodyText("changed");
    const QString copy = d->workingCopyPath();
    ScriptedPrompter prompter;
    // Only the save question gets an answer; for the Yes row nothing is queued for the file dialog
    // that follows, and that amounts to cancelling it.
    prompter.answer(Prompter::Answer(answer));
    m_main->findChild<QAction*>("mnuClose")->trigger();
    QCOMPARE(prompter.asked().size(), questions);
    QCOMPARE(prompter.asked()[0].text, QString("Do you want to save modifications before closing ?"));
    QCOMPARE(prompter.asked()[0].title, QString("Confirm !"));
    QCOMPARE(prompter.asked()[0].buttons, Prompter::Buttons::YesNoCancel);
    QCOMPARE(m_main->documents().isEmpty(), closed);
    // The working copy shares the fate of the window: deleted when it closes, kept when it stays.
    QCOMPARE(QFile::exists(copy), !closed);
    // With the last document gone there is no caption left to show, so the panel has to be empty.
    if (closed)
        QCOMPARE(m_main->statusPanelText(1), QString());
}

// A document waiting to be sent has a question of its own before closing, and agreeing to it also
// switches automatic sending off.
void TestMailDocumentWindow::programmedDocumentAsksFirst()
{
    MailDocumentWindow* d = newDocument(true);
    // An hour ahead, so the sending time cannot arrive while the test is running.
    d->document()->setSchedule(QDateTime::currentDateTime().addSecs(3600));
    appSettings().m_sendAutomatic = true;
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::No);
    m_main->findChild<QAction*>("mnuClose")->trigger();
    QCOMPARE(m_main->documents().size(), 1);
    QCOMPARE(prompter.asked()[0].text,
             QString("This document is programmed for automatical e-mailing\r\nDo you really want to close this ?"));
    // Answering No must leave the schedule in force as well as the window open.
    QVERIFY(appSettings().m_sendAutomatic);

    prompter.answer(Prompter::Answer::Yes);
    m_main->findChild<QAction*>("mnuClose")->trigger();
    QVERIFY(m_main->documents().isEmpty());
    QVERIFY(!appSettings().m_sendAutomatic);
    QCOMPARE(prompter.asked().size(), 2); // unchanged body: no save question
}

// Leaving the program asks the same way as closing a document does; one Cancel has to stop the
// whole exit, with the window and the text still there.
void TestMailDocumentWindow::exitKeepsUnsavedWork()
{
    MailDocumentWindow* d = newDocument(true);
    d->setBodyText("unsaved");
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Cancel);
    m_main->findChild<QAction*>("mnuEnd")->trigger();
    QVERIFY(m_main->isVisible());
    QCOMPARE(m_main->documents().size(), 1);
    QCOMPARE(prompter.asked().size(), 1);
}

void TestMailDocumentWindow::integrationModeLocksTheSender()
{
    // Both settings are in place before the document is created, because its sender boxes and
    // field list are filled from them.
    appSettings().m_integration = true;
    appSettings().m_integrationFields = {"Name", "Email"};
    MailDocumentWindow* d = newDocument(true);
    auto* name = d->findChild<QLineEdit*>("txtFromName");
    // The box shows a hint behind the name, but fromNameText() below has to return the name alone,
    // or the hint would end up in the sender.
    QCOMPARE(name->text(), QString("Sales <You can set this option in the KVD>"));
    QVERIFY(!name->isEnabled());
    QVERIFY(!d->findChild<QLineEdit*>("txtFromMail")->isEnabled());
    QCOMPARE(d->fromNameText(), QString("Sales"));
    QCOMPARE(d->fromMailText(), QString("sales@example.org"));
    // Controls for the database, receipts and automatic sending are hidden in this mode, as are
    // the main window's Save As and Send actions checked at the end.
    QVERIFY(!d->findChild<QWidget*>("tbDatabase")->isVisible());
    QVERIFY(!d->findChild<QWidget*>("chkReceipt")->isVisible());
    QVERIFY(!d->findChild<QWidget*>("chkSendAutomatic")->isVisible());
    auto* fields = d->findChild<QListWidget*>("lstFields");
    QCOMPARE(fields->count(), 2);
    QCOMPARE(fields->item(1)->text(), QString("Email"));
    QVERIFY(!m_main->findChild<QAction*>("mnuSaveAs")->isVisible());
    QVERIFY(!m_main->findChild<QAction*>("cmdSend")->isVisible());
}

// The stored number counts from 1, so "2" marks Circle, the second entry. An empty value marks
// none of them.
void TestMailDocumentWindow::listStyleMark_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("circle") << "2" << QStringList{"Disc", "Circle (Default)", "Square"};
    QTest::newRow("missing") << "" << QStringList{"Disc", "Circle", "Square"};
}

void TestMailDocumentWindow::listStyleMark()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, captions);
    // Stored before the document is created, so that its menu is built with this value.
    QVERIFY(reg::nStyleList.write(stored));
    MailDocumentWindow* d = newDocument(true);
    QStringList got;
    for (QAction* a : d->findChild<QMenu*>("mnuListStyle")->actions())
        got << a->text();
    QCOMPARE(got, captions);
}

// These actions can be triggered with no document open, so each one has to cope with there being
// no active document.
void TestMailDocumentWindow::documentCommandsWithoutDocumentDoNothing()
{
    // No answers are queued, since no command is expected to ask anything; the count at the end
    // confirms it.
    ScriptedPrompter prompter;
    const QStringList commands = {
        "mnuClose", "mnuSave", "mnuSaveAs", "mnuSendTest", "mnuSendMailing", "mnuCut", "mnuCopy", "mnuPaste",
        "mnuDelAllTag", "mnuFind", "mnuFindNext", "mnuReplace", "mnuSelAll", "mnuBold", "mnuItalic", "mnuUnderlign",
        "mnuEditLinkStyle", "mnuInsertTable", "mnuInsertLink", "mnuInsertMailLink", "mnuInsertPicture", "mnuSign0",
        "mnuPrevious", "mnuRefresh", "mnuShowMail", "mnuIsDynamicAttachment0", "mnuIsDynamicAttachment1",
        "mnuMergeWithFromName", "mnuMergeWithFrom", "mnuMergeWithText", "mnuMergeWithSubject",
        "mnuMergeWithAttachment", "cmdSave", "cmdCut", "cmdCopy", "cmdPaste", "cmdFind", "cmdPrevious",
        "cmdRefresh", "cmdViewEml", "cmdSendTest", "cmdSend"};
    for (const QString& name : commands) {
        QAction* a = m_main->findChild<QAction*>(name);
        // A renamed or missing action fails here with its name, instead of being passed over.
        QVERIFY2(a, qPrintable(name));
        a->trigger();
    }
    QVERIFY(m_main->documents().isEmpty());
    QCOMPARE(prompter.asked().size(), 0);
}

// Cut, Copy and Paste act on the box that has the focus, here the subject line, and not only on
// the mail body.
void TestMailDocumentWindow::clipboardCommands()
{
    MailDocumentWindow* d = newDocument(false);
    auto* subject = d->findChild<QLineEdit*>("txtSubject");
    subject->setText("Spring offer");
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    subject->setFocus();
    // A known text goes in first. With nothing selected, Copy must leave it alone and not replace
    // it with an empty string.
    QApplication::clipboard()->setText("before");
    subject->deselect();
    m_main->findChild<QAction*>("mnuCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    subject->setSelection(0, 6);
    // The commands look for the focused widget, so Cut is held back until the subject box really
    // has the focus.
    QTRY_COMPARE(QApplication::focusWidget(), subject);
    m_main->findChild<QAction*>("mnuCut")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("Spring"));
    QCOMPARE(subject->text(), QString(" offer"));
    // " offer" is six characters long with its leading space, so position 6 is the end and the
    // pasted word follows it.
    subject->setCursorPosition(6);
    m_main->findChild<QAction*>("mnuPaste")->trigger();
    QCOMPARE(subject->text(), QString(" offerSpring"));
}

void TestMailDocumentWindow::unsavedMarkFollowsChanges()
{
    MailDocumentWindow* d = newDocument(false);
    QMdiSubWindow* frame = m_main->mdiArea()->activeSubWindow();
    QVERIFY(frame);
    QCOMPARE(frame->widget(), d);
    // Qt replaces the [*] in a window title with an asterisk while the window is marked as
    // modified and leaves it out otherwise. Without this placeholder the mark could not show.
    QVERIFY(frame->windowTitle().endsWith("[*]"));
    QVERIFY(!frame->isWindowModified());

    auto* body = d->findChild<QPlainTextEdit*>("txtMailBody");
    body->setFocus();
    QTest::keyClicks(body, "typed");
    QVERIFY(d->document()->isModified());
    QVERIFY(frame->isWindowModified());

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // Serves as the path typed into the Save As dialog. Saving then clears the mark and puts the
    // new file name in the title.
    prompter.answerText(dir.filePath("note.txt"));
    QVERIFY(m_main->saveDocumentAs(d));
    QVERIFY(!frame->isWindowModified());
    QCOMPARE(frame->windowTitle(), QString("note.txt[*]"));
}

// The mark appears in the subwindow, the main title and the Window menu, and has to survive
// another document being opened and closed in between.
void TestMailDocumentWindow::unsavedMarkOutlivesOtherWindows()
{
    MailDocumentWindow* d = newDocument(false);
    QMdiSubWindow* frame = m_main->mdiArea()->activeSubWindow();
    auto* body = d->findChild<QPlainTextEdit*>("txtMailBody");
    body->setFocus();
    QTest::keyClicks(body, "typed");
    // Maximised, the document's name and its mark show in the main window's title.
    const QString marked = "Letterwind - [" + d->caption() + "*]";
    // The native window's title is compared because it holds what the user sees, with the
    // placeholder already resolved; windowTitle() would still contain it.
    QCOMPARE(m_main->windowHandle()->title(), marked);

    // Another document opens and closes: the first one is still unsaved, and says so.
    newDocument(false);
    // The new document is active and unchanged, so the title carries its name without an asterisk.
    QCOMPARE(m_main->windowHandle()->title(), "Letterwind - [" + m_main->activeDocument()->caption() + "]");
    QVERIFY(m_main->mdiArea()->activeSubWindow()->close());
    // Activation passes back to the first document once the other one has closed, so this is
    // polled before the title is checked.
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow(), frame);
    QVERIFY(frame->isWindowModified());
    QCOMPARE(m_main->windowHandle()->title(), marked);

    // The Window menu names the documents as the user knows them, with the same mark.
    QMenu* windows = m_main->findChild<QMenu*>("mnuWindows");
    // The entries are filled in when the menu is about to show, so the signal is sent by hand to
    // bring them up to date without opening it.
    emit windows->aboutToShow();
    QAction* entry = m_main->findChild<QAction*>("mnuWindowEntry0");
    QVERIFY(entry);
    QCOMPARE(entry->text(), "&1 " + d->caption() + "*");
    // Opened for real this time, because the picture is to show the menu as it is painted.
    windows->popup(m_main->mapToGlobal(QPoint(40, 40)));
    QTRY_VERIFY(windows->isVisible());
    windows->grab().save("/tmp/window-menu-unsaved-mark.png");
    windows->hide();

    // Saved, the mark goes from both.
    d->document()->setModified(false);
    QCOMPARE(m_main->windowHandle()->title(), "Letterwind - [" + d->caption() + "]");
    // The entries change only when the menu is about to show, so the signal is sent again and the
    // entry is looked up afresh.
    emit windows->aboutToShow();
    QCOMPARE(m_main->findChild<QAction*>("mnuWindowEntry0")->text(), "&1 " + d->caption());
}

// Checks the order in which the starting folder is chosen: the folder of a saved document first,
// then the folder of the last chosen file, then the home folder.
void TestMailDocumentWindow::attachmentDialogStartsBesideTheDocument()
{
    MailDocumentWindow* d = newDocument(false);
    auto* choose = d->findChild<QPushButton*>("cmdSelAttachment");
    QVERIFY(choose);
    ScriptedPrompter prompter;
    // A new document with no file chosen anywhere yet: not the program's temporary folder.
    appSettings().m_lastPath.clear();
    // An empty answer stands for a cancelled dialog, so no file is attached and only the folder it
    // was opened in matters.
    prompter.answerText(QString());
    choose->click();
    QCOMPARE(prompter.asked().last().kind, ScriptedPrompter::Asked::Kind::OpenFile);
    QVERIFY(!prompter.asked().last().folder.startsWith(tempHtmFolder()));
    QCOMPARE(prompter.asked().last().folder, QDir::homePath());

    // The last folder a file was chosen in.
    appSettings().m_lastPath = "/srv/mailings/plan.pdf";
    prompter.answerText(QString());
    choose->click();
    // The file name is cut off and the trailing slash stays, so "/srv/mailings/plan.pdf" gives
    // "/srv/mailings/".
    QCOMPARE(prompter.asked().last().folder, QString("/srv/mailings/"));

    // A saved document: its own folder.
    QTemporaryDir dir;
    prompter.answerText(dir.filePath("letter.txt"));
    QVERIFY(m_main->saveDocumentAs(d));
    // Set once more after the save, so the last chosen folder is known to differ from the
    // document's own and the result can only come from the document.
    appSettings().m_lastPath = "/srv/mailings/plan.pdf";
    prompter.answerText(QString());
    choose->click();
    QCOMPARE(prompter.asked().last().folder, dir.path() + "/");
}

// As the test class is defined in this .cpp, its moc output has to be included here as well, or
// the Q_OBJECT parts would not link.
LW_GUI_TEST_MAIN(TestMailDocumentWindow)
#include "test_MailDocumentWindow.moc"
