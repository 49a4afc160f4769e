/*
 * Drives a started main window through its named actions and checks what the user would then see:
 * menus, toolbars, messages, document text and window positions. QTest calls init() before and
 * cleanup() after each test row, so a row gets its own window from the fixture and inherits no
 * toggled bar or open document. Actions, menus and bars are found by object name, which makes
 * those names part of what is tested. Tests that need another language, or the window's end, stop
 * the fixture themselves, so its stop() then runs a second time in cleanup().
 */
#include "shell/MainWindow.h"

#include "common/ProgramFolder.h"
#include "document/MailDocumentWindow.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace lw;

// QTest runs the private slots in declaration order and pairs a test with its table by name, so
// menuEntries() reads its rows from menuEntries_data(). Renaming only one of a pair leaves QFETCH
// without data.
class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), so the windows are built with the English texts that
    // the tables compare against.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void menuEntries_data();
    void menuEntries();
    void menuBarOrder();
    void toolbarTooltips();
    void toggleBars();
    void everyToolbarButtonOnTheBar_data();
    void everyToolbarButtonOnTheBar();
    void helpWithoutHelpFile_data();
    void helpWithoutHelpFile();
    void signatureInsertion_data();
    void signatureInsertion();
    void tiling();
    void windowMenuListsDocuments();
    void closingWithDocumentsOpen();

private:
    MainWindowFixture m_fixture;
    // Valid only between the fixture's start() and stop(). A test that restarts the fixture has to
    // fetch it again.
    MainWindow* m_main = nullptr;
};

// When the check fails, QTest skips the test function, so no test goes on with the pointer of an
// earlier window.
void TestMainWindowCommands::init()
{
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
}

void TestMainWindowCommands::cleanup()
{
    m_fixture.stop();
}

// Expected state of the entries right after start-up. An empty caption means the text is not
// compared, while an empty shortcut is compared and demands that there is none. The last flag
// counts only for visible entries: mnuRecentFile0 says true there, but it is hidden, so that value
// is never checked.
void TestMainWindowCommands::menuEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    const QList<std::tuple<const char*, const char*, const char*, bool, bool>> rows = {
        {"mnuNew", "&New", "Ctrl+N", true, true},
        {"mnuOpen", "&Open", "Ctrl+O", true, true},
        {"mnuClose", "&Close", "", true, true},
        {"mnuSave", "&Save", "Ctrl+S", true, true},
        {"mnuSaveAs", "Save &as...", "", true, true},
        {"mnuSendTest", "Send mail for &test", "", true, true},
        {"mnuSendMailing", "Send the &mailing", "", true, true},
        {"mnuRecentFile0", "", "", false, true},
        {"mnuInTask", "&Hide task", "Ctrl+Q", false, true},
        {"mnuEnd", "E&xit", "", true, true},
        {"mnuCut", "&Cut", "Ctrl+X", true, true},
        {"mnuCopy", "C&opy", "Ctrl+C", true, true},
        {"mnuPaste", "&Paste", "Ctrl+V", true, true},
        {"mnuDelAllTag", "&Delete all tags", "", true, true},
        {"mnuFind", "&Find", "Ctrl+F", true, true},
        {"mnuFindNext", "Find &next", "F3", true, false},
        {"mnuReplace", "Re&place", "Ctrl+H", true, true},
        {"mnuSelAll", "Select &all", "Ctrl+A", true, true},
        {"mnuBold", "&Bold", "Ctrl+B", true, true},
        {"mnuItalic", "&Italic", "Ctrl+I", true, true},
        {"mnuUnderlign", "&Underlined", "Ctrl+U", true, true},
        {"mnuEditLinkStyle", "Link set-up", "", true, true},
        {"mnuInsertTable", "Insert table", "", true, true},
        {"mnuInsertLink", "Add &hypertext link", "Ctrl+L", true, true},
        {"mnuInsertMailLink", "Add E&mail link", "Ctrl+M", true, true},
        {"mnuInsertPicture", "Insert &pictures", "Ctrl+P", true, true},
        {"mnuSign0", "", "", true, true}, // named after the default signature
        {"mnuSign1", "", "", false, true},
        {"mnuPrevious", "&Previous", "", true, true},
        {"mnuRefresh", "&Refresh", "", true, true},
        {"mnuShowMail", "&View Email (*.eml)", "", true, true},
        {"mnuToolBar", "&Tool Bar", "", true, true},
        {"mnuStatusBar", "&Status Bar", "", true, true},
        {"mnuTagLibrary", "Tags &library", "", true, true},
        {"mnuDelTempFile", "Delete &temporary files", "", true, true},
        {"mnuOption", "&Options ...", "", true, true},
        {"mnuArrangeWindowHori", "Tile &Horizontally", "", true, true},
        {"mnuArrangeWindowVerti", "Tile &Vertically", "", true, true},
        {"mnuArrangeWindow", "&Cascade", "", true, true},
        {"mnuViewHelp", "&Help", "F1", true, true},
        {"mnuTipOfDay", "Tip of the day", "", true, true},
        {"mnuAbout", "&About ...", "", true, true},
        {"mnuIsDynamicAttachment0", "Dynamic attachment", "", true, true},
        {"mnuIsDynamicAttachment1", "Not a dynamic attachment", "", true, true},
        {"mnuMergeWithFromName", "To merge with sender name", "", true, true},
        {"mnuMergeWithFrom", "To merge with sender address", "", true, true},
        {"mnuMergeWithText", "To merge with &text", "", true, true},
        {"mnuMergeWithSubject", "To merge with &subject", "", true, true},
        {"mnuMergeWithAttachment", "To merge with &attachment", "", true, true},
    };
    // The action's name doubles as the row name, so a failure report tells which entry is wrong.
    for (const auto& [name, caption, shortcut, visible, enabled] : rows)
        QTest::newRow(name) << name << caption << shortcut << visible << enabled;
}

void TestMainWindowCommands::menuEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    auto* a = m_main->findChild<QAction*>(name);
    QVERIFY(a);
    if (!caption.isEmpty())
        QCOMPARE(a->text(), caption);
    // toString() gives the portable form by default, so "Ctrl+N" matches whatever the platform's
    // own spelling is.
    QCOMPARE(a->shortcut().toString(), shortcut);
    QCOMPARE(a->isVisible(), visible);
    if (visible) // a hidden action always reports itself disabled
        QCOMPARE(a->isEnabled(), enabled);
}

void TestMainWindowCommands::menuBarOrder()
{
    QStringList titles;
    for (QAction* a : m_main->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Layout", "&View", "&Tools", "&Window", "&?"}));
    QCOMPARE(m_main->findChild<QMenu*>("mnuStyle")->title(), QString("Styles"));
    // The comparison is exact: the blank at the end and the place of the ampersand both belong to
    // the title.
    QCOMPARE(m_main->findChild<QMenu*>("mnuInsertSign")->title(), QString("Insert si&gn "));
}

void TestMainWindowCommands::toolbarTooltips()
{
    // Separators are written as "|", so a single list comparison covers order, grouping and
    // tooltips together.
    QStringList main;
    for (QAction* a : m_main->findChild<QToolBar*>("tbMenu")->actions())
        main << (a->isSeparator() ? QString("|") : a->toolTip());
    QCOMPARE(main, (QStringList{"New", "Open", "Save", "|", "Cut", "Copy", "Paste", "Find", "|", "Previous",
                                "Refresh", "|", "View Email (*.eml)", "|", "Send mail for test",
                                "Send the mailing"}));
    auto* table = m_main->findChild<QToolBar*>("tbHtmlTable");
    // The count includes separators. It is checked first because a failed QCOMPARE leaves the
    // function, which keeps the indexes 0 and 14 below within range.
    QCOMPARE(table->actions().size(), 15);
    QCOMPARE(table->actions()[0]->toolTip(), QString("Align table on top"));
    QCOMPARE(table->actions()[14]->toolTip(), QString("Align text on right"));
    QVERIFY(!table->isVisible());
}

void TestMainWindowCommands::toggleBars()
{
    auto* toolbarEntry = m_main->findChild<QAction*>("mnuToolBar");
    auto* toolbar = m_main->findChild<QToolBar*>("tbMenu");
    QVERIFY(toolbarEntry->isChecked());
    toolbarEntry->trigger();
    QVERIFY(!toolbarEntry->isChecked());
    QVERIFY(!toolbar->isVisible());
    toolbarEntry->trigger();
    QVERIFY(toolbarEntry->isChecked());
    // isVisible() is true only if the window itself is shown as well. This check therefore proves
    // that the hidden state seen before came from the menu entry and not from an unshown window.
    QVERIFY(toolbar->isVisible());
    m_main->findChild<QAction*>("mnuStatusBar")->trigger();
    QVERIFY(!m_main->statusBar()->isVisible());
}

// The same width gives different results per language: at 1180 the English bar has captions on all
// buttons, while the French one keeps them only on the three sending buttons. English at 940 falls
// back in the same way.
void TestMainWindowCommands::everyToolbarButtonOnTheBar_data()
{
    QTest::addColumn<bool>("french");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("captionsEverywhere");
    QTest::newRow("English, first width") << false << 1180 << true;
    QTest::newRow("French, first width") << true << 1180 << false;
    QTest::newRow("English, narrow window") << false << 940 << false;
}

void TestMainWindowCommands::everyToolbarButtonOnTheBar()
{
    QFETCH(bool, french);
    QFETCH(int, width);
    QFETCH(bool, captionsEverywhere);
    // init() has already started an English window. It is stopped before the language changes, so
    // that the new window is built entirely in the row's language.
    m_fixture.stop();
    text::setCurrentLanguage(french ? text::Language::French : text::Language::English);
    // Set up before the next check, because a failing QVERIFY returns at once and later tests
    // would otherwise run in French.
    const auto restore = qScopeGuard([] { text::setCurrentLanguage(text::Language::English); });
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
    m_main->resize(width, 660);
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    // A resize may take effect only after the window system answers, so this keeps the event loop
    // running until the width is reached. The wait after it gives the bar time to lay out its
    // buttons again.
    QTRY_COMPARE(m_main->width(), width);
    QTest::qWait(200);

    auto* bar = m_main->findChild<QToolBar*>("tbMenu");
    // Nothing waits behind the overflow arrow: every button is on the bar, whole.
    auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    // This is Qt's internal name for the arrow button, and not finding it is accepted. The loop
    // below still notices a button that was pushed off the bar, since such a button is not
    // visible.
    QVERIFY(!overflow || !overflow->isVisible());
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        auto* face = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        QVERIFY2(face && face->isVisible(), qPrintable(a->objectName()));
        // The geometry is relative to the bar, as is rect(), so a button cut off at the edge fails
        // even though it counts as visible.
        QVERIFY2(bar->rect().contains(face->geometry()), qPrintable(a->objectName()));
        QCOMPARE(a->toolTip(), a->text());
        // These three keep their caption beside the icon in every row. The others lose it when
        // captionsEverywhere is false, and the tooltip, equal to the text, still names them.
        const bool sending = QStringList{"cmdViewEml", "cmdSendTest", "cmdSend"}.contains(a->objectName());
        QCOMPARE(face->toolButtonStyle(),
                 sending || captionsEverywhere ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    QCOMPARE(bar->findChild<QAction*>("cmdSend")->text(),
             french ? QString("Envoyer le publipostage") : QString("Send the mailing"));

    // Language and width are part of the file name, as in main-toolbar-fr-1180.png, so the rows
    // don't overwrite each other's pictures.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(m_main->grab().save(
        QString("%1/main-toolbar-%2-%3.png").arg(folder, french ? "fr" : "en").arg(width)));
}

void TestMainWindowCommands::helpWithoutHelpFile_data()
{
    QTest::addColumn<bool>("createEmpty");
    QTest::newRow("missing") << false;
    QTest::newRow("empty") << true;
}

// A help file of zero length has to lead to the same message as none at all. The "missing" row
// writes nothing and relies on the program folder having no such file.
void TestMainWindowCommands::helpWithoutHelpFile()
{
    QFETCH(bool, createEmpty);
    if (createEmpty)
        TestEnvironment::writeFile(programFile("Letterwind.chm"), "");
    // Has to exist before the trigger, since the message is read back from its list. The count is
    // compared first, so that entry 0 exists when it is read.
    ScriptedPrompter prompter;
    m_main->findChild<QAction*>("mnuViewHelp")->trigger();
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked()[0].text, QString("No Help File"));
    QCOMPARE(prompter.asked()[0].icon, Prompter::Icon::Exclamation);
}

// The second column is what must follow "Hello". Two lines give "Hello\r\n<br>\r\nBest
// regards\r\nAnna", without the file's last line break. With an empty first line only the
// separator is added and "Anna" is left out; a file that is gone adds nothing, not even the
// separator.
void TestMainWindowCommands::signatureInsertion_data()
{
    QTest::addColumn<QByteArray>("file"); // "<none>": no file
    QTest::addColumn<QString>("added");
    QTest::newRow("two lines") << QByteArray("Best regards\r\nAnna\r\n") << "\r\n<br>\r\nBest regards\r\nAnna";
    QTest::newRow("first line empty") << QByteArray("\r\nAnna\r\n") << "\r\n<br>\r\n";
    QTest::newRow("empty file") << QByteArray() << "\r\n<br>\r\n";
    QTest::newRow("deleted file") << QByteArray("<none>") << "";
}

void TestMainWindowCommands::signatureInsertion()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, added);
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("Hello");
    const QString path = programFile("Sign/Sign1.html");
    if (file != "<none>")
        TestEnvironment::writeFile(path, file);
    // The path is entered even when no file was written, which makes the "deleted file" row a
    // listed signature whose file is gone.
    m_main->m_signatureFiles[0] = path;
    m_main->appendSignature(0);
    QCOMPARE(d->bodyText(), "Hello" + added);
}

void TestMainWindowCommands::tiling()
{
    appSettings().m_html = false;
    m_main->newDocument();
    m_main->newDocument();
    const QList<QMdiSubWindow*> windows = m_main->mdiArea()->subWindowList();
    m_main->findChild<QAction*>("mnuArrangeWindowHori")->trigger();
    QCOMPARE(windows[0]->x(), windows[1]->x());
    // Horizontal tiling puts the windows one below the other. The one pixel of tolerance allows a
    // shared edge: with the first at 0 and 300 high, the second may start at 299.
    QVERIFY(windows[1]->y() >= windows[0]->y() + windows[0]->height() - 1);
    m_main->findChild<QAction*>("mnuArrangeWindowVerti")->trigger();
    QCOMPARE(windows[0]->y(), windows[1]->y());
    QVERIFY(windows[1]->x() >= windows[0]->x() + windows[0]->width() - 1);
}

void TestMainWindowCommands::windowMenuListsDocuments()
{
    appSettings().m_html = true;
    MailDocumentWindow* first = m_main->newDocument();
    m_main->newDocument();
    auto* menu = m_main->findChild<QMenu*>("mnuWindows");
    // Sent by hand so that the program can fill the menu without a popup, which would wait for
    // input. The entry is looked up only afterwards.
    emit menu->aboutToShow();
    auto* entry = m_main->findChild<QAction*>("mnuWindowEntry0");
    QVERIFY(entry);
    QVERIFY(entry->text().contains(first->caption()));
    entry->trigger();
    QCOMPARE(m_main->activeDocument(), first);
}

// The frame's document windows go after its own destructor has run, and each one that goes
// activates another. Nothing of the frame may answer then: the sanitizer pass of the GUI tests
// (scripts/test-gui-sanitized.sh) stops on any call into it.
void TestMainWindowCommands::closingWithDocumentsOpen()
{
    // A QPointer turns null when its object is destroyed, so the last check shows that the
    // documents were really deleted and not just closed or hidden.
    QPointer<MailDocumentWindow> first = m_main->newDocument();
    QPointer<MailDocumentWindow> second = m_main->newDocument();
    QPointer<MailDocumentWindow> third = m_main->newDocument();
    m_main->mdiArea()->setActiveSubWindow(m_main->mdiArea()->subWindowList().first());
    QCOMPARE(m_main->activeDocument(), first.data());
    m_fixture.stop();
    // The window is gone after stop(); the next init() sets the pointer again.
    m_main = nullptr;
    QVERIFY(first.isNull() && second.isNull() && third.isNull());
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is declared in
// this source file.
LW_GUI_TEST_MAIN(TestMainWindowCommands)
#include "test_MainWindowCommands.moc"
