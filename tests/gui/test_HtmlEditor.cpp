/*
 * Works the HTML editor of a document window as a user would, with toolbar clicks, menu commands,
 * shortcuts and lists, and checks the exact markup in the body. init() starts the program for each
 * test; newHtmlDocument() then opens a document holding kBody and points m_doc and m_body at it,
 * which button(), clickButton() and workingCopy() need. After a command many tests compare the
 * body with the working copy on disk, which holds the same text plus a final line break. Dialogs
 * are answered by a scripted prompter, a scripted colour picker or a timer, set up before the
 * command that opens them.
 */
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "shell/MainWindow.h"

#include "common/ProgramFolder.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "ColorPickerUser.h"
#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

using namespace lw;

namespace {

// "word" occurs once, so replacing it in a copy gives the expected body of many tests. It starts
// at 41: 8 characters for the first line, 27 for the second and 6 for "Hello ". QPlainTextEdit
// counts a line break as one, so its own position for the same place is 39.
const QString kBody = "<html>\r\n <body bgcolor=\"#ffffff\">\r\nHello word\r\n</body>\r\n</html>";
// Where "word" starts in kBody, line breaks counted as two characters.
const int kWordAt = int(kBody.indexOf("word"));

// The page the preview shows, as its HTML view sees it; empty when the page does not answer in
// time (the answer may still come later, so it goes to storage that outlives the call).
QString previewHtml(QWebEngineView* view)
{
    auto answer = std::make_shared<std::optional<QString>>();
    view->page()->runJavaScript(QStringLiteral("document.documentElement.outerHTML"),
                                [answer](const QVariant& result) { *answer = result.toString(); });
    // runJavaScript() returns at once; the answer arrives through the event loop, which qWaitFor()
    // keeps running for up to 5 seconds.
    return QTest::qWaitFor([&] { return answer->has_value(); }, 5000) ? **answer : QString();
}

// True when the picture has something drawn in it, not just an empty box.
bool hasPicture(const QIcon& icon)
{
    // A fixed format with an alpha channel makes the transparent pixels countable whatever the
    // icon's own format; an icon without a picture gives a null image.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128)
                ++opaque;
        }
    }
    // In a 16 by 16 image 12 of 256 pixels are enough, so a thin drawing passes and a blank or
    // nearly transparent one does not.
    return opaque >= 12;
}

} // namespace

// The plain pointers own nothing: m_main is set by init(), while m_doc and m_body stay null until
// newHtmlDocument() and then follow the latest document it opened.
class TestHtmlEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void toolbarWrapsTheSelection_data();
    void toolbarWrapsTheSelection();
    void toolbarTogglesAtTheCaret();
    void selectionAcrossLines();
    void previewShowsTheTags();
    void layoutMenuAndShortcuts();
    void links();
    void pictures();
    void formatLists();
    void enterAndTabKeys();
    void listStyleChoice();
    void colourPickerCancelledChangesNothing_data();
    void colourPickerCancelledChangesNothing();
    void colourPickedInThePickerGoesIntoTheBody();
    void defaultSignatureButton();
    void everyButtonHasAPicture();

private:
    void newHtmlDocument();
    QAction* button(const char* key) const;
    void clickButton(const char* key);
    QString workingCopy() const;

    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
    MailDocumentWindow* m_doc = nullptr;
    QPlainTextEdit* m_body = nullptr;
};

void TestHtmlEditor::init()
{
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
}

void TestHtmlEditor::cleanup()
{
    m_fixture.stop();
    m_doc = nullptr;
    m_body = nullptr;
}

void TestHtmlEditor::newHtmlDocument()
{
    // Decides the kind of document that newDocument() makes, so it has to come first.
    appSettings().m_html = true;
    m_doc = m_main->newDocument();
    m_body = m_doc->findChild<QPlainTextEdit*>("txtMailBody");
    m_doc->setBodyText(kBody);
    // Keyboard shortcuts reach the menus of the active window only.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    m_body->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_body);
}

QAction* TestHtmlEditor::button(const char* key) const
{
    return m_doc->findChild<QToolBar*>("tbHTML")->findChild<QAction*>(key);
}

void TestHtmlEditor::clickButton(const char* key)
{
    auto* toolbar = m_doc->findChild<QToolBar*>("tbHTML");
    QWidget* widget = toolbar->widgetForAction(button(key));
    QVERIFY2(widget, key);
    // The list button opens its menu from its arrow; its face runs the command.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// Reads the file from disk afresh at each call, so a comparison right after a command shows that
// the command itself brought the file up to date.
QString TestHtmlEditor::workingCopy() const
{
    return QString::fromUtf8(TestEnvironment::readFile(m_doc->workingCopyPath()));
}

void TestHtmlEditor::toolbarWrapsTheSelection_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("bold") << "cmdBold" << "<b>word</b>";
    QTest::newRow("italic") << "cmdItalic" << "<i>word</i>";
    QTest::newRow("underline") << "cmdUnderlign" << "<u>word</u>";
    QTest::newRow("left") << "cmdLeft" << "<div align=\"left\">word</div>";
    QTest::newRow("center") << "cmdCenter" << "<div align=\"center\">word</div>";
    QTest::newRow("right") << "cmdRight" << "<div align=\"right\">word</div>";
    QTest::newRow("list item") << "cmdList" << "<li type=\"disc\">word</li>";
    QTest::newRow("indent") << "cmdSpace" << "<ul>word</ul>";
}

void TestHtmlEditor::toolbarWrapsTheSelection()
{
    QFETCH(QString, key);
    QFETCH(QString, wrapped);
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    clickButton(key.toLatin1().constData());
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", wrapped));
    // The same word stays selected inside the new tags, ready for the next command.
    QCOMPARE(m_body->textCursor().selectedText(), QString("word"));
    // The start moves on by the length of the opening tag: 41 + 3 = 44 for bold, 41 + 18 = 59 for
    // left.
    QCOMPARE(m_doc->bodySelectionStart(), kWordAt + int(wrapped.indexOf("word")));
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");
    QVERIFY(m_doc->document()->isModified());
    QCOMPARE(m_doc->document()->body(), m_doc->bodyText());

    // Undo takes the command back in one step.
    m_body->undo();
    QCOMPARE(m_doc->bodyText(), kBody);
}

void TestHtmlEditor::toolbarTogglesAtTheCaret()
{
    newHtmlDocument();
    // With nothing selected, a button inserts its opening tag on the first click and its closing
    // tag on the second.
    m_doc->setBodySelection(kWordAt, 0);
    clickButton("cmdBold");
    clickButton("cmdItalic");
    QTest::keyClicks(m_body, "big");
    clickButton("cmdBold");
    clickButton("cmdItalic");
    // The closing tags come in the order of the clicks, bold first, not in the order that would
    // nest them.
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "<b><i>big</b></i>word"));
    QCOMPARE(m_doc->bodySelectionLength(), 0);
    // The inserted text has 17 characters, so the caret stands at 41 + 17 = 58, right before
    // "word".
    QCOMPARE(m_doc->bodySelectionStart(), kWordAt + int(QString("<b><i>big</b></i>").size()));
}

void TestHtmlEditor::selectionAcrossLines()
{
    newHtmlDocument();
    // "word", the line break and "</body>": thirteen characters of the body.
    m_doc->setBodySelection(kWordAt, 13);
    // The thirteen are 4 + 2 + 7, but the editor holds the line break as one paragraph separator,
    // so its own selection has 12 characters.
    QCOMPARE(m_body->textCursor().selectedText(), QString("word") + QChar::ParagraphSeparator + "</body>");
    clickButton("cmdUnderlign");
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word\r\n</body>", "<u>word\r\n</body></u>"));
    // The start moves by the 3 characters of the opening tag, and the length still counts the line
    // break as two.
    QCOMPARE(m_doc->bodySelectionStart(), kWordAt + 3);
    QCOMPARE(m_doc->bodySelectionLength(), 13);
}

void TestHtmlEditor::previewShowsTheTags()
{
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    clickButton("cmdBold");
    // The page loads in its own time, so the question is put again until the tag is there. One
    // call may take up to 5 of the 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(previewHtml(m_doc->preview()).contains("<b>word</b>"), 10000);
    clickButton("cmdCenter");
    // The selection is still on the bare word, so the second tag goes inside the first one,
    // directly around it.
    QTRY_VERIFY_WITH_TIMEOUT(previewHtml(m_doc->preview()).contains("<div align=\"center\">word</div>"),
                             10000);
}

void TestHtmlEditor::layoutMenuAndShortcuts()
{
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    // From the menu bar...
    m_main->findChild<QAction*>("mnuBold")->trigger();
    // ... and from the keyboard, while typing in the body.
    QTest::keyClick(m_body, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(m_body, Qt::Key_U, Qt::ControlModifier);
    // Each command wraps the selected word itself, so the tags nest in the order given: bold
    // outermost, underline innermost.
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "<b><i><u>word</u></i></b>"));
    QCOMPARE(m_body->textCursor().selectedText(), QString("word"));
    QTRY_COMPARE(workingCopy(), m_doc->bodyText() + "\r\n");

    // Without a selection the same shortcut opens and then closes its tag.
    m_doc->setBodySelection(0, 0);
    QTest::keyClick(m_body, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(m_body, Qt::Key_B, Qt::ControlModifier);
    // The caret is at 0, so the pair lands before the rest of the body; the second key closes the
    // tag as a second click on the toolbar does.
    QVERIFY(m_doc->bodyText().startsWith("<b></b><html>"));
}

void TestHtmlEditor::links()
{
    newHtmlDocument();
    // Keeps a record of the questions in this test, so the checks look at the last one. An answer
    // is queued before its command, because the question is put while the command runs.
    ScriptedPrompter prompter;

    // Web link at the caret, from the keyboard: the placeholder is put in and left selected.
    m_doc->setBodySelection(kWordAt, 0);
    prompter.answerText("http://example.org");
    QTest::keyClick(m_body, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked().last().kind, ScriptedPrompter::Asked::Kind::Input);
    QCOMPARE(prompter.asked().last().text, QString("Please enter the link's URL"));
    QCOMPARE(prompter.asked().last().title, QString("Link"));
    QCOMPARE(prompter.asked().last().proposed, QString("http://"));
    QCOMPARE(m_doc->bodyText(),
             QString(kBody).replace("word",
                                    "<a href=\"http://example.org\"> INSERT TEXT OF LINK HERE </a>word"));
    // The blanks at both ends belong to the placeholder and are selected with it, so the next
    // typing replaces it whole.
    QCOMPARE(m_body->textCursor().selectedText(), QString(" INSERT TEXT OF LINK HERE "));

    // Mail link around the selection, from the menu.
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    prompter.answerText("sales@example.org");
    m_main->findChild<QAction*>("mnuInsertMailLink")->trigger();
    QCOMPARE(prompter.asked().last().proposed, QString("word"));
    QCOMPARE(prompter.asked().last().title, QString("Email Link"));
    QCOMPARE(m_doc->bodyText(),
             QString(kBody).replace("word", "<a href=\"mailto:sales@example.org\">word</a>"));
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");

    // The toolbar's link button proposes the selection as the address; cancelling changes nothing.
    const QString before = m_doc->bodyText();
    prompter.answerText(QString());
    clickButton("cmdLinkUrl");
    // "word" is still selected inside the mail link, so it is added to the prefix that was
    // proposed alone when nothing was selected.
    QCOMPARE(prompter.asked().last().proposed, QString("http://word"));
    QCOMPARE(m_doc->bodyText(), before);

    // A quote typed in the address stays inside the attribute.
    prompter.answerText("http://e.org/\"><script>");
    clickButton("cmdLinkUrl");
    // The typed quote is encoded, since it would otherwise end the attribute; the angle brackets
    // stay as typed. The new link lies inside the mail link because the word was still selected.
    QVERIFY(m_doc->bodyText().contains(
        "<a href=\"mailto:sales@example.org\"><a href=\"http://e.org/&quot;><script>\">word</a></a>"));
}

void TestHtmlEditor::pictures()
{
    // Otherwise a modal warning would come up first, and at this point no timer is there to close
    // it.
    appSettings().m_askForPicture = false;
    newHtmlDocument();
    ScriptedPrompter prompter;
    m_doc->setBodySelection(kWordAt, 4);
    prompter.answerText("/srv/pictures/logo.gif");
    m_main->findChild<QAction*>("mnuInsertPicture")->trigger();
    const ScriptedPrompter::Asked& dialog = prompter.asked().last();
    QCOMPARE(dialog.kind, ScriptedPrompter::Asked::Kind::OpenFile);
    QCOMPARE(dialog.folder, tempHtmFolder() + "/");
    QVERIFY(dialog.proposed.startsWith("Picture file (*.jpg *.gif *.bmp *.ico);;All files"));
    // The picture goes in after the selection and does not wrap or replace it.
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "word<img src=\"/srv/pictures/logo.gif\">"));
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");

    const QString before = m_doc->bodyText();
    prompter.answerText(QString());
    clickButton("cmdImg");
    QCOMPARE(m_doc->bodyText(), before);

    // With the path warning asked for, the warning comes first; once it is closed the picture
    // is chosen as before.
    appSettings().m_askForPicture = true;
    // The warning blocks clickButton() until it is closed, so this timer has to be running before
    // the click; it fires from the warning's own event loop.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(200);
    m_doc->setBodySelection(0, 0);
    prompter.answerText("/srv/pictures/top.png");
    clickButton("cmdImg");
    QVERIFY(m_doc->bodyText().startsWith("<img src=\"/srv/pictures/top.png\"><html>"));
    // The queued answer was used up, so the file dialog did come up after the warning.
    QCOMPARE(prompter.unanswered(), 0);
}

void TestHtmlEditor::formatLists()
{
    newHtmlDocument();
    auto* font = m_doc->findChild<QComboBox*>("cmbFont");
    auto* size = m_doc->findChild<QComboBox*>("cmbSize");
    auto* heading = m_doc->findChild<QComboBox*>("cmbTitle");
    // Filling the lists inserted nothing.
    QCOMPARE(m_doc->bodyText(), kBody);
    QCOMPARE(font->currentText(), QString("Times New Roman"));
    QCOMPARE(size->currentText(), QString("9"));
    QCOMPARE(heading->currentText(), QString("Normal"));

    m_doc->setBodySelection(kWordAt, 0);
    // keyClick() sends the key to the widget it is given, so the lists react even when the body
    // has the keyboard focus.
    QTest::keyClick(heading, Qt::Key_Down); // Title1
    QTest::keyClick(font, Qt::Key_Down);    // Verdana
    QTest::keyClick(size, Qt::Key_Down);    // 10
    QTest::keyClick(font, Qt::Key_Up);      // Times New Roman
    QTest::keyClick(size, Qt::Key_End);     // 14
    QTest::keyClick(heading, Qt::Key_Up);   // Normal
    // The first font and the first size only open a tag; each later choice closes a font tag and
    // opens a new one. Going back to Normal closes the heading. The size entries map to numbers of
    // their own, 10 to 4 and 14 to 7.
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "<h1><font face=\"Verdana\"><font size=\"4\">"
                                                                "</font><font face=\"Times New Roman\">"
                                                                "</font><font size=\"7\"></h1>word"));
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");
    // The body keeps the keyboard for the next word.
    QTRY_COMPARE(QApplication::focusWidget(), m_body);
}

void TestHtmlEditor::enterAndTabKeys()
{
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt + 4, 0);
    // In an HTML document Enter types a break tag as well as the line break, since a line break
    // alone is just white space on the page.
    QTest::keyClick(m_body, Qt::Key_Return);
    QTest::keyClicks(m_body, "x");
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "word<br>\r\nx"));

    // List mode: each Enter ends the item and opens the next one on the new line.
    clickButton("cmdList");
    QTest::keyClicks(m_body, "one");
    // The keypad's Enter has another key code than Return, so list mode is tried with both.
    QTest::keyClick(m_body, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(m_body, "two");
    // Ends list mode and closes the open item, so the Enter after it makes a plain break again.
    clickButton("cmdList");
    QTest::keyClick(m_body, Qt::Key_Return);
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "word<br>\r\nx<li type=\"disc\">one</li>\r\n"
                                                                "<li type=\"disc\">two</li><br>\r\n"));

    // Tab types a tab and keeps the keyboard in the body.
    QTest::keyClick(m_body, Qt::Key_Tab);
    QVERIFY(m_doc->bodyText().contains("two</li><br>\r\n\t\r\n</body>"));
    QCOMPARE(QApplication::focusWidget(), m_body);
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");

    // A plain-text document gets the line break alone.
    appSettings().m_html = false;
    // m_doc and m_body still point to the HTML document, so this one gets pointers of its own.
    MailDocumentWindow* plain = m_main->newDocument();
    auto* plainBody = plain->findChild<QPlainTextEdit*>("txtMailBody");
    plainBody->setFocus();
    QTest::keyClicks(plainBody, "a");
    QTest::keyClick(plainBody, Qt::Key_Return);
    QTest::keyClicks(plainBody, "b");
    QCOMPARE(plain->bodyText(), QString("a\r\nb"));
}

void TestHtmlEditor::listStyleChoice()
{
    newHtmlDocument();
    auto* styles = m_doc->findChild<QMenu*>("mnuListStyle");
    QVERIFY(styles);
    QAction* circle = styles->findChild<QAction*>("cmdCircle");
    // Choosing the same style a second time may not add the default mark to its caption again.
    circle->trigger();
    circle->trigger();
    QStringList captions;
    for (QAction* a : styles->actions())
        captions << a->text();
    QCOMPARE(captions, QStringList({"Disc", "Circle (Default)", "Square"}));
    // Circle, the second of the three styles, is stored as 2.
    QCOMPARE(reg::nStyleList.read(), QString("2"));

    // The next items are circles, in this document and in the next one.
    m_doc->setBodySelection(kWordAt, 4);
    clickButton("cmdList");
    QVERIFY(m_doc->bodyText().contains("<li type=\"circle\">word</li>"));
    styles->findChild<QAction*>("cmdSquare")->trigger();
    QCOMPARE(styles->actions()[1]->text(), QString("Circle"));
    QCOMPARE(styles->actions()[2]->text(), QString("Square (Default)"));

    newHtmlDocument();
    // The new document has a menu of its own, which has to show the choice made in the earlier
    // one.
    QCOMPARE(m_doc->findChild<QMenu*>("mnuListStyle")->actions()[2]->text(), QString("Square (Default)"));
    m_doc->setBodySelection(kWordAt, 0);
    QTest::keyClick(m_body, Qt::Key_Return); // not in list mode yet
    clickButton("cmdList");
    QTest::keyClick(m_body, Qt::Key_Return);
    // The first Enter gives a break tag. In list mode the second one closes the empty item and
    // opens another, which "word" now follows.
    QCOMPARE(m_doc->bodyText(),
             QString(kBody).replace("word", "<br>\r\n<li type=\"square\"></li>\r\n<li type=\"square\">word"));
}

void TestHtmlEditor::colourPickerCancelledChangesNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("font colour") << "cmdFontColor";
    QTest::newRow("body colour") << "cmdBodyColor";
}

void TestHtmlEditor::colourPickerCancelledChangesNothing()
{
    QFETCH(QString, key);
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    // Whatever picker opens is closed without a choice.
    QTimer closer;
    // The click does not return while the picker is open, so the timer closes it from the picker's
    // own event loop.
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(200);
    clickButton(key.toLatin1().constData());
    QCOMPARE(m_doc->bodyText(), kBody);
    // Cancelling may not lose the selection either, so the next command still applies to the same
    // word.
    QCOMPARE(m_body->textCursor().selectedText(), QString("word"));
}

void TestHtmlEditor::colourPickedInThePickerGoesIntoTheBody()
{
    newHtmlDocument();
    m_doc->setBodySelection(kWordAt, 4);
    {
        // Created before the click, because the picker runs inside it, and gone at the end of the
        // block, so that it plays no part in the second picker.
        ScriptedColorPicker user(ScriptedColorPicker::clickColor(2)); // fuchsia
        clickButton("cmdFontColor");
        QVERIFY(user.acted());
    }
    QCOMPARE(m_doc->bodyText(), QString(kBody).replace("word", "<font color=\"fuchsia\">word</font>"));
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");

    const QString withFont = m_doc->bodyText();
    {
        ScriptedColorPicker user(ScriptedColorPicker::clickColor(19)); // Bisque, "#fffaf0"
        clickButton("cmdBodyColor");
        QVERIFY(user.acted());
    }
    // The body colour replaces the value of the existing attribute and adds no tag; the word and
    // its font tag stay as they were.
    QCOMPARE(m_doc->bodyText(), QString(withFont).replace("#ffffff", "#fffaf0"));
}

void TestHtmlEditor::defaultSignatureButton()
{
    newHtmlDocument();
    const QString path = programFile("Sign/Sign2.html");
    TestEnvironment::writeFile(path, "Best regards\r\nAnna\r\n");
    // This entry and m_defaultSign below both use index 1, counted from 0, although the file name
    // has a 2.
    m_main->m_signatureFiles[1] = path;
    appSettings().m_defaultSign = 1;
    clickButton("cmdInsertSign");
    // The signature goes to the end of the body after a break tag, and the file's last line break
    // is dropped.
    QCOMPARE(m_doc->bodyText(), kBody + "\r\n<br>\r\nBest regards\r\nAnna");
    QCOMPARE(workingCopy(), m_doc->bodyText() + "\r\n");
}

void TestHtmlEditor::everyButtonHasAPicture()
{
    newHtmlDocument();
    // In a narrow window QToolBar moves the buttons that do not fit into an extension menu, and
    // the visibility check below would fail for them.
    m_main->resize(1200, 800);
    QTest::qWait(200);
    const char* formatting[] = {"cmdBold",     "cmdItalic",    "cmdUnderlign", "cmdLeft",     "cmdCenter",
                                "cmdRight",    "cmdList",      "cmdSpace",     "cmdFontColor", "cmdBodyColor",
                                "cmdImg",      "cmdLinkUrl",   "cmdInsertSign"};
    auto* toolbar = m_doc->findChild<QToolBar*>("tbHTML");
    for (const char* key : formatting) {
        QAction* a = button(key);
        QVERIFY2(a && hasPicture(a->icon()), key);
        auto* face = qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
        QVERIFY2(face && face->isVisible(), key);
        // The buttons show no caption, so the tool tip checked next is what names them for the
        // user.
        QCOMPARE(face->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY2(!a->toolTip().isEmpty(), key);
    }
    const char* main[] = {"cmdNew",      "cmdOpen",    "cmdSave",    "cmdCut",      "cmdCopy", "cmdPaste",
                          "cmdFind",     "cmdPrevious", "cmdRefresh", "cmdViewEml", "cmdSendTest", "cmdSend"};
    // The main toolbar is checked for its pictures only, not for visibility or tool tips.
    auto* mainToolbar = m_main->findChild<QToolBar*>("tbMenu");
    for (const char* key : main) {
        QAction* a = mainToolbar->findChild<QAction*>(key);
        QVERIFY2(a && hasPicture(a->icon()), key);
    }
    QVERIFY(hasPicture(m_main->windowIcon()));

    // Left for a person to look at: the document window with both toolbars.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(m_main->grab().save(folder + "/html-editor.png"));
}

LW_GUI_TEST_MAIN(TestHtmlEditor)
#include "test_HtmlEditor.moc"
