/*
 * Drives the HTML table editor through a real main window and checks its fields, its generated
 * table markup, its preview file and its effect on the mail document. A test usually makes a
 * document, opens the editor for the active document, types or clicks as a user would, then
 * compares tableHtml(), the preview page on disk or the document body. Row and cell work follows a
 * fixed order: choose a line in the combo box, select entries in the details list, then run a menu
 * command or edit the detail fields. Changing the table's own settings empties that choice, so a
 * test has to choose the line again before going on. Closing and deletion finish in the event
 * loop, which is why those checks poll instead of comparing at once.
 */
#include "htmltools/TableEditorWindow.h"

#include "common/ProgramFolder.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWindow.h"
#include "htmltools/TableLayout.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include "ColorPickerUser.h"
#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "TableEditorDriver.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebEngineView>

using namespace lw;

namespace {

// Joins the parts of a stored cell, as in "1;2§0§0". Built from the code point, so the value does
// not depend on the encoding the source is read in.
const QString S = QString(QChar(0x00A7));

} // namespace

// QObject has to be the first base for moc. The private base supplies m_main, m_document and
// m_editor along with the typing and clicking helpers, and private inheritance keeps them out of
// the class's public interface.
class TestTableEditorWindow : public QObject, private TableEditorDriver
{
    Q_OBJECT

private slots:
    // The tests compare titles, tooltips and messages with English literals, so the language is
    // fixed once before the first of them runs.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    // Qt Test calls this before every test function and before every data row, so each row of
    // fieldChecks starts with a new main window and a table at its defaults.
    void init() { startMainWindow(); }
    // Runs after a failed test as well, so a check that returns early still has its window taken
    // down.
    void cleanup() { stopMainWindow(); }
    void opensFromTheStylesMenu();
    // Paired with fieldChecks() by the _data suffix; renaming one without the other would leave
    // the test without its rows.
    void fieldChecks_data();
    void fieldChecks();
    void mergeAndDissociate();
    void mergeByColumn();
    void cellDetails();
    void coloursFromThePicker();
    void alignmentsFromTheTableToolbar();
    void insertOverTheSelection();
    void insertAtTheCaret();
    void copyLeavesTheEditorOpen();
    void openingAgainKeepsTheTable();
    void closingItsDocumentKeepsTheDesign();
    void layoutFromOutside();
    void screenshotBesideADocument();

private:
    QStringList listedStates() const;
};

// Reads the second column of the details list from top to bottom, one string per cell of the
// chosen row or column. "0" is a cell on its own and "-1" one covered by a merge. In a pair the
// second number is the span: "1;2" goes with colspan 2, "2;3" with rowspan 3.
QStringList TestTableEditorWindow::listedStates() const
{
    auto* list = m_editor->findChild<QTreeWidget*>("lstSelDetails");
    QStringList states;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        states.append(list->topLevelItem(i)->text(1));
    return states;
}

void TestTableEditorWindow::opensFromTheStylesMenu()
{
    m_document = newHtmlDocument();
    // A colour other than the editor's own default white, so the preview check below can only pass
    // if the colour was taken from the document. If the searched tag were missing, replace() would
    // change nothing and that check would fail.
    m_document->setBodyText(
        m_document->bodyText().replace("<body bgcolor=\"#ffffff\">", "<body bgcolor=\"#000080\">"));
    QVERIFY(openEditor());
    QCOMPARE(m_editor->document(), m_document);
    QCOMPARE(m_editor->windowTitle(), QString("HTML Table Editor"));
    // A widget placed in an MDI area has its QMdiSubWindow as parent; the cast gives null if the
    // editor were opened as a window of its own.
    auto* frame = qobject_cast<QMdiSubWindow*>(m_editor->parentWidget());
    QVERIFY(frame && frame->isMaximized());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), frame);
    QVERIFY(m_main->findChild<QToolBar*>("tbHtmlTable")->isVisible());
    QVERIFY(!m_main->findChild<QToolBar*>("tbMenu")->isVisible());

    // The defaults as typed, and a preview of the 2 x 2 table on the document's colour.
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("2"));
    QCOMPARE(control<QLineEdit>("txtSizeBorder")->text(), QString("1"));
    QCOMPARE(control<QLineEdit>("txtBgColor")->text(), QString("#ffffff"));
    QCOMPARE(m_editor->previewPath(), tempHtmFolder() + "/Temp~table.htm");
    const QString page = QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath()));
    QVERIFY(page.contains("<body bgcolor=\"#000080\" oncontextmenu=\"return BlockRightClick();\">\r\n"));
    QVERIFY(page.contains("<td  align=\"left\" valign=\"top\">B2</td>\r\n</tr>\r\n</table>\r\n</body>"));
    // The page file is already written at this point, but the web view loads it asynchronously, so
    // its address is polled.
    QTRY_COMPARE(control<QWebEngineView>("wbViewTable")->url(), QUrl::fromLocalFile(m_editor->previewPath()));
    auto* combo = control<QComboBox>("cmbSel");
    // Two rows give two entries, yet none is chosen on opening; the details list stays empty until
    // one is.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QString("2"));
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->topLevelItemCount(), 0);
    QVERIFY(control<QRadioButton>("optSelDetails0")->isChecked());

    // Back on the document, the main toolbar returns.
    m_main->mdiArea()->setActiveSubWindow(m_main->mdiArea()->subWindowList().first());
    // The two toolbars swap with the active sub window: activating the document has to undo both
    // visibility checks made above.
    QVERIFY(m_main->findChild<QToolBar*>("tbMenu")->isVisible());
    QVERIFY(!m_main->findChild<QToolBar*>("tbHtmlTable")->isVisible());
}

// Each row types one value into one field and gives the expected message and the text left in the
// field. Refused values are replaced, not kept: a row count goes back to 2, a height to 50, a
// width to 0 and a border to 1.
void TestTableEditorWindow::fieldChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("after");

    const QString notAvailable = "Number is not available";
    QTest::newRow("rows 0") << "txtNRows"
                            << "0" << notAvailable << "2";
    QTest::newRow("rows abc") << "txtNRows"
                              << "abc"
                              << "Not a number"
                              << "2";
    // The same letters in the row field give "Not a number"; the column field reports them with
    // the range message instead.
    QTest::newRow("columns abc") << "txtNCols"
                                 << "abc" << notAvailable << "2";
    QTest::newRow("rows 101") << "txtNRows"
                              << "101" << notAvailable << "2";
    QTest::newRow("rows -3") << "txtNRows"
                             << "-3" << notAvailable << "2";
    // Row counts run from 1 to 100: 100 is taken silently, while 0 and 101 are both refused.
    QTest::newRow("rows 100") << "txtNRows"
                              << "100"
                              << ""
                              << "100";
    // An emptied padding turns into 0 without a message, whereas an emptied width also becomes 0
    // but does report it.
    QTest::newRow("padding emptied") << "txtCellPadding"
                                     << ""
                                     << ""
                                     << "0";
    QTest::newRow("width emptied") << "txtTableWidth"
                                   << "" << notAvailable << "0";
    QTest::newRow("height 150") << "txtTableHeight"
                                << "150" << notAvailable << "50";
    // A negative width is accepted as typed and reaches the table tag as -5%, unlike a negative
    // row count.
    QTest::newRow("width -5") << "txtTableWidth"
                              << "-5"
                              << ""
                              << "-5";
    QTest::newRow("border x") << "txtSizeBorder"
                              << "x" << notAvailable << "1";
}

// Types the value as a user would, then checks the field, the message and the preview page, since
// a corrected value must also be the one the table is built from.
void TestTableEditorWindow::fieldChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, after);
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    // Set up after the editor is open and before the typing, so asked() holds just the messages
    // this one field causes.
    ScriptedPrompter prompter;
    typeInto(field.toLatin1().constData(), typed);
    QCOMPARE(control<QLineEdit>(field.toLatin1().constData())->text(), after);
    // QCOMPARE leaves the function on failure, so first() below is not reached with an empty list.
    QCOMPARE(prompter.asked().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(prompter.asked().first().text, message);
        // "Not a number" is the one message expected without an icon; the range message carries
        // the exclamation mark.
        QCOMPARE(prompter.asked().first().icon,
                 message == "Not a number" ? Prompter::Icon::None : Prompter::Icon::Exclamation);
    }
    // The preview follows the field as it ends up.
    const QString page = QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath()));
    // The generator writes one such comment for each row, so their number is the row count: "100"
    // must give 100 of them and a refused "101" must give 2.
    if (field == "txtNRows")
        QCOMPARE(page.count("<!--Ligne "), after.toInt());
    if (field == "txtTableWidth" && after == "-5")
        QVERIFY(page.contains("<table width=\"-5%\" cellspacing="));
    if (field == "txtTableHeight")
        QVERIFY(page.contains("<table height=\"50%\" cellspacing="));
}

// Merges two cells of a row and splits them again, checking the list, the markup and the preview
// together. A merge is kept as separate states for the spanning cell and the covered one, so
// splitting only the first does not bring back the second.
void TestTableEditorWindow::mergeAndDissociate()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    typeInto("txtNRows", "3");
    typeInto("txtNCols", "3");
    // chooseLine() counts from 0 but clickEntry() counts from 1, so this is row 2 and
    // clickEntry(1) below is cell A2.
    chooseLine(1); // row 2
    QCOMPARE(listedStates(), (QStringList{"0", "0", "0"}));
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->topLevelItem(2)->text(0), QString("C2"));

    clickEntry(1);
    // Control adds B2 to the selection; a plain click would replace A2 and leave a single entry,
    // which does not merge.
    clickEntry(2, Qt::ControlModifier);
    runCellMenu("mnuMerge");
    // The same row is chosen again, nothing selected, and the list shows the merge.
    QCOMPARE(control<QComboBox>("cmbSel")->currentIndex(), 1);
    // A2 now spans two columns, B2 is covered and C2 is untouched.
    QCOMPARE(listedStates(), (QStringList{"1;2", "-1", "0"}));
    QVERIFY(control<QTreeWidget>("lstSelDetails")->selectedItems().isEmpty());
    QVERIFY(!control<QTreeWidget>("lstSelDetails")->topLevelItem(0)->icon(0).pixmap(16).isNull());
    // The literals hold the generator's exact spacing, including the two blanks before align, so a
    // harmless looking change of whitespace there breaks these checks.
    QVERIFY(
        m_editor->tableHtml().contains("<tr>\r\n<td colspan=\"2\"  align=\"left\" valign=\"top\">A2</td>\r\n"
                                       "<td  align=\"left\" valign=\"top\">C2</td>\r\n</tr>"));
    // A covered cell is left out of the markup altogether; writing it next to the colspan would
    // push the row one column too wide.
    QVERIFY(!m_editor->tableHtml().contains("B2"));
    QVERIFY(QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath())).contains("colspan=\"2\""));

    // The spanning cell alone: B2 stays covered.
    clickEntry(1);
    runCellMenu("mnuRestore");
    // Only the selected A2 is reset. B2 keeps "-1", so it is still missing from the markup and the
    // row has one cell fewer than the table has columns.
    QCOMPARE(listedStates(), (QStringList{"0", "-1", "0"}));
    QVERIFY(!m_editor->tableHtml().contains("B2"));

    // Selecting the whole row includes the covered entry, which is what lets the next restore
    // reset B2 too.
    runCellMenu("mnuSelAllCells");
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->selectedItems().size(), 3);
    runCellMenu("mnuRestore");
    QCOMPARE(listedStates(), (QStringList{"0", "0", "0"}));
    QVERIFY(m_editor->tableHtml().contains("<td  align=\"left\" valign=\"top\">B2</td>"));

    // A single selected entry merges nothing.
    clickEntry(3);
    runCellMenu("mnuMerge");
    QCOMPARE(listedStates(), (QStringList{"0", "0", "0"}));
}

// The same merge along a column: with the second radio button the combo box lists column letters
// and the details list shows that column's cells from top to bottom.
void TestTableEditorWindow::mergeByColumn()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    typeInto("txtNRows", "4");
    QTest::mouseClick(control<QRadioButton>("optSelDetails1"), Qt::LeftButton);
    auto* combo = control<QComboBox>("cmbSel");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QString("B"));
    chooseLine(1); // column B
    QCOMPARE(listedStates().size(), 4);
    clickEntry(2);
    // Shift extends the selection from entry 2 to entry 4, that is B2 to B4, so the merged cell
    // spans three rows.
    clickEntry(4, Qt::ShiftModifier);
    runCellMenu("mnuMerge");
    // B1 stays alone, B2 carries the span of 3, and B3 and B4 are covered.
    QCOMPARE(listedStates(), (QStringList{"0", "2;3", "-1", "-1"}));
    const QString html = m_editor->tableHtml();
    QVERIFY(html.contains("<td rowspan=\"3\"  align=\"left\" valign=\"top\">B2</td>"));
    QVERIFY(!html.contains("B3") && !html.contains("B4"));

    // Any other change of the table empties the list and the choice.
    typeInto("txtNCols", "3");
    // The combo box is refilled with three columns. Its index drops to -1 along with the list, so
    // no cell from before the change stays selected.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->topLevelItemCount(), 0);
}

// Follows the colour and attribute boxes of a single cell, then those of rows and the table. The
// fields take effect at different moments, some on Enter and some on losing the focus, and the
// order of clicks below depends on that.
void TestTableEditorWindow::cellDetails()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    chooseLine(0);
    clickEntry(1);
    // A cell's colour and attributes are stored between "§" and "µ": the boxes take neither,
    // typed or pasted, so a saved layout reads back cell by cell.
    auto* color = control<QLineEdit>("txtDetailsColor");
    QTest::mouseClick(color, Qt::LeftButton);
    QTest::keyClicks(color, QString("#ff") + QChar(0x00a7) + "0000");
    // insert() puts text in without key events, as a paste does, so blocking the character only at
    // the keyboard would not be enough.
    color->insert(QString(QChar(0x00b5)));
    QCOMPARE(color->text(), QString("#ff0000"));
    QTest::keyClick(color, Qt::Key_Return);
    QVERIFY(m_editor->tableHtml().contains("<td bgcolor=\"#ff0000\"  align=\"left\" valign=\"top\">A1</td>"));
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->topLevelItem(0)->text(2), QString("#ff0000"));

    // The attributes go in when the field is left.
    clickEntry(1);
    auto* attributes = control<QLineEdit>("txtDetailsProperties");
    QTest::mouseClick(attributes, Qt::LeftButton);
    QTest::keyClicks(attributes, QString("now") + QChar(0x00b5) + "rap");
    attributes->insert(QString(QChar(0x00a7)));
    QCOMPARE(attributes->text(), QString("nowrap"));
    // The click matters only because it moves the focus: leaving the attribute box is what stores
    // its text in the cell.
    QTest::mouseClick(control<QLineEdit>("txtPropertiesTable"), Qt::LeftButton);
    // A cell's own attributes take the place of the usual align and valign, which are gone from
    // this tag, while its colour stays. B1 has no attributes and keeps its alignment.
    QTRY_VERIFY(m_editor->tableHtml().contains("<td bgcolor=\"#ff0000\" nowrap>A1</td>"));
    QVERIFY(m_editor->tableHtml().contains("<td  align=\"left\" valign=\"top\">B1</td>"));

    // Leaving the table's attribute field rebuilds the table: the row must be chosen again.
    QCOMPARE(control<QComboBox>("cmbSel")->currentIndex(), 0);
    // Moves the focus out of the table's attribute field, which was entered by the click above;
    // nothing was typed there, yet leaving it is enough to drop the chosen row.
    QTest::mouseClick(color, Qt::LeftButton);
    QCOMPARE(control<QComboBox>("cmbSel")->currentIndex(), -1);

    // Emptied fields and Enter take the cell's own colour and attributes away.
    chooseLine(0);
    clickEntry(1);
    color->clear();
    attributes->clear();
    QTest::mouseClick(color, Qt::LeftButton);
    // One Enter in the colour box stores both boxes, so the emptied attributes go as well and the
    // alignment comes back into the tag.
    QTest::keyClick(color, Qt::Key_Return);
    QVERIFY(m_editor->tableHtml().contains("<td  align=\"left\" valign=\"top\">A1</td>"));

    // Row and table attributes count from Enter on.
    auto* rowAttributes = control<QLineEdit>("txtPropertiesTR");
    QTest::mouseClick(rowAttributes, Qt::LeftButton);
    QTest::keyClicks(rowAttributes, "height=20");
    // The typed text must not have reached the preview file yet; without this check, a field that
    // applied every keystroke would pass too.
    QVERIFY(
        !QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath())).contains("<tr height=20>"));
    QTest::keyClick(rowAttributes, Qt::Key_Return);
    QVERIFY(QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath())).contains("<tr height=20>"));
}

// Picks colours for the table and for one cell through the picker. Each scripted user is created
// before the click that opens the picker and lives in its own block, so it is gone before the next
// one is set up.
void TestTableEditorWindow::coloursFromThePicker()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    {
        ScriptedColorPicker user(ScriptedColorPicker::clickColor(2)); // fuchsia
        QTest::mouseClick(control<QToolButton>("cmdSelColor"), Qt::LeftButton);
        QVERIFY(user.acted());
    }
    QCOMPARE(control<QLineEdit>("txtBgColor")->text(), QString("fuchsia"));
    QVERIFY(m_editor->tableHtml().contains("bgcolor=\"fuchsia\""));

    chooseLine(0);
    clickEntry(1);
    {
        ScriptedColorPicker user(ScriptedColorPicker::clickColor(19)); // Bisque
        QTest::mouseClick(control<QToolButton>("cmdSelDetailsColor"), Qt::LeftButton);
        QVERIFY(user.acted());
    }
    QCOMPARE(control<QLineEdit>("txtDetailsColor")->text(), QString("#fffaf0"));
    QVERIFY(m_editor->tableHtml().contains("<td bgcolor=\"#fffaf0\"  align=\"left\" valign=\"top\">A1</td>"));

    // A cancelled picker changes nothing.
    const QString before = m_editor->tableHtml();
    {
        ScriptedColorPicker user(ScriptedColorPicker::cancel());
        QTest::mouseClick(control<QToolButton>("cmdSelColor"), Qt::LeftButton);
        // Needed for the comparison below to mean anything: if the picker had never opened, the
        // table would be unchanged as well.
        QVERIFY(user.acted());
    }
    QCOMPARE(control<QLineEdit>("txtBgColor")->text(), QString("fuchsia"));
    QCOMPARE(m_editor->tableHtml(), before);
}

// The toolbar buttons and the menu entries stand for the same setting, so a click on one must
// check the other, uncheck its neighbour and rebuild the table.
void TestTableEditorWindow::alignmentsFromTheTableToolbar()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    auto* toolbar = m_main->findChild<QToolBar*>("tbHtmlTable");
    for (QAction* a : toolbar->actions()) {
        // Separators have no icon and would fail the check; the object name is printed so that a
        // missing icon can be traced to its button.
        if (!a->isSeparator())
            QVERIFY2(!a->icon().pixmap(16).isNull(), qPrintable(a->objectName()));
    }
    auto* right = m_main->findChild<QAction*>("cmdTableHAlign2");
    QCOMPARE(right->toolTip(), QString("Align table on right"));
    QTest::mouseClick(toolbar->widgetForAction(right), Qt::LeftButton);
    QVERIFY(control<QAction>("mnuHAlignTable2")->isChecked());
    QVERIFY(!control<QAction>("mnuHAlignTable0")->isChecked());
    // This is the tag of the table itself, where the border follows the alignment; the cells have
    // their own align and valign, tested through the text buttons below.
    QVERIFY(m_editor->tableHtml().contains("align=\"right\" valign=\"top\" border=\"1\""));
    QTest::mouseClick(toolbar->widgetForAction(m_main->findChild<QAction*>("cmdTextVAlign2")),
                      Qt::LeftButton);
    QVERIFY(control<QAction>("mnuVAlignText2")->isChecked());
    QVERIFY(QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath()))
                .contains("<td  align=\"left\" valign=\"bottom\">A1</td>"));

    // The editor's own menu does the same.
    control<QAction>("mnuVAlignTable1")->trigger();
    QVERIFY(m_editor->tableHtml().contains("align=\"right\" valign=\"center\" border="));
    // The layout stores the alignment as the index of its menu entry: entry 1 is written as
    // valign="center".
    QCOMPARE(m_editor->tableLayout().tableVertical, 1);
}

// The table has to replace exactly the selected word, mark the document as changed and close the
// editor, which brings the main toolbar back.
void TestTableEditorWindow::insertOverTheSelection()
{
    m_document = newHtmlDocument("<p>Before MARK after</p>\r\n");
    // Cleared first, so that the isModified() check at the end proves the insertion itself marks
    // the document.
    m_document->document()->setModified(false);
    const int at = int(m_document->bodyText().indexOf("MARK"));
    m_document->setBodySelection(at, 4);
    QVERIFY(openEditor());
    typeInto("txtNCols", "3");
    // Taken before the insertion, because the editor that produced it is gone afterwards.
    const QString table = m_editor->tableHtml();
    QTest::mouseClick(control<QPushButton>("cmdInsertTable"), Qt::LeftButton);
    QTRY_VERIFY(!TableEditorWindow::find(m_main));
    QVERIFY(m_document->bodyText().contains("<p>Before " + table + " after</p>"));
    QVERIFY(!m_document->bodyText().contains("MARK"));
    QVERIFY(m_document->document()->isModified());
    QVERIFY(m_main->findChild<QToolBar*>("tbMenu")->isVisible());
    QVERIFY(!m_main->findChild<QToolBar*>("tbHtmlTable")->isVisible());
}

void TestTableEditorWindow::insertAtTheCaret()
{
    m_document = newHtmlDocument("<p>Here:</p>\r\n");
    const QString before = m_document->bodyText();
    // Four is the length of "</p>", which puts the caret just behind the closing tag.
    const int at = int(before.indexOf("</p>") + 4);
    m_document->setBodySelection(at, 0);
    QVERIFY(openEditor());
    const QString table = m_editor->tableHtml();
    control<QAction>("mnuInsertThisTable")->trigger();
    QTRY_VERIFY(!TableEditorWindow::find(m_main));
    // Compares the whole body, so it also shows that nothing on either side of the caret was
    // altered.
    QCOMPARE(m_document->bodyText(), before.left(at) + table + before.mid(at));
}

void TestTableEditorWindow::copyLeavesTheEditorOpen()
{
    m_document = newHtmlDocument();
    const QString body = m_document->bodyText();
    QVERIFY(openEditor());
    typeInto("txtTableWidth", "100");
    // A known text is put in before each copy, so a command that does nothing cannot pass on what
    // an earlier copy left behind.
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(control<QPushButton>("cmdCopy"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), m_editor->tableHtml());
    QVERIFY(QApplication::clipboard()->text().startsWith("\r\n<table width=\"100%\" cellspacing="));
    QCOMPARE(TableEditorWindow::find(m_main), m_editor);
    QCOMPARE(m_document->bodyText(), body);

    QApplication::clipboard()->setText("before");
    control<QAction>("mnuCopySetUp")->trigger();
    QVERIFY(QApplication::clipboard()->text().endsWith("</table>"));
}

// One editor serves all documents: opening it from a second one changes its target and background
// colour but keeps the design. Only closing the editor resets the design.
void TestTableEditorWindow::openingAgainKeepsTheTable()
{
    // A body without a colour of its own shows the table on white.
    MailDocumentWindow* first = newHtmlDocument();
    first->setBodyText(first->bodyText().replace("<body bgcolor=\"#ffffff\">", "<body>"));
    QVERIFY(openEditor());
    QCOMPARE(m_editor->bodyColor(), QString("#ffffff"));
    QVERIFY(QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath()))
                .contains("<body bgcolor=\"#ffffff\" "));
    typeInto("txtNRows", "3");
    MailDocumentWindow* second = newHtmlDocument();
    second->setBodyText(
        second->bodyText().replace("<body bgcolor=\"#ffffff\">", "<body bgcolor=\"#ffe0e0\">"));
    QCOMPARE(m_main->activeDocument(), second);
    QVERIFY(openEditor());
    QCOMPARE(m_editor->document(), second);
    QCOMPARE(m_editor->bodyColor(), QString("#ffe0e0"));
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("3"));
    // A second editor window would also satisfy the checks above if it copied the design, so the
    // windows are counted.
    int editors = 0;
    for (QMdiSubWindow* w : m_main->mdiArea()->subWindowList())
        editors += qobject_cast<TableEditorWindow*>(w->widget()) ? 1 : 0;
    QCOMPARE(editors, 1);

    // The close box discards the table: the next opening starts from the defaults.
    m_main->mdiArea()->activeSubWindow()->close();
    QTRY_VERIFY(!TableEditorWindow::find(m_main));
    // The list is in creation order by default, so with the editor gone its last entry is the
    // second document.
    m_main->mdiArea()->setActiveSubWindow(m_main->mdiArea()->subWindowList().last());
    QVERIFY(openEditor());
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("2"));
}

// The design outlives the document it was started for: Insert then says there is no document
// to take it, and the next document that opens the editor receives it.
void TestTableEditorWindow::closingItsDocumentKeepsTheDesign()
{
    m_document = newHtmlDocument();
    MailDocumentWindow* other = newHtmlDocument("<p>untouched</p>\r\n");
    const QString otherBody = other->bodyText();
    // The document created last is the active one, and the editor attaches to the active one, so
    // the first has to be brought forward again.
    m_main->mdiArea()->setActiveSubWindow(m_main->mdiArea()->subWindowList().first());
    QVERIFY(openEditor());
    // Turns null when the window is deleted, so it can be tested safely where a plain pointer
    // could not.
    QPointer<TableEditorWindow> editor = m_editor;
    typeInto("txtNRows", "3");
    const QPointer<MailDocumentWindow> closing(m_document);
    // newHtmlDocument() was given content to hold, so the changed flag is cleared to keep unsaved
    // changes out of the closing.
    m_document->document()->setModified(false);
    QVERIFY(m_main->mdiArea()->subWindowList().first()->close());
    QTRY_VERIFY(closing.isNull());
    // The window has been deleted, so the shared pointer is cleared before anything else can use
    // it.
    m_document = nullptr;
    // Gives deferred deletions time to run; otherwise an editor already on its way out would still
    // pass the next check.
    QTest::qWait(50);
    QVERIFY(editor);
    QCOMPARE(editor->document(), nullptr);
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("3"));

    ScriptedPrompter prompter;
    // Queued before the click, because the message is answered while the click is being handled.
    prompter.answer(Prompter::Answer::Ok);
    QTest::mouseClick(control<QPushButton>("cmdInsertTable"), Qt::LeftButton);
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY2(prompter.asked()[0].text.contains("closed"), qPrintable(prompter.asked()[0].text));
    QTest::qWait(50);
    QVERIFY(editor);
    QCOMPARE(other->bodyText(), otherBody);

    // Opened again from the other document, the same design goes into that one.
    for (QMdiSubWindow* w : m_main->mdiArea()->subWindowList()) {
        if (w->widget() == other)
            m_main->mdiArea()->setActiveSubWindow(w);
    }
    // The same window object has to come back, not a new one filled with the same values.
    QCOMPARE(openEditor(), editor.data());
    QCOMPARE(editor->document(), other);
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("3"));
    const QString table = editor->tableHtml();
    QTest::mouseClick(control<QPushButton>("cmdInsertTable"), Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(other->bodyText().contains(table));
    QCOMPARE(table.count("<tr"), 3);
}

// Loads a layout as a whole instead of typing it. Entries that do not exist fall back to the first
// one, and the fields go through the same checks as typed input.
void TestTableEditorWindow::layoutFromOutside()
{
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
    TableLayout layout;
    layout.rows = "3";
    layout.columns = "2";
    layout.border = "0";
    layout.backgroundColor = "yellow";
    layout.cellAttributes = "class=c";
    layout.tableHorizontal = 2;
    layout.tableVertical = 7;   // no such entry
    layout.textHorizontal = -1; // no such entry
    layout.textVertical = 1;
    // setCell() takes row and column counted from 1, so this is A3 spanning two columns, and the
    // next line marks B3 as covered.
    layout.setCell(3, 1, "1;2" + S + "0" + S + "0");
    layout.setCell(3, 2, "-1" + S + "0" + S + "0");
    m_editor->setTableLayout(layout);

    QCOMPARE(control<QLineEdit>("txtBgColor")->text(), QString("yellow"));
    QCOMPARE(control<QLineEdit>("txtPropertiesTD")->text(), QString("class=c"));
    QVERIFY(control<QAction>("mnuHAlignTable2")->isChecked());
    QVERIFY(control<QAction>("mnuVAlignTable0")->isChecked());
    QVERIFY(control<QAction>("mnuHAlignText0")->isChecked());
    QVERIFY(control<QAction>("mnuVAlignText1")->isChecked());
    const QString html = m_editor->tableHtml();
    // Width and height were left empty in the layout and therefore have no place in the tag.
    QVERIFY(html.startsWith(
        "\r\n<table cellspacing=\"0\" cellpadding=\"0\" align=\"right\" valign=\"top\" border=\"0\" "
        "bgcolor=\"yellow\">"));
    // Attributes meant for all cells are added after the alignment, unlike a single cell's own
    // attributes, which replace it.
    QVERIFY(html.contains("<td colspan=\"2\"  align=\"left\" valign=\"center\" class=c>A3</td>\r\n</tr>"));

    const TableLayout shown = m_editor->tableLayout();
    QCOMPARE(shown.rows, QString("3"));
    // Reading the layout back gives the corrected index, not the 7 that was put in.
    QCOMPARE(shown.tableVertical, 0);
    QCOMPARE(shown.cell(3, 1), "1;2" + S + "0" + S + "0");

    // A layout whose fields fail the checks is shown with the fields reset, as typing would.
    ScriptedPrompter prompter;
    TableLayout damaged = layout;
    // Above the limit of 100, so the field returns to 2 with a single message, and the markup then
    // has two rows.
    damaged.rows = "500";
    // Shortens the stored cells as well: the table must still be built from a list that does not
    // match its row and column counts.
    damaged.cells.resize(10);
    m_editor->setTableLayout(damaged);
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("2"));
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(m_editor->tableHtml().count("<!--Ligne "), 2);
}

// Builds a coloured, merged first row, lays the editor beside its document, saves a picture and
// then looks for the colour in the rendered preview, which shows that the page is really drawn.
void TestTableEditorWindow::screenshotBesideADocument()
{
    m_main->resize(1280, 900);
    m_document = newHtmlDocument("<h2>Price list</h2>\r\n<p>Our spring prices:</p>\r\n");
    QVERIFY(openEditor());
    typeInto("txtNRows", "3");
    typeInto("txtNCols", "3");
    typeInto("txtTableWidth", "80");
    typeInto("txtCellPadding", "4");
    chooseLine(0);
    clickEntry(1);
    clickEntry(3, Qt::ShiftModifier);
    runCellMenu("mnuMerge");
    // Merging clears the selection, so the merged cell has to be selected again before it can take
    // a colour.
    clickEntry(1);
    auto* color = control<QLineEdit>("txtDetailsColor");
    QTest::mouseClick(color, Qt::LeftButton);
    QTest::keyClicks(color, "#99c1f1");
    QTest::keyClick(color, Qt::Key_Return);
    // The document on the left, the editor beside it with room for its settings.
    const QRect area = m_main->mdiArea()->viewport()->rect();
    for (QMdiSubWindow* w : m_main->mdiArea()->subWindowList()) {
        // The editor opens maximized, and a sub window has to leave that state before its own
        // geometry can show.
        w->showNormal();
        if (w->widget() == m_editor)
            w->setGeometry(460, 0, area.width() - 460, area.height());
        else
            w->setGeometry(0, 0, 460, area.height());
    }
    m_main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_editor->parentWidget()));
    // Created before the change that reloads the preview, so a load that ends quickly is still
    // recorded.
    QSignalSpy loaded(control<QWebEngineView>("wbViewTable"), &QWebEngineView::loadFinished);
    typeInto("txtCellSpacing", "2");
    // wait() only notices a signal sent after it starts. If the load ended while the value was
    // being typed, wait() fails, but the spy is no longer empty.
    QVERIFY(loaded.wait(15000) || !loaded.isEmpty());
    // The new spacing rebuilt the table and emptied the list, so the row is chosen again to have
    // its cells in the picture.
    chooseLine(0);
    QTest::qWait(1000);
    QCOMPARE(control<QLabel>("lblPropertiesTable")->text(), QString("Table properties <TABLE>  :"));
    // The label must show "<TABLE>" as text. Taken as markup the tag would vanish and the label
    // would come out narrower than the plain text measured here.
    QVERIFY(control<QLabel>("lblPropertiesTable")->sizeHint().width() >
            QFontMetrics(control<QLabel>("lblPropertiesTable")->font())
                .horizontalAdvance("Table properties <TABLE>"));

    const QImage shot = m_main->grab().toImage();
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + "/table-editor.png"));
    QVERIFY(shot.save("/tmp/table-editor.png"));

    // The preview shows the merged first row's blue.
    const QImage preview = control<QWebEngineView>("wbViewTable")->grab().toImage();
    bool blue = false;
    // Every second pixel in each direction is enough to hit a cell as wide as the table, and the
    // search stops at the first match.
    for (int y = 0; y < preview.height() && !blue; y += 2) {
        for (int x = 0; x < preview.width() && !blue; x += 2) {
            const QColor c = preview.pixelColor(x, y);
            // The cell colour #99c1f1 is red 153, green 193, blue 241, which lies inside these
            // ranges; the margins allow for small differences in rendering.
            blue = c.blue() > 220 && c.red() > 130 && c.red() < 170 && c.green() > 170 && c.green() < 210;
        }
    }
    QVERIFY2(blue, "the preview does not show the table");
}

// Supplies the program's main(). The moc file is included after it because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same source.
LW_GUI_TEST_MAIN(TestTableEditorWindow)
#include "test_TableEditorWindow.moc"
