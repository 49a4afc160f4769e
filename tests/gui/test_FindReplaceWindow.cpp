/*
 * Drives the find and replace window over a plain-text document by keys and clicks, and judges it
 * by the body's selection, the body text and the questions asked. Each test gets a main window
 * from a fixture and a scripted prompter that records the questions. A test sets the body and its
 * selection, opens the window with a shortcut sent to the main window, then works the window's own
 * controls. Closing only hides the window, so its visibility is what tells open from closed, and
 * the main window can go on searching without it.
 */
#include "document/FindReplaceWindow.h"

#include "common/WindowStacking.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWindow.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/AccessKeys.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

using namespace lw;

namespace {

// The selection of the body as (start, length).
QPair<int, int> selectionOf(const MailDocumentWindow* d)
{
    return {d->bodySelectionStart(), d->bodySelectionLength()};
}

} // namespace

class TestFindReplaceWindow : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare captions and messages with their English wording.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void opensFromTheCommands_data();
    void opensFromTheCommands();
    void modeLayoutAndAccessKeys();
    void findStepsThroughTheBody();
    void longBodyIsSearchedBothWays();
    void replaceFindsThenReplaces();
    void replaceAllDisablesUntilTyping();
    void findNextAfterClosing();
    void reopenedWindowKeepsItsSearch();

private:
    MailDocumentWindow* newDocument(const QString& body);
    // Looked up afresh at each use. It is null until the first Find or Replace command; after
    // Cancel it is found again, but hidden.
    FindReplaceWindow* findWindow() const { return m_main->findChild<FindReplaceWindow*>("frmFindReplace"); }
    template <typename T>
    T* control(const char* name) const
    {
        // Gives null both when the window does not exist yet and when it has no such child. click
        // and typeSearchText turn that into a failed check.
        FindReplaceWindow* window = findWindow();
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char* button) const;
    // Types a search text into the window as a user would, replacing what was there.
    void typeSearchText(const QString& text) const;
    void pressFindNext() const { press(Qt::Key_F3); }
    // A key pressed in the main window, as the user does with the document in front.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

    MainWindowFixture m_fixture;
    // Borrowed from the fixture and fetched again for each test, so it is valid only between init
    // and cleanup.
    MainWindow* m_main = nullptr;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestFindReplaceWindow::init()
{
    // The fixture has to run before its main window can be asked for. The window must be active
    // because shortcuts are delivered to the active window only.
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    m_prompter = std::make_unique<ScriptedPrompter>();
}

void TestFindReplaceWindow::cleanup()
{
    // Taken down in the reverse order of init: the prompter first, then the program.
    m_prompter.reset();
    m_fixture.stop();
}

MailDocumentWindow* TestFindReplaceWindow::newDocument(const QString& body)
{
    // Set before the document is created, so that the new document is a plain-text one.
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText(body);
    // The empty selection at 0 puts the starting point at the top, and a test that wants another
    // one sets it afterwards.
    d->setBodySelection(0, 0);
    // As if just saved: only what the window changes marks the document modified.
    d->document()->setModified(false);
    return d;
}

void TestFindReplaceWindow::click(const char* button) const
{
    auto* b = control<QPushButton>(button);
    QVERIFY2(b, button);
    // A mouse event sent to a hidden or disabled button would be lost silently. This check makes
    // it a failure that names the button.
    QVERIFY2(b->isVisible() && b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestFindReplaceWindow::typeSearchText(const QString& text) const
{
    auto* box = control<QLineEdit>("txtWordFind");
    QVERIFY(box);
    // The text goes in by key events because the window reacts to typing: a key in this box is
    // what enables the replace buttons again after Replace all.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

void TestFindReplaceWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    // The find window may be in front after a click in it, so the main window is brought back
    // first.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget if it lies in the main window. Otherwise, for example
    // when no document is left and nothing has the focus, the main window itself gets it.
    QTest::keyClick(focus && focus->window() == m_main ? focus : m_main, key, modifiers);
}

void TestFindReplaceWindow::opensFromTheCommands_data()
{
    // Each row is one way to open the window, with the mode it must open in. Only Ctrl+H leads to
    // replace mode.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("replaceMode");
    QTest::newRow("Ctrl+F") << "ctrl+f" << false;
    QTest::newRow("Ctrl+H") << "ctrl+h" << true;
    QTest::newRow("toolbar Find") << "toolbar" << false;
}

void TestFindReplaceWindow::opensFromTheCommands()
{
    QFETCH(QString, command);
    QFETCH(bool, replaceMode);

    MailDocumentWindow* d = newDocument("Dear client,\r\nour offer ends soon.");
    // Offsets count both characters of the line break: "Dear client," takes 0 to 11, the break 12
    // and 13, so "our" starts at 14.
    d->setBodySelection(14, 3);
    auto* findNext = m_main->findChild<QAction*>("mnuFindNext");
    // Find next has nothing to repeat until the window has been opened once. The same action is
    // checked again at the end.
    QVERIFY(!findNext->isEnabled());
    QVERIFY(!findWindow());

    if (command == "toolbar") {
        auto* bar = m_main->findChild<QToolBar*>("tbMenu");
        QTest::mouseClick(bar->widgetForAction(m_main->findChild<QAction*>("cmdFind")), Qt::LeftButton);
    } else {
        press(command == "ctrl+f" ? Qt::Key_F : Qt::Key_H, Qt::ControlModifier);
    }
    // The null test comes first, as the window may not exist yet while the macro polls.
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    FindReplaceWindow* window = findWindow();
    QCOMPARE(window->windowTitle(), QString("Find / Replace"));
    // The window stays above the program without being modal, so the user can go on editing the
    // body while it is open.
    QVERIFY(isWindowOnTop(window));
    QVERIFY(!window->isModal());
    QCOMPARE(window->document(), d);
    QCOMPARE(window->isReplaceMode(), replaceMode);
    QCOMPARE(control<QLineEdit>("txtWordReplace")->isVisible(), replaceMode);
    QCOMPARE(control<QPushButton>("cmdReplaceAll")->isVisible(), replaceMode);
    // The search text is the body's selection.
    QCOMPARE(control<QLineEdit>("txtWordFind")->text(), QString("our"));
    QVERIFY(findNext->isEnabled());
}

void TestFindReplaceWindow::modeLayoutAndAccessKeys()
{
    newDocument("abc");
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    QCOMPARE(control<QLabel>("lblFind")->text(), QString("Find : "));
    QCOMPARE(control<QLabel>("lblDirection")->text(), QString("Direction : "));
    QCOMPARE(control<QCheckBox>("chkCompareText")->isChecked(), false);
    auto* direction = control<QComboBox>("cmbDirection");
    QCOMPARE(direction->count(), 2);
    QCOMPARE(direction->itemText(0), QString("Down "));
    QCOMPARE(direction->itemText(1), QString("Up "));
    QCOMPARE(direction->currentIndex(), 0);

    // Button texts contain the marker of their access key, which is removed so that only the
    // visible words are compared.
    auto caption = [this](const char* name) {
        return text::withoutAccessKey(control<QAbstractButton>(name)->text());
    };
    QCOMPARE(caption("cmdFind"), QString("Find "));
    QCOMPARE(caption("cmdReplace"), QString("Replace"));
    QCOMPARE(caption("cmdCancel"), QString("Cancel"));
    QVERIFY(!control<QLabel>("lblReplace")->isVisible());
    QVERIFY(!control<QLineEdit>("txtWordReplace")->isVisible());
    QVERIFY(!control<QPushButton>("cmdReplaceAll")->isVisible());
    // Replace stays visible in find mode because it is the way into replace mode.
    QVERIFY(control<QPushButton>("cmdReplace")->isVisible());
    // A picture to look at. The result of saving is not checked, so it cannot fail the test.
    findWindow()->grab().save("/tmp/find-window-find-mode.png");

    // Replace in find mode only switches to replace mode.
    click("cmdReplace");
    QVERIFY(findWindow()->isReplaceMode());
    // The same button reads "Find " in find mode and "Next" here, before any search was made.
    QCOMPARE(caption("cmdFind"), QString("Next"));
    QCOMPARE(caption("cmdReplaceAll"), QString("Replace all"));
    QCOMPARE(control<QLabel>("lblReplace")->text(), QString("Replace by :"));
    QVERIFY(control<QLabel>("lblReplace")->isVisible());
    QVERIFY(control<QLineEdit>("txtWordReplace")->isVisible());
    QVERIFY(control<QPushButton>("cmdReplaceAll")->isVisible());
    findWindow()->grab().save("/tmp/find-window-replace-mode.png");

    // Every button can be reached from the keyboard, each by a key of its own.
    QString keys;
    // The keys already seen are collected, so a second button with the same key fails under its
    // own name.
    for (const char* name : {"cmdFind", "cmdReplace", "cmdReplaceAll", "cmdCancel", "chkCompareText"}) {
        const QChar key = text::accessKeyOf(control<QAbstractButton>(name)->text());
        QVERIFY2(!key.isNull(), name);
        QVERIFY2(!keys.contains(key), name);
        keys += key;
    }
    // Alt and the Cancel key close the window.
    findWindow()->activateWindow();
    // Access keys work in the active window only, so the key must wait for the activation.
    QTRY_COMPARE(QApplication::activeWindow(), findWindow());
    QTest::keyClick(findWindow(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!findWindow()->isVisible());
}

void TestFindReplaceWindow::findStepsThroughTheBody()
{
    MailDocumentWindow* d = newDocument("abc ABC abc");
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    typeSearchText("abc");

    // Down, case ignored.
    QList<QPair<int, int>> found;
    // The first press finds the match at 0, where the empty selection stands, and does not skip
    // it. The next ones give 4, the capitals, and 8.
    for (int i = 0; i < 3; ++i) {
        click("cmdFind");
        found << selectionOf(d);
    }
    QCOMPARE(found, (QList<QPair<int, int>>{{0, 3}, {4, 3}, {8, 3}}));
    QCOMPARE(text::withoutAccessKey(control<QPushButton>("cmdFind")->text()), QString("Next"));
    QCOMPARE(m_prompter->asked().size(), 0);
    // The fourth press finds nothing behind offset 8. The search does not wrap round to the top
    // but says so.
    click("cmdFind");
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].text, QString("No match found !!"));
    QCOMPARE(m_prompter->asked()[0].icon, Prompter::Icon::None);
    QCOMPARE(m_prompter->asked()[0].buttons, Prompter::Buttons::Ok);
    QVERIFY(m_prompter->asked()[0].title.isEmpty());

    // Up, case honoured: the capitals are passed over.
    auto* direction = control<QComboBox>("cmbDirection");
    direction->setFocus();
    // The Down key moves the list from entry 0, "Down ", to entry 1, "Up ".
    QTest::keyClick(direction, Qt::Key_Down);
    QCOMPARE(direction->currentIndex(), 1);
    auto* caseBox = control<QCheckBox>("chkCompareText");
    // The click is aimed at the left edge, where the box is drawn, since the middle of a wide
    // check box may lie outside its clickable part.
    QTest::mouseClick(caseBox, Qt::LeftButton, {}, QPoint(8, caseBox->height() / 2));
    QVERIFY(control<QCheckBox>("chkCompareText")->isChecked());
    found.clear();
    for (int i = 0; i < 2; ++i) {
        click("cmdFind");
        found << selectionOf(d);
    }
    // After the change of direction and case the search starts anew: the match at 8 is found
    // again, then the one at 0, with "ABC" at 4 left out.
    QCOMPARE(found, (QList<QPair<int, int>>{{8, 3}, {0, 3}}));
    click("cmdFind");
    QCOMPARE(m_prompter->asked().size(), 2);
    QCOMPARE(d->bodyText(), QString("abc ABC abc"));
    // Searching moves the selection only, so neither the text nor the modified flag may change.
    QVERIFY(!d->document()->isModified());
}

void TestFindReplaceWindow::longBodyIsSearchedBothWays()
{
    // The body has 39990 + 6 + 4 = 40000 characters, with the only match four characters before
    // its end.
    const QString body = QString(39990, 'x') + "needle" + QString(4, 'x');
    MailDocumentWindow* d = newDocument(body);
    d->setBodySelection(39990, 6);
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    QCOMPARE(control<QLineEdit>("txtWordFind")->text(), QString("needle"));
    // The selection has served to fill in the search text. It is cleared so that the result below
    // must come from the search.
    d->setBodySelection(0, 0);
    click("cmdFind");
    QCOMPARE(selectionOf(d), (QPair<int, int>{39990, 6}));

    auto* direction = control<QComboBox>("cmbDirection");
    direction->setFocus();
    QTest::keyClick(direction, Qt::Key_Down);
    // The selection stands at the top, yet the search upwards must find the match at 39990, so a
    // new search upwards begins at the end of the body.
    d->setBodySelection(0, 0);
    click("cmdFind");
    QCOMPARE(selectionOf(d), (QPair<int, int>{39990, 6}));
    QCOMPARE(m_prompter->asked().size(), 0);
}

void TestFindReplaceWindow::replaceFindsThenReplaces()
{
    MailDocumentWindow* d = newDocument("abcabc and abc");
    press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    typeSearchText("abc");
    QTest::keyClicks(control<QLineEdit>("txtWordReplace"), "x");

    QStringList steps;
    // Odd presses find and even ones replace. Press 2 turns "abcabc" into "xabc" and selects the x
    // at 0; press 3 then finds the next match at 1, directly behind it.
    for (int i = 0; i < 6; ++i) {
        click("cmdReplace");
        steps << d->bodyText() +
                     QStringLiteral(" [%1,%2]").arg(d->bodySelectionStart()).arg(d->bodySelectionLength());
    }
    // Each press finds a match, the next replaces it and selects the replacement; a shorter
    // replacement skips no match.
    QCOMPARE(steps, (QStringList{"abcabc and abc [0,3]", "xabc and abc [0,1]", "xabc and abc [1,3]",
                                 "xx and abc [1,1]", "xx and abc [7,3]", "xx and x [7,1]"}));
    QVERIFY(d->document()->isModified());
    // The document's own copy of the body must follow the replacements made in the window.
    QCOMPARE(d->document()->body(), QString("xx and x"));
    click("cmdReplace");
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].text, QString("No match found !!"));
}

void TestFindReplaceWindow::replaceAllDisablesUntilTyping()
{
    MailDocumentWindow* d = newDocument("a A bab");
    press(Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    typeSearchText("a");
    QTest::keyClicks(control<QLineEdit>("txtWordReplace"), "b");
    click("cmdReplaceAll");
    // Case is ignored and matches inside words count: "a" and "A" each become "b", and "bab"
    // becomes "bbb".
    QCOMPARE(d->bodyText(), QString("b b bbb"));
    QVERIFY(d->document()->isModified());
    // After Replace all both replace buttons are off, while searching stays possible.
    QVERIFY(!control<QPushButton>("cmdReplace")->isEnabled());
    QVERIFY(!control<QPushButton>("cmdReplaceAll")->isEnabled());
    QVERIFY(control<QPushButton>("cmdFind")->isEnabled());

    // A key typed into the search text gives them back.
    QTest::keyClick(control<QLineEdit>("txtWordFind"), Qt::Key_B);
    QVERIFY(control<QPushButton>("cmdReplace")->isEnabled());
    QVERIFY(control<QPushButton>("cmdReplaceAll")->isEnabled());

    // With an empty search text nothing changes.
    typeSearchText(QString());
    // click demands an enabled button, so Replace all can be pressed with an empty search text and
    // has to cope with it by leaving the body as it is.
    click("cmdReplaceAll");
    QCOMPARE(d->bodyText(), QString("b b bbb"));
}

void TestFindReplaceWindow::findNextAfterClosing()
{
    MailDocumentWindow* d = newDocument("abc def abc def");
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    typeSearchText("abc");
    click("cmdFind");
    click("cmdFind");
    QCOMPARE(selectionOf(d), (QPair<int, int>{8, 3}));
    click("cmdCancel");
    // The window is still found after Cancel and merely hidden, so it can be asked for its
    // visibility here.
    QTRY_VERIFY(!findWindow()->isVisible());
    QVERIFY(m_main->findChild<QAction*>("mnuFindNext")->isEnabled());

    // Find next starts afresh from the body's selection, from the top, without the window.
    d->setBodySelection(4, 3);
    pressFindNext();
    // The body's selection, "def" at 4, has taken the place of "abc" as the search text. The
    // search from the top finds that same occurrence first, and the second press goes on to 12.
    QCOMPARE(selectionOf(d), (QPair<int, int>{4, 3}));
    pressFindNext();
    QCOMPARE(selectionOf(d), (QPair<int, int>{12, 3}));
    QVERIFY(!findWindow()->isVisible());
    pressFindNext();
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].text, QString("No match found !!"));

    // A document closed since is left alone.
    d->document()->setModified(false);
    m_main->findChild<QAction*>("mnuClose")->trigger();
    // Wait until the document is really gone, or the key below would still find it.
    QTRY_VERIFY(m_main->documents().isEmpty());
    pressFindNext();
    // With no document left the key does nothing. The count stays at 1, so not even the message
    // for a failed search appears.
    QCOMPARE(m_prompter->asked().size(), 1);
}

void TestFindReplaceWindow::reopenedWindowKeepsItsSearch()
{
    MailDocumentWindow* d = newDocument("one two one two");
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow() && findWindow()->isVisible());
    typeSearchText("two");
    click("cmdFind");
    QCOMPARE(selectionOf(d), (QPair<int, int>{4, 3}));

    // Replace on the open window: same search, same place, now in replace mode.
    d->setBodySelection(0, 0);
    press(Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H switches the window that is already open, so findWindow cannot be null here.
    QTRY_VERIFY(findWindow()->isReplaceMode());
    QCOMPARE(control<QLineEdit>("txtWordFind")->text(), QString("two"));
    QVERIFY(control<QLineEdit>("txtWordReplace")->isVisible());
    click("cmdFind");
    // The match is at 12 and not at 4, although the selection was moved to 0: an open window goes
    // on from its own last match, even through the change of mode.
    QCOMPARE(selectionOf(d), (QPair<int, int>{12, 3}));

    // Closed and opened again, it starts from the body's selection.
    click("cmdCancel");
    d->setBodySelection(0, 3);
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findWindow()->isVisible());
    // Opening after a close drops "two" and takes the selected "one". The mode goes back to find
    // as well, because Ctrl+F was pressed.
    QCOMPARE(control<QLineEdit>("txtWordFind")->text(), QString("one"));
    QVERIFY(!findWindow()->isReplaceMode());
    click("cmdFind");
    // The new search begins at the top, so it finds the selected word itself at 0 rather than the
    // next one at 8.
    QCOMPARE(selectionOf(d), (QPair<int, int>{0, 3}));
}

// The test class is declared in a .cpp file, so the generated moc code has to be included after
// it.
LW_GUI_TEST_MAIN(TestFindReplaceWindow)
#include "test_FindReplaceWindow.moc"
