/*
 * Drives the link style editor from the main window with simulated keys and clicks, then checks
 * what it wrote to the preview file, to the document's text and to the document's stored link
 * style. Each test gets a fresh main window from the fixture, opens a document, then opens the
 * editor through its menu action, in that order, because the editor works for the active document.
 * Edits stay in the editor and its preview until Apply carries them into the document. Scripted
 * prompters and colour pickers answer the modal windows, so they have to exist before the click
 * that opens one.
 */
#include "htmltools/LinkStyleEditor.h"

#include "common/WindowStacking.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWindow.h"
#include "document/MailTemplate.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include "ColorPickerUser.h"
#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace lw;

namespace {

// Searches all descendants for one that matches both the object name and the type W, and returns
// null if either differs. The warning names the control, as callers use the pointer without a
// check of their own.
template <typename W>
W* control(QWidget* window, const char* name)
{
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no control %s", name);
    return w;
}

// Chooses an entry of a list as the user does, with the keyboard.
void choose(QComboBox* combo, int index)
{
    // Keys go to the focused list and move one entry at a time, so the entries in between are
    // selected on the way: from 0 to 2 takes two Down keys and passes 1. The index must exist in
    // the list, because the loops end only when it is reached.
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

} // namespace

class TestLinkStyleEditor : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare captions such as "Mouse Over" word for word, so the language has to be
    // fixed before any window is built.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init()
    {
        QVERIFY(m_fixture.start());
        m_main = m_fixture.main();
    }
    void cleanup()
    {
        // Some tests end with the editor still open, and current() would hand that same editor,
        // with its old choices, to the next test. It is deleted while the main window still
        // exists.
        if (LinkStyleEditor* editor = LinkStyleEditor::current())
            delete editor;
        m_fixture.stop();
    }

    // Follows one set of choices the whole way: controls, preview file, document text, stored
    // style, and back into the controls when the editor is opened again.
    void applyWritesTheBlockAndTheChoices()
    {
        MailDocumentWindow* d = newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        QVERIFY(isWindowOnTop(editor));
        QCOMPARE(editor->windowTitle(), "Links Editor");

        auto* state = control<QComboBox>(editor, "cmbLinkStatus");
        auto* decoration = control<QComboBox>(editor, "cmbDeco");
        auto* transform = control<QComboBox>(editor, "cmbTransform");
        auto* color = control<QLineEdit>(editor, "txtColour");
        QCOMPARE(state->count(), 3);
        QCOMPARE(state->itemText(2), "Mouse Over");
        QCOMPARE(transform->itemText(1), "Capitalize");
        QCOMPARE(transform->itemText(2), "Uppercase");
        // The defaults of a document that has none yet.
        QCOMPARE(decoration->currentText(), "Underline");
        QCOMPARE(transform->currentText(), "None");
        QCOMPARE(color->text(), "blue");
        // The web view loads asynchronously, so its address is polled instead of being compared
        // once.
        QTRY_COMPARE(editor->findChild<QWebEngineView*>("wbViewLink")->url(),
                     QUrl::fromLocalFile(editor->previewPath()));

        // The first state without underline; the mouse-over state overlined, in capitals and
        // lime, typed with a ";" that the box refuses.
        choose(decoration, 0);
        choose(state, 2);
        // Nobody has typed "red": switching the state loads that state's own colour, here the
        // default for mouse-over.
        QCOMPARE(color->text(), "red");
        choose(decoration, 2);
        choose(transform, 2);
        color->selectAll();
        // A ";" separates the colours of the three states in the stored style, as in
        // "blue;#d02090;lime", so one inside a colour would shift the values that follow it.
        QTest::keyClicks(color, "li;me");
        QCOMPARE(color->text(), "lime");
        auto* view = editor->findChild<QWebEngineView*>("wbViewLink");
        // The spy is in place before the state changes back, so a load that finishes while the
        // file is being read still counts.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        // Going back to the first state must bring back its own None and blue, which shows that
        // the mouse-over edits were kept apart from it.
        choose(state, 0);
        QCOMPARE(decoration->currentText(), "None");
        QCOMPARE(color->text(), "blue");
        QFile previewFile(editor->previewPath());
        QVERIFY(previewFile.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(previewFile.readAll());
        // The preview carries the rules of all states, not just of the one selected, so the
        // mouse-over rule is there while the first state is showing.
        QVERIFY(page.contains("a:hover{text-decoration:overline;text-transform:uppercase;color:lime}"));
        QVERIFY(page.contains("a:link{text-decoration:none;text-transform:none;color:blue}"));

        QTRY_VERIFY(!loaded.isEmpty());
        QTest::qWait(300); // the page is painted a moment after it has loaded
        editor->grab().save("/tmp/link_style_editor.png");

        // The path is copied now because the editor that supplies it is gone after Apply.
        const QString preview = editor->previewPath();
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QTRY_VERIFY(!LinkStyleEditor::current());
        QVERIFY(!QFile::exists(preview));

        // Three states yield four rules: a:active repeats the values of a:link, here none and
        // blue. The visited state was never touched and keeps its defaults, underline and #d02090.
        // Lines are joined with CR LF, as in the rest of the body.
        const QString block = QStringList{
            "  <style info=\"ForLink\">",
            "        a:link{text-decoration:none;text-transform:none;color:blue}",
            "        a:visited{text-decoration:underline;text-transform:none;color:#d02090}",
            "        a:active{text-decoration:none;text-transform:none;color:blue}",
            "        a:hover{text-decoration:overline;text-transform:uppercase;color:lime}",
            "  </style>"}.join("\r\n");
        // Matching from the very start of the body pins the place as well as the text: directly
        // after the head tag, between the two marker comments.
        QVERIFY2(d->bodyText().startsWith("<html>\r\n<!--Start Of Header-->\r\n <head>\r\n  <!--Style of link-->\r\n" +
                                          block + "\r\n  <!--End style of link-->\r\n"),
                 qPrintable(d->bodyText()));
        QCOMPARE(d->document()->body(), d->bodyText());
        // Each string holds one property for the three states in list order. Decoration "0;1;2"
        // reads None, Underline, Overline; transform "0;0;2" puts Uppercase on the mouse-over
        // state only.
        QCOMPARE(d->document()->linkStyle(),
                 (MailDocument::LinkStyle{"0;1;2", "0;0;2", "blue;#d02090;lime"}));

        // Opened again, it shows what was applied; Close changes nothing.
        editor = openEditor();
        QVERIFY(editor);
        choose(control<QComboBox>(editor, "cmbLinkStatus"), 2);
        QCOMPARE(control<QComboBox>(editor, "cmbDeco")->currentText(), "Overline");
        QCOMPARE(control<QLineEdit>(editor, "txtColour")->text(), "lime");
        // A fresh choice is left pending here, so that Close has something to discard.
        choose(control<QComboBox>(editor, "cmbDeco"), 3);
        const QString applied = d->bodyText();
        QTest::mouseClick(control<QPushButton>(editor, "cmdClose"), Qt::LeftButton);
        QTRY_VERIFY(!LinkStyleEditor::current());
        QCOMPARE(d->bodyText(), applied);
        // The body above was read after the pending choice, so it is this comparison that shows
        // entry 3 did not reach the document.
        QCOMPARE(d->document()->linkStyle().decoration, "0;1;2");
    }

    // A colour is corrected where the caret is, key after key, as in any text box.
    void typingInsideTheColour()
    {
        newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        auto* color = control<QLineEdit>(editor, "txtColour");
        color->setFocus();
        color->selectAll();
        QTest::keyClicks(color, "#d02090");
        // Position 3 lies just after "#d0". Had the box been refilled by setText after the first
        // "f", the caret would have jumped to the end and the second "f" would have landed there,
        // giving "#d0f2090f".
        color->setCursorPosition(3);
        QTest::keyClicks(color, "ff");
        QCOMPARE(color->text(), "#d0ff2090");
        QCOMPARE(color->cursorPosition(), 5);
        QTest::keyClick(color, Qt::Key_Backspace);
        QCOMPARE(color->text(), "#d0f2090");
        QCOMPARE(color->cursorPosition(), 4);
        // The state follows every key and takes the text as it stands, even this one with seven
        // digits. Index 0 is the state selected when the editor opens.
        QCOMPARE(editor->states().color[0], "#d0f2090");
    }

    // Apply must find the block of an earlier Apply and replace it, otherwise the body would
    // collect one style block per use.
    void secondApplyReplacesTheBlock()
    {
        MailDocumentWindow* d = newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QTRY_VERIFY(!LinkStyleEditor::current());
        editor = openEditor();
        QVERIFY(editor);
        choose(control<QComboBox>(editor, "cmbTransform"), 3);
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QTRY_VERIFY(!LinkStyleEditor::current());
        const QString body = d->bodyText();
        // The closing tag does not match, since a slash follows its bracket, so the count is the
        // number of blocks.
        QCOMPARE(body.count("<style"), 1);
        QCOMPARE(body.count("<!--Style of link-->"), 1);
        // At least four spaces are expected before the tag here, while after a first Apply there
        // are exactly two.
        QVERIFY(body.contains("    <style info=\"ForLink\">\r\n"
                              "        a:link{text-decoration:underline;text-transform:lowercase;color:blue}"));
    }

    // Opened again from another document, the one editor keeps what was edited and works for
    // that document from then on.
    void reopenedForAnotherDocument()
    {
        MailDocumentWindow* first = newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        choose(control<QComboBox>(editor, "cmbDeco"), 2);
        MailDocumentWindow* second = newDocument();
        // A different background colour makes the second document's preview recognisable; with two
        // equal templates the check below could not tell which one was used.
        second->setBodyText(QString(newHtmlDocumentTemplate()).replace("#ffffff", "#ffff00"));
        QCOMPARE(openEditor(), editor);
        QCOMPARE(control<QComboBox>(editor, "cmbDeco")->currentText(), "Overline");
        // Making a choice after the reopening causes the preview to be written from the second
        // document's body.
        choose(control<QComboBox>(editor, "cmbTransform"), 1);
        QFile previewFile(editor->previewPath());
        QVERIFY(previewFile.open(QIODevice::ReadOnly));
        QVERIFY(previewFile.readAll().contains("<body bgcolor=\"#ffff00\""));
        const QString firstBody = first->bodyText();
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QTRY_VERIFY(!LinkStyleEditor::current());
        QCOMPARE(first->bodyText(), firstBody);
        QCOMPARE(first->document()->linkStyle(), MailDocument::LinkStyle{});
        // Overline was chosen while the first document was active and Capitalize after the switch;
        // both arrive together in the second.
        QVERIFY(second->bodyText().contains("a:link{text-decoration:overline;text-transform:capitalize;color:blue}"));
        QCOMPARE(second->document()->linkStyle().transform, "1;0;0");
    }

    // The editor outlives the document it was opened for: Apply then says so and writes
    // nothing, not even into the document that is active now.
    void applyAfterTheDocumentClosed()
    {
        MailDocumentWindow* first = newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        choose(control<QComboBox>(editor, "cmbDeco"), 3);
        // QPointer turns null by itself when the window is destroyed, which may happen some time
        // after close() has returned, hence the wait below.
        const QPointer<MailDocumentWindow> closing(first);
        QVERIFY(m_main->mdiArea()->activeSubWindow()->close());
        QTRY_VERIFY(!closing);
        // Opened only after the first window is really gone, so this is the active document when
        // Apply is clicked.
        MailDocumentWindow* other = newDocument();
        const QString body = other->bodyText();

        ScriptedPrompter prompter;
        // The answer is queued beforehand because the message appears, and has to be answered,
        // during the click.
        prompter.answer(Prompter::Answer::Ok);
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.asked()[0].text,
                 "The document these link styles were set up for has been closed.\r\nNothing has been changed.");
        QCOMPARE(other->bodyText(), body);
        QCOMPARE(other->document()->linkStyle(), MailDocument::LinkStyle{});
        // The refused Apply leaves the editor open with its choices intact, so the user's work is
        // not lost.
        QCOMPARE(LinkStyleEditor::current(), editor);
        QCOMPARE(editor->states().decoration[0], "3");
    }

    // The editor was opened on an HTML document, and the format changes behind its back; Apply has
    // to check the format at the moment of the click.
    void applyOnADocumentTurnedPlainText()
    {
        MailDocumentWindow* d = newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        d->document()->setHtml(false);
        // Read after the switch to plain text, so the comparison covers only what Apply does.
        const QString body = d->bodyText();
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        QTest::mouseClick(control<QPushButton>(editor, "cmdApply"), Qt::LeftButton);
        QCOMPARE(prompter.asked().size(), 1);
        QVERIFY(prompter.asked()[0].text.startsWith("The document is plain text now"));
        QCOMPARE(d->bodyText(), body);
        QCOMPARE(d->document()->linkStyle(), MailDocument::LinkStyle{});
    }

    // Choosing a colour takes the editor off the top level while the modal picker shows.
    void editorStaysOnTopAroundThePicker()
    {
        newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        // Starts as true so that the test fails if the callback never runs.
        bool onTopUnderThePicker = true;
        const auto pickFuchsia = ScriptedColorPicker::clickColor(2);
        // The callback runs while the picker is open, inside the button click below, which is the
        // only time the lowered state can be seen.
        ScriptedColorPicker user([&](ColorPickerWindow* picker) {
            onTopUnderThePicker = isWindowOnTop(editor);
            pickFuchsia(picker);
        });
        QTest::mouseClick(control<QPushButton>(editor, "cmdChooseColor"), Qt::LeftButton);
        QVERIFY(user.acted());
        QVERIFY(!onTopUnderThePicker);
        // Polled, since the editor may regain its place on top only after the click has returned.
        QTRY_VERIFY(isWindowOnTop(editor));
        QVERIFY(editor->isVisible());
        QCOMPARE(control<QLineEdit>(editor, "txtColour")->text(), "fuchsia");

        // A cancelled picker leaves the colour as it was.
        ScriptedColorPicker canceller(ScriptedColorPicker::cancel());
        QTest::mouseClick(control<QPushButton>(editor, "cmdChooseColor"), Qt::LeftButton);
        QVERIFY(canceller.acted());
        QTRY_VERIFY(isWindowOnTop(editor));
        QCOMPARE(control<QLineEdit>(editor, "txtColour")->text(), "fuchsia");
    }

    // The link-style editor keeps the picker after a pick: the next showing, from any window,
    // comes back wide when the user left it wide. A cancel, or a pick for another window,
    // closes it, and it opens narrow again.
    void pickerKeepsItsModeAfterALinkColour()
    {
        newDocument();
        LinkStyleEditor* editor = openEditor();
        QVERIFY(editor);
        // Opens the picker from the editor, notes whether it came up wide, then performs the given
        // act. The width is read first because the act itself may widen the picker.
        const auto clickAndLook = [&](const ScriptedColorPicker::Act& act) {
            bool wide = false;
            ScriptedColorPicker user([&](ColorPickerWindow* picker) {
                wide = picker->isWide();
                act(picker);
            });
            QTest::mouseClick(control<QPushButton>(editor, "cmdChooseColor"), Qt::LeftButton);
            // QVERIFY expands to a bare return, which does not compile in a lambda that returns
            // bool, so it sits in a void lambda of its own. A failure is recorded, but the outer
            // lambda carries on.
            [&] { QVERIFY(user.acted()); }();
            return wide;
        };
        QVERIFY(
            !clickAndLook(ScriptedColorPicker::clickColor(200))); // widened for a colour of the second grid
        QCOMPARE(control<QLineEdit>(editor, "txtColour")->text(), namedColor(200)->code);
        // Wide, because the previous pick widened it; this pick keeps it so, and the cancel on the
        // next line still finds it wide but closes it. The line after that therefore starts narrow
        // and widens it again for colour 200.
        QVERIFY(clickAndLook(ScriptedColorPicker::clickColor(3)));
        QVERIFY(clickAndLook(ScriptedColorPicker::cancel()));
        QVERIFY(!clickAndLook(ScriptedColorPicker::clickColor(200)));

        bool wideForAnotherWindow = false;
        // A pick for another window first finds the picker still wide, then closes it, so the last
        // showing from the editor is narrow.
        QVERIFY(pickerplay::pickAs("HexaColor", [&](ColorPickerWindow* picker) {
            wideForAnotherWindow = picker->isWide();
            pickerplay::clickCell(pickerplay::gridView(picker, 1), 4);
        }));
        QVERIFY(wideForAnotherWindow);
        QVERIFY(!clickAndLook(ScriptedColorPicker::cancel()));
    }

private:
    MailDocumentWindow* newDocument()
    {
        // The format is taken from the settings when the document is created, so the flag has to
        // be set first.
        appSettings().m_html = true;
        MailDocumentWindow* d = m_main->newDocument();
        // The void lambda lets QTRY_VERIFY be used in a function that returns a pointer. On a
        // timeout the failure is recorded and d is returned all the same.
        [&] { QTRY_VERIFY(d->isVisible()); }();
        return d;
    }

    // Goes through the menu action as the user would. It returns null if the action is missing, no
    // editor appears or its window is not exposed in time, so callers check the result. With an
    // editor already open, the action keeps that one and points it at the active document.
    LinkStyleEditor* openEditor()
    {
        QAction* action = m_main->findChild<QAction*>("mnuEditLinkStyle");
        if (!action)
            return nullptr;
        action->trigger();
        LinkStyleEditor* editor = LinkStyleEditor::current();
        if (editor && !QTest::qWaitForWindowExposed(editor))
            return nullptr;
        return editor;
    }

    // The fixture supplies the main window; m_main is only a shortcut to it, set again by init()
    // for each test.
    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp and
// not in a header.
LW_GUI_TEST_MAIN(TestLinkStyleEditor)
#include "test_LinkStyleEditor.moc"
