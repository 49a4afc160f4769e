/*
 * Works the table editor's library, where a table layout is kept under a name in the LibTable
 * table of the configuration database and passed on as a small text file. The base class
 * TableEditorDriver supplies the window, the document and the helpers for typing and clicking. A
 * test opens the editor on a new document, designs a table and then uses the tbLib toolbar or the
 * Library menu. storedRows() reads the database over a connection of its own, so what was stored
 * can be compared with the name box and with tableHtml(). Tests that expect prompts declare a
 * ScriptedPrompter of their own and queue its answers before the click that asks.
 */
#include "htmltools/TableEditorWindow.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWindow.h"
#include "settings/ConfigDatabase.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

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
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebEngineView>

using namespace lw;

namespace {

const QString kConfirm = "Confirm !";
const QString kRefused = "Don't available file.";

// Name, nRows, WidthOfTable, BgColor, HorizontalAlign and VerticalAlign of every stored
// layout, in the order the rows were added.
QStringList storedRows()
{
    auto db = JetConnection::open(configdb::path());
    // A made-up row stands for a database that cannot be opened, so a check for an empty library
    // fails and does not pass by accident.
    if (!db)
        return {"<no database>"};
    // The order of the columns is the order in the joined text: "Prices:3:80:#c0c0c0:2:1" has 3
    // rows, a width of 80, the colour and then the two alignments. The loop below has to run over
    // the same six columns.
    auto q = db->select(
        "SELECT TableName, nRows, WidthOfTable, BgColor, HorizontalAlign, VerticalAlign FROM LibTable");
    QStringList list;
    while (q && q->next()) {
        QStringList row;
        for (int i = 0; i < 6; ++i)
            row << q->value(i).toString();
        list << row.join(':');
    }
    return list;
}

// The box shows its names sorted while storedRows() keeps the order of adding, so the same two
// layouts may be expected in different orders.
QStringList listed(const QComboBox* combo)
{
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}

} // namespace

// QObject has to be the first base for moc. The driver is a private base, so its helpers serve the
// tests only.
class TestTableEditorLibrary : public QObject, private TableEditorDriver
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init() { startMainWindow(); }
    void cleanup() { stopMainWindow(); }
    void libraryControls();
    void saveAndLoadBack();
    void saveUnderTheSameNameInOtherCase();
    void refusedSave();
    void pickingANameWithoutARow();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void exportWritesALibraryFile();
    void exportRefusesWhatTheFileCannotCarry();
    void exportOverAnExistingFile_data();
    void exportOverAnExistingFile();
    void importAddsARow();
    void importRefusesAFile_data();
    void importRefusesAFile();
    void unusableConfigDatabase_data();
    void unusableConfigDatabase();
    void screenshotWithLibrary();

private:
    void openEditorOnNewDocument();
    // Looked up on each call, so it finds the box of the editor that is open now.
    QComboBox* names() const { return control<QComboBox>("cmbTableLib"); }
    void clickLibraryButton(const char* key);
    void typeName(const QString& name);
    void pickName(int index);
    void mergeFirstTwoCellsOfRow(int row);
    void designSavedTable(const QString& name);
    QString exportTo(const QString& path);
};

void TestTableEditorLibrary::openEditorOnNewDocument()
{
    // The editor works for a document and inserts its table there, so the document comes first.
    m_document = newHtmlDocument();
    QVERIFY(openEditor());
}

void TestTableEditorLibrary::clickLibraryButton(const char* key)
{
    auto* bar = control<QToolBar>("tbLib");
    // An action has no place on the screen, so the click goes to the button that the toolbar made
    // for it. This way a disabled button stays without effect, which trigger() on the action would
    // not show in the same way.
    QWidget* button = bar->widgetForAction(control<QAction>(key));
    // On failure QVERIFY returns only from this helper; the test that called it goes on to its
    // next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestTableEditorLibrary::typeName(const QString& name)
{
    QLineEdit* edit = names()->lineEdit();
    // The click gives the field the focus, and selecting and deleting then empties it as a user
    // would.
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Keys for plain letters; what a keyboard layout composes goes in as one edit.
    bool plain = true;
    // One character outside ASCII decides for the whole name: "Prices" is sent key by key, "Café"
    // is put in at once.
    for (QChar c : name)
        plain = plain && c.unicode() < 0x80;
    if (plain)
        QTest::keyClicks(edit, name);
    else
        edit->insert(name);
    // An editable combo box can complete a name from its list while it is typed, so this makes
    // sure that exactly the wanted name is there.
    QCOMPARE(names()->currentText(), name);
}

void TestTableEditorLibrary::pickName(int index)
{
    pickFromList(names(), index);
}

void TestTableEditorLibrary::mergeFirstTwoCellsOfRow(int row)
{
    // The row is counted from 1 here and from 0 by chooseLine().
    chooseLine(row - 1);
    clickEntry(1);
    // Control adds the second cell to the selection; a plain click would replace the first.
    clickEntry(2, Qt::ControlModifier);
    runCellMenu("mnuMerge");
    // The first entry now names both cells, which shows that the merge was carried out.
    QCOMPARE(control<QTreeWidget>("lstSelDetails")->topLevelItem(0)->text(1), QString("1;2"));
}

// A 3 x 3 table at 80 % on grey, its first row's first two cells merged, right of the page,
// text centred and at the bottom; saved under the name.
void TestTableEditorLibrary::designSavedTable(const QString& name)
{
    typeInto("txtNRows", "3");
    typeInto("txtNCols", "3");
    typeInto("txtTableWidth", "80");
    typeInto("txtBgColor", "#c0c0c0");
    typeInto("txtPropertiesTD", "class=price");
    // Leaving the field takes the attributes in (and rebuilds the table, so it comes first).
    control<QLineEdit>("txtNRows")->setFocus();
    // The last digit of each action is its alignment number. The text alignments chosen here, 2
    // for the bottom and 1 for centred, are the ":2:1" at the end of the stored row.
    control<QAction>("mnuHAlignTable2")->trigger();
    control<QAction>("mnuHAlignText1")->trigger();
    control<QAction>("mnuVAlignText2")->trigger();
    mergeFirstTwoCellsOfRow(1);
    // The name comes last, so the save takes in the finished design.
    typeName(name);
    clickLibraryButton("cmdSaveLib");
}

// Exports through the menu and returns the file name that the dialog proposed, which the prompter
// keeps in its folder field. The result is empty if anything but exactly one save dialog came up,
// so a caller comparing the name notices that as well.
QString TestTableEditorLibrary::exportTo(const QString& path)
{
    ScriptedPrompter prompter;
    prompter.answerText(path);
    control<QAction>("mnuExportFile")->trigger();
    if (prompter.asked().size() != 1 ||
        prompter.asked().first().kind != ScriptedPrompter::Asked::Kind::SaveFile)
        return QString();
    return prompter.asked().first().folder;
}

void TestTableEditorLibrary::libraryControls()
{
    openEditorOnNewDocument();
    QVERIFY(names()->isEnabled());
    QVERIFY(names()->isEditable());
    QCOMPARE(names()->count(), 0);
    QCOMPARE(names()->currentText(), QString());
    QVERIFY(!control<QLabel>("lblLibraryProblem")->isVisible());

    // The toolbar's pictures and tooltips, without access keys, the separator before import.
    auto* bar = control<QToolBar>("tbLib");
    QVERIFY(bar->isEnabled());
    const QList<QAction*> actions = bar->actions();
    // Five buttons and one separator at index 3. The lists of keys and tips have an empty entry
    // there, so one index serves all three.
    QCOMPARE(actions.size(), 6);
    QVERIFY(actions.at(3)->isSeparator());
    const QStringList keys = {"cmdNewLib", "cmdSaveLib", "cmdDeleteLib", "", "cmdImportLib", "cmdExportLib"};
    const QStringList tips = {
        "New", "Save", "Delete", "", "Import set-up in library", "Export library set-up"};
    for (int i = 0; i < actions.size(); ++i) {
        if (i == 3)
            continue;
        QCOMPARE(actions.at(i)->objectName(), keys.at(i));
        QCOMPARE(actions.at(i)->toolTip(), tips.at(i));
        // A pixmap is asked for at 24 pixels because an icon object may exist and still have
        // nothing to draw.
        QVERIFY2(!actions.at(i)->icon().pixmap(24).isNull(), qPrintable(keys.at(i)));
    }

    // File > Library, after a separator.
    auto* file = control<QMenu>("mnuTableFile");
    const QList<QAction*> entries = file->actions();
    QCOMPARE(entries.size(), 4);
    QVERIFY(entries.at(2)->isSeparator());
    auto* library = control<QMenu>("mnuLib");
    // A submenu appears among the entries through its menuAction().
    QCOMPARE(entries.at(3), library->menuAction());
    QCOMPARE(library->title(), QString("&Library"));
    QCOMPARE(control<QAction>("mnuImportFile")->text(), QString("Import set-up"));
    QCOMPARE(control<QAction>("mnuExportFile")->text(), QString("Export set-up"));

    // New only names the layout; a typed name never joins the list by itself.
    typeInto("txtNRows", "4");
    typeName("Typed");
    // By default an editable combo box adds the typed text to its list on Return, so the count is
    // checked right after this key.
    QTest::keyClick(names()->lineEdit(), Qt::Key_Return);
    QCOMPARE(names()->count(), 0);
    clickLibraryButton("cmdNewLib");
    QCOMPARE(names()->currentText(), QString("New"));
    // The 4 typed above is still there: New changes the name in the box but neither the design nor
    // the database.
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("4"));
    QVERIFY(storedRows().isEmpty());

    // Saving without a name does nothing, and says nothing.
    ScriptedPrompter prompter;
    // The prompter is already in place, so a message about the missing name would be recorded
    // below.
    names()->clearEditText();
    clickLibraryButton("cmdSaveLib");
    QVERIFY(storedRows().isEmpty());
    QVERIFY(prompter.asked().isEmpty());
}

void TestTableEditorLibrary::saveAndLoadBack()
{
    openEditorOnNewDocument();
    ScriptedPrompter prompter;
    designSavedTable("Prices");
    // No wait cursor may be left over once the save is done.
    QVERIFY(!QApplication::overrideCursor());
    // The vertical text alignment goes into HorizontalAlign, the horizontal one into VerticalAlign.
    QCOMPARE(storedRows(), QStringList{"Prices:3:80:#c0c0c0:2:1"});
    QCOMPARE(listed(names()), QStringList{"Prices"});
    QCOMPARE(names()->currentText(), QString("Prices"));
    // Kept as a whole, so the loaded table can later be compared character by character.
    const QString designed = m_editor->tableHtml();
    // The merged cell has to span two columns and carry all the text settings; the two blanks
    // after colspan are part of the markup.
    QVERIFY(designed.contains("<td colspan=\"2\"  align=\"center\" valign=\"bottom\" class=price>A1</td>"));

    // Another table, then the saved one picked from the list.
    typeInto("txtNRows", "2");
    // Each setting is given another value, so one that loading forgets would show up afterwards.
    typeInto("txtTableWidth", "0");
    typeInto("txtBgColor", "#ffffff");
    typeInto("txtPropertiesTD", "");
    // The focus leaves the attribute field, which makes the editor take in its new, empty text.
    control<QLineEdit>("txtNRows")->setFocus();
    control<QAction>("mnuHAlignTable0")->trigger();
    control<QAction>("mnuHAlignText0")->trigger();
    control<QAction>("mnuVAlignText0")->trigger();
    chooseLine(0);
    clickEntry(1);
    clickEntry(2, Qt::ControlModifier);
    auto* list = control<QTreeWidget>("lstSelDetails");
    auto* menu = control<QMenu>("mnuRightClickInLst");
    // Sends the list's own signal with the middle of the first entry, as a right click there
    // would.
    QMetaObject::invokeMethod(list, "customContextMenuRequested",
                              Q_ARG(QPoint, list->visualItemRect(list->topLevelItem(0)).center()));
    QTRY_VERIFY(menu->isVisible());
    // The click goes to the rectangle of the Restore entry, because the popup is one widget for
    // all its entries.
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(control<QAction>("mnuRestore")).center());
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!m_editor->tableHtml().contains("colspan"));
    // Puts another name in the box, so "Prices" appearing there again comes from the list.
    clickLibraryButton("cmdNewLib");

    pickName(0);
    QCOMPARE(names()->currentText(), QString("Prices"));
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("3"));
    QCOMPARE(control<QLineEdit>("txtNCols")->text(), QString("3"));
    QCOMPARE(control<QLineEdit>("txtTableWidth")->text(), QString("80"));
    QCOMPARE(control<QLineEdit>("txtBgColor")->text(), QString("#c0c0c0"));
    QCOMPARE(control<QLineEdit>("txtPropertiesTD")->text(), QString("class=price"));
    QVERIFY(control<QAction>("mnuHAlignTable2")->isChecked());
    QVERIFY(control<QAction>("mnuHAlignText1")->isChecked());
    QVERIFY(control<QAction>("mnuVAlignText2")->isChecked());
    // Covers the merged cell as well, which has no field of its own among those checked above.
    QCOMPARE(m_editor->tableHtml(), designed);
    // The preview and the cell list follow the loaded table.
    QVERIFY(QString::fromUtf8(TestEnvironment::readFile(m_editor->previewPath())).contains("colspan=\"2\""));
    QCOMPARE(control<QComboBox>("cmbSel")->count(), 3);
    // Neither saving nor loading had anything to ask or report.
    QVERIFY(prompter.asked().isEmpty());
}

void TestTableEditorLibrary::saveUnderTheSameNameInOtherCase()
{
    openEditorOnNewDocument();
    designSavedTable("Prices");
    // The design on show is saved a second time under another name, so both rows start out alike.
    typeName("Café");
    clickLibraryButton("cmdSaveLib");
    // "Café" was added last but is listed first, because the box sorts its names.
    QCOMPARE(listed(names()), (QStringList{"Café", "Prices"}));

    // The row of that name is updated, whatever the case of its letters; it keeps its name.
    typeInto("txtNRows", "5");
    typeInto("txtBgColor", "#ffe0e0");
    typeName("PRICES");
    clickLibraryButton("cmdSaveLib");
    // Only the row of "Prices" takes the 5 and the new colour. No third row appears for "PRICES",
    // and the stored spelling stays.
    QCOMPARE(storedRows(), (QStringList{"Prices:5:80:#ffe0e0:2:1", "Café:3:80:#c0c0c0:2:1"}));
    QCOMPARE(listed(names()), (QStringList{"Café", "Prices"}));
    // The name as typed stays in the box, and the layout is loaded again from the library.
    QCOMPARE(names()->currentText(), QString("PRICES"));
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("5"));

    typeInto("txtNRows", "2");
    // The letter outside ASCII checks that case is ignored for it too.
    typeName("CAFÉ");
    clickLibraryButton("cmdSaveLib");
    // "Café" gets 2 rows and also the colour #ffe0e0, because that was still the design on show
    // after the save before.
    QCOMPARE(storedRows(), (QStringList{"Prices:5:80:#ffe0e0:2:1", "Café:2:80:#ffe0e0:2:1"}));
    QCOMPARE(listed(names()), (QStringList{"Café", "Prices"}));
    QVERIFY(!QApplication::overrideCursor());
}

void TestTableEditorLibrary::refusedSave()
{
    openEditorOnNewDocument();
    ScriptedPrompter prompter;
    // One character more than the limit of 50.
    const QString tooLong(51, QChar('x'));
    typeName(tooLong);
    clickLibraryButton("cmdSaveLib");
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked().first().text,
             QString("The name of a table layout may have at most 50 characters."));
    QCOMPARE(prompter.asked().first().icon, Prompter::Icon::Critical);
    QVERIFY(storedRows().isEmpty());
    QCOMPARE(names()->count(), 0);
    // The name stays in the box, so the user can shorten it.
    QCOMPARE(names()->currentText(), tooLong);
    // The refusal must not leave the wait cursor behind either.
    QVERIFY(!QApplication::overrideCursor());
}

void TestTableEditorLibrary::pickingANameWithoutARow()
{
    openEditorOnNewDocument();
    designSavedTable("Prices");
    // The saved layout has 3 rows, so a 2 in the field afterwards shows that nothing was loaded.
    typeInto("txtNRows", "2");
    // Another program empties the library behind the window's list.
    {
        // The block closes this connection before the editor reads the library again.
        auto db = JetConnection::open(configdb::path());
        QVERIFY(db);
        QVERIFY(db->exec("DELETE FROM LibTable"));
    }
    ScriptedPrompter prompter;
    pickName(0);
    // A name whose row is gone changes nothing and brings up no message.
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("2"));
    QVERIFY(prompter.asked().isEmpty());
}

void TestTableEditorLibrary::deleteAsksFirst_data()
{
    // The answer travels as an int and is turned back into the enum in the test.
    QTest::addColumn<int>("answer");
    // The names left are given in sorted order, as the box lists them.
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << int(Prompter::Answer::Yes) << QStringList{"Other"};
    QTest::newRow("no") << int(Prompter::Answer::No) << QStringList{"Other", "Prices"};
}

void TestTableEditorLibrary::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    openEditorOnNewDocument();
    designSavedTable("Prices");
    typeName("Other");
    clickLibraryButton("cmdSaveLib");
    // "Other" sorts before "Prices", so index 1 is the layout saved first.
    pickName(1);
    QCOMPARE(names()->currentText(), QString("Prices"));
    // Deleting works on the library only, so this markup has to be the same after either answer.
    const QString shown = m_editor->tableHtml();

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer(answer));
    clickLibraryButton("cmdDeleteLib");
    QCOMPARE(prompter.asked().size(), 1);
    const ScriptedPrompter::Asked& question = prompter.asked().first();
    QCOMPARE(question.text, QString("Do you really want to delete this set-up ?"));
    QCOMPARE(question.title, kConfirm);
    QCOMPARE(question.buttons, Prompter::Buttons::YesNo);
    QCOMPARE(question.icon, Prompter::Icon::Question);

    QCOMPARE(listed(names()), left);
    QStringList stored;
    // Keeps the part before the first ":", which is the name.
    for (const QString& row : storedRows())
        stored << row.section(':', 0, 0);
    // The rows come in the order of adding, "Prices" before "Other", and need sorting to match the
    // expected list.
    stored.sort();
    QCOMPARE(stored, left);
    // The table shown stays as it is.
    QCOMPARE(m_editor->tableHtml(), shown);
    // After Yes the box is empty, since its name no longer stands for a layout; after No it keeps
    // the name.
    if (answer == int(Prompter::Answer::Yes))
        QCOMPARE(names()->currentText(), QString());
    else
        QCOMPARE(names()->currentText(), QString("Prices"));
}

// Told before the file is chosen, naming the field: a "|" in an attribute would shift every
// later field of the file.
void TestTableEditorLibrary::exportRefusesWhatTheFileCannotCarry()
{
    openEditorOnNewDocument();
    // The fields of a record are separated by "|", so this value could not be read back as one
    // field.
    typeInto("txtPropertiesTable", "title=\"a|b\"");
    typeName("Prices");
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    clickLibraryButton("cmdExportLib");
    // The single prompt is a message, so the save dialog was never reached and no path has to be
    // queued.
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked()[0].kind, ScriptedPrompter::Asked::Kind::Message);
    QVERIFY2(prompter.asked()[0].text.contains("Table properties <TABLE>"), qPrintable(prompter.asked()[0].text));
    QVERIFY(prompter.asked()[0].text.contains("\"|\""));
}

void TestTableEditorLibrary::exportWritesALibraryFile()
{
    openEditorOnNewDocument();
    // The blanks around the name show the difference between the proposed file name, which keeps
    // them, and the record, which does not.
    designSavedTable(" Prices ");
    const QString folder = m_fixture.env().root() + "/export";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/prices.zklb";

    ScriptedPrompter prompter;
    // One path is enough: the file does not exist yet, so no question about replacing it comes up.
    prompter.answerText(path);
    clickLibraryButton("cmdExportLib");
    QCOMPARE(prompter.asked().size(), 1);
    const ScriptedPrompter::Asked& dialog = prompter.asked().first();
    QCOMPARE(dialog.kind, ScriptedPrompter::Asked::Kind::SaveFile);
    QCOMPARE(dialog.title, QString("Export set-up"));
    QCOMPARE(dialog.proposed, QString("Letterwind Library (*.zklb)"));
    // The proposed file name keeps the blanks of the box; the record's name does not.
    QCOMPARE(dialog.folder, QString(" Prices .zklb"));

    const QByteArray bytes = TestEnvironment::readFile(path);
    // Two header lines come first, then the record: the trimmed name, the width 80, the colour in
    // the seventh field, and 2 and 1 for the text alignments in the sixteenth and seventeenth. A
    // field moved by one place would make older files unreadable.
    QVERIFY2(
        bytes.startsWith(
            "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nPrices|80|0|0|0|1|#c0c0c0||2|0|3|3||class=price|2|1|"),
        bytes.constData());
    QVERIFY(bytes.endsWith("\r\n"));
    // Two header lines and one record make three line ends, so the cell details stand on the
    // record's own line. In the next check, S and M are replaced by single bytes; encoded as UTF-8
    // those characters would take two bytes each and not match.
    QCOMPARE(bytes.count("\r\n"), 3);
    // The merged cell, in the single-byte code page.
    QVERIFY(bytes.contains(QByteArray("1,1S1;2S0S0M1,2S-1S0S0").replace('S', '\xa7').replace('M', '\xb5')));

    // A cancelled dialog writes nothing; an empty name asks nothing.
    QFile::remove(path);
    // This prompter takes over from the first, so its count starts at zero.
    ScriptedPrompter cancelled;
    cancelled.answerText(QString());
    control<QAction>("mnuExportFile")->trigger();
    QCOMPARE(cancelled.asked().size(), 1);
    QVERIFY(!QFile::exists(path));
    names()->clearEditText();
    control<QAction>("mnuExportFile")->trigger();
    // Still 1: without a name the export stops before it opens a dialog.
    QCOMPARE(cancelled.asked().size(), 1);

    // A file that cannot be written is reported.
    typeName("Prices");
    // The folder in this path does not exist, so the file cannot be created there.
    const QString unwritable = folder + "/no such folder/prices.zklb";
    ScriptedPrompter failing;
    failing.answerText(unwritable);
    clickLibraryButton("cmdExportLib");
    // The save dialog is the first prompt, the message about the failure the second.
    QCOMPARE(failing.asked().size(), 2);
    QVERIFY2(failing.asked().at(1).text.startsWith(unwritable + ": "),
             qPrintable(failing.asked().at(1).text));
    QCOMPARE(failing.asked().at(1).icon, Prompter::Icon::Critical);
    QVERIFY(!QFile::exists(unwritable));
}

void TestTableEditorLibrary::exportOverAnExistingFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<int>>("answers"); // to the replace question, in order
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("elsewhere"); // written to the second dialog's file

    const int yes = int(Prompter::Answer::Yes);
    const int no = int(Prompter::Answer::No);
    const int cancel = int(Prompter::Answer::Cancel);
    QTest::newRow("yes replaces") << QByteArray("old") << QList<int>{yes} << true << false;
    // No leads back to the save dialog, where a second path is given; the first file keeps its
    // content.
    QTest::newRow("no asks for another file") << QByteArray("old") << QList<int>{no} << false << true;
    // The same file is chosen again after No, so the question has to come a second time.
    QTest::newRow("no, then yes on the same file")
        << QByteArray("old") << QList<int>{no, yes} << true << false;
    QTest::newRow("cancel writes nothing") << QByteArray("old") << QList<int>{cancel} << false << false;
    // There is nothing to lose in an empty file, so it is overwritten without a question.
    QTest::newRow("an empty file is replaced unasked") << QByteArray() << QList<int>{} << true << false;
}

void TestTableEditorLibrary::exportOverAnExistingFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<int>, answers);
    QFETCH(bool, replaced);
    QFETCH(bool, elsewhere);
    openEditorOnNewDocument();
    designSavedTable("Prices");
    // writeFile() returns the path it wrote, so the file already exists when the export starts.
    const QString path = TestEnvironment::writeFile(m_fixture.env().root() + "/out/Prices.zklb", before);
    const QString other = m_fixture.env().root() + "/out/other.zklb";

    ScriptedPrompter prompter;
    prompter.answerText(path);
    // The answers are queued in the order in which they will be asked for. For No then Yes that is
    // the path, No, the path again, and Yes.
    for (int a : answers) {
        prompter.answer(Prompter::Answer(a));
        if (a == int(Prompter::Answer::No))
            prompter.answerText(elsewhere ? other : path);
    }
    clickLibraryButton("cmdExportLib");
    // Nothing queued may be left over and nothing may have been asked without an answer; together
    // these fix the number of dialogs.
    QCOMPARE(prompter.pendingAnswers(), 0);
    QCOMPARE(prompter.unanswered(), 0);

    int questions = 0;
    for (const ScriptedPrompter::Asked& asked : prompter.asked()) {
        // The save dialogs are recorded in the same list and are left out of the count.
        if (asked.kind != ScriptedPrompter::Asked::Kind::Message)
            continue;
        ++questions;
        // The question shows only the file name, not its folder.
        QCOMPARE(asked.text, QString("Prices.zklb\r\nFile already exists, do you want to replace it ?"));
        QCOMPARE(asked.title, kConfirm);
        QCOMPARE(asked.buttons, Prompter::Buttons::YesNoCancel);
        QCOMPARE(asked.icon, Prompter::Icon::Exclamation);
    }
    QCOMPARE(questions, int(answers.size()));
    const QByteArray now = TestEnvironment::readFile(path);
    QCOMPARE(now.startsWith("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nPrices|"), replaced);
    // When the file is not replaced it has to be unchanged to the byte, so it must not be emptied
    // before the question is answered.
    if (!replaced)
        QCOMPARE(now, before);
    QCOMPARE(QFile::exists(other), elsewhere);
    if (elsewhere)
        QVERIFY(
            TestEnvironment::readFile(other).startsWith("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nPrices|"));
}

void TestTableEditorLibrary::importAddsARow()
{
    openEditorOnNewDocument();
    designSavedTable("Prices");
    const QString exported = m_fixture.env().root() + "/prices.zklb";
    // The name comes from the box, with the extension added.
    QCOMPARE(exportTo(exported), QString("Prices.zklb"));
    // A file without an extension is read the same.
    const QString path = TestEnvironment::writeFile(m_fixture.env().root() + "/prices layout",
                                                    TestEnvironment::readFile(exported));

    // Something else on show when the import comes in.
    typeInto("txtNRows", "2");
    typeInto("txtTableWidth", "0");
    // With "New" in the box, the name "Prices" checked below can only come from the import.
    clickLibraryButton("cmdNewLib");

    ScriptedPrompter prompter;
    prompter.answerText(path);
    clickLibraryButton("cmdImportLib");
    QCOMPARE(prompter.asked().size(), 1);
    const ScriptedPrompter::Asked& dialog = prompter.asked().first();
    QCOMPARE(dialog.kind, ScriptedPrompter::Asked::Kind::OpenFile);
    QCOMPARE(dialog.title, QString("Import set-up"));
    QCOMPARE(dialog.proposed, QString("Letterwind Library (*.zklb)"));
    QVERIFY(!QApplication::overrideCursor());

    // Always a row of its own: the list shows the name twice, and the import is on show.
    QCOMPARE(storedRows(), (QStringList{"Prices:3:80:#c0c0c0:2:1", "Prices:3:80:#c0c0c0:2:1"}));
    // Importing does not look for a row of the same name, unlike saving, so two equal names are
    // possible here.
    QCOMPARE(listed(names()), (QStringList{"Prices", "Prices"}));
    QCOMPARE(names()->currentText(), QString("Prices"));
    QCOMPARE(control<QLineEdit>("txtNRows")->text(), QString("3"));
    // The width was set to 0 above, so the 80 shows that the imported layout was loaded into the
    // fields.
    QCOMPARE(control<QLineEdit>("txtTableWidth")->text(), QString("80"));
    QVERIFY(control<QAction>("mnuVAlignText2")->isChecked());
    QVERIFY(m_editor->tableHtml().contains(
        "<td colspan=\"2\"  align=\"center\" valign=\"bottom\" class=price>A1</td>"));

    // Saving updates both rows of the name, deleting removes both.
    typeInto("txtNRows", "4");
    // Saving goes by name, so both rows change from 3 to 4 table rows.
    clickLibraryButton("cmdSaveLib");
    QCOMPARE(storedRows(), (QStringList{"Prices:4:80:#c0c0c0:2:1", "Prices:4:80:#c0c0c0:2:1"}));
    prompter.answer(Prompter::Answer::Yes);
    // One question and one click remove both rows, because deleting goes by name too.
    clickLibraryButton("cmdDeleteLib");
    QVERIFY(storedRows().isEmpty());
    QCOMPARE(names()->count(), 0);

    // The dialog cancelled: nothing happens.
    const int asked = int(prompter.asked().size());
    prompter.answerText(QString());
    control<QAction>("mnuImportFile")->trigger();
    QCOMPARE(int(prompter.asked().size()), asked + 1);
    QVERIFY(storedRows().isEmpty());
}

void TestTableEditorLibrary::importRefusesAFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // It has the form of an exported record, so in the two cases that use it the version line
    // alone is the reason for the refusal.
    const QByteArray record = "Prices|80|0|0|0|1|#c0c0c0||2|0|3|3||||2|1|\r\n";
    QTest::newRow("another version") << QByteArray("[Letterwind V4.2]\r\n[ZkLb Table]\r\n" + record);
    // Differs from the right line in one capital letter: the version line is compared with regard
    // to case.
    QTest::newRow("version in other case") << QByteArray("[LetterWind V5.0.0]\r\n[ZkLb Table]\r\n" + record);
    // The record stops after its sixteenth field, so the second text alignment is missing.
    QTest::newRow("sixteen fields") << QByteArray(
        "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nPrices|80|0|0|0|1|#c0c0c0||2|0|3|3||||2\r\n");
    // The 7 stands in the sixteenth field, a text alignment, where an exported record has a number
    // such as 2.
    QTest::newRow("alignment out of range") << QByteArray(
        "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nPrices|80|0|0|0|1|#c0c0c0||2|0|3|3||||7|1|\r\n");
    QTest::newRow("headers only") << QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n");
    QTest::newRow("empty") << QByteArray();
    // A marker for the test and not file content: no file is written, so the path leads nowhere.
    QTest::newRow("no such file") << QByteArray("<missing>");
}

void TestTableEditorLibrary::importRefusesAFile()
{
    QFETCH(QByteArray, bytes);
    openEditorOnNewDocument();
    // One layout is stored first, so a refused import that still changed the library or the name
    // box would be noticed.
    typeName("Other");
    clickLibraryButton("cmdSaveLib");
    QString path = m_fixture.env().root() + "/refused.zklb";
    if (bytes != "<missing>")
        path = TestEnvironment::writeFile(path, bytes);

    ScriptedPrompter prompter;
    prompter.answerText(path);
    control<QAction>("mnuImportFile")->trigger();
    // The open dialog and one message. All the cases give the same text, whatever was wrong with
    // the file.
    QCOMPARE(prompter.asked().size(), 2);
    const ScriptedPrompter::Asked& message = prompter.asked().at(1);
    QCOMPARE(message.kind, ScriptedPrompter::Asked::Kind::Message);
    QCOMPARE(message.text, kRefused);
    QCOMPARE(message.icon, Prompter::Icon::Exclamation);
    QCOMPARE(message.buttons, Prompter::Buttons::Ok);
    QCOMPARE(message.title, QString());
    // Still the one row: a record that is refused must not be stored, not even in part.
    QCOMPARE(storedRows().size(), 1);
    QCOMPARE(listed(names()), QStringList{"Other"});
    QCOMPARE(names()->currentText(), QString("Other"));
    // The wait cursor has to be gone on this path as well.
    QVERIFY(!QApplication::overrideCursor());
}

void TestTableEditorLibrary::unusableConfigDatabase_data()
{
    // The kind also becomes part of the picture's file name further down.
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("missing") << "missing";
}

void TestTableEditorLibrary::unusableConfigDatabase()
{
    QFETCH(QString, kind);
    // The main window is running already; the editor opens the library only afterwards and so
    // meets the damage.
    QVERIFY(QFile::remove(configdb::path()));
    // A folder in the file's place exists but cannot be opened as a database. The garbage file
    // gets its length as a number, because the text has a zero byte inside and would otherwise end
    // there.
    if (kind == "folder")
        QVERIFY(QDir().mkpath(configdb::path()));
    else if (kind == "garbage")
        TestEnvironment::writeFile(configdb::path(),
                                   QByteArray("Standard Jet DB\0 not for this program", 38));

    ScriptedPrompter prompter;
    openEditorOnNewDocument();
    // Opening the editor must not bring up a message; the reason stands in a label in the window.
    QVERIFY(prompter.asked().isEmpty());
    QVERIFY(!names()->isEnabled());
    QVERIFY(!control<QToolBar>("tbLib")->isEnabled());
    QVERIFY(!control<QMenu>("mnuLib")->isEnabled());
    QVERIFY(!control<QMenu>("mnuLib")->menuAction()->isEnabled());
    // Why, beside the library's controls.
    auto* problem = control<QLabel>("lblLibraryProblem");
    QVERIFY(problem->isVisible());
    // The path tells the user which file is meant.
    QVERIFY2(problem->text().contains(configdb::path()), qPrintable(problem->text()));
    QVERIFY(control<QWidget>("frmLibTable")->grab().save("/tmp/table-library-" + kind + ".png"));

    // Designing, copying and inserting work as ever.
    typeInto("txtNRows", "3");
    // Each table row is introduced by one such comment in the markup, so counting them counts the
    // rows.
    QCOMPARE(m_editor->tableHtml().count("<!--Ligne "), 3);
    QTest::mouseClick(control<QPushButton>("cmdCopy"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), m_editor->tableHtml());
    // Taken before the click, because inserting closes the editor and m_editor is not to be used
    // after that.
    const QString table = m_editor->tableHtml();
    QTest::mouseClick(control<QPushButton>("cmdInsertTable"), Qt::LeftButton);
    // The editor closes through the event loop, so its absence is polled.
    QTRY_VERIFY(!TableEditorWindow::find(m_main));
    QVERIFY(m_document->bodyText().contains(table));
    QVERIFY(prompter.asked().isEmpty());
    // Nothing was made in its place.
    QCOMPARE(QFileInfo(configdb::path()).isDir(), kind == "folder");
    // Only the missing file is still missing: the editor must not create a new database on its
    // own.
    QCOMPARE(QFileInfo::exists(configdb::path()), kind != "missing");
}

void TestTableEditorLibrary::screenshotWithLibrary()
{
    // Resized before the editor opens, so the editor is laid out at its final size for the
    // picture.
    m_main->resize(1180, 860);
    openEditorOnNewDocument();
    designSavedTable("Price list");
    typeName("Opening hours");
    clickLibraryButton("cmdSaveLib");
    // "Opening hours" sorts before "Price list", so index 1 is the layout with the merged cell.
    pickName(1);
    QCOMPARE(names()->currentText(), QString("Price list"));
    // Set up before the change, so that the loading it sets off cannot be missed.
    QSignalSpy loaded(control<QWebEngineView>("wbViewTable"), &QWebEngineView::loadFinished);
    typeInto("txtCellPadding", "4");
    // wait() reports only a signal that arrives from now on; the second test accepts one that came
    // before.
    QVERIFY(loaded.wait(15000) || !loaded.isEmpty());
    // The end of loading does not mean that the page has been painted, so the web view gets a
    // moment before the window is grabbed.
    QTest::qWait(800);

    // The library row sits above the preview, the toolbar right of the names.
    auto* frame = control<QWidget>("frmLibTable");
    QVERIFY(frame->geometry().bottom() <= control<QWidget>("wbViewTable")->geometry().top());
    // Both positions are mapped to the frame, since x values relative to different parents could
    // not be compared.
    QVERIFY(control<QToolBar>("tbLib")->mapTo(frame, QPoint()).x() >=
            names()->mapTo(frame, QPoint()).x() + names()->width());

    const QImage shot = m_editor->window()->grab().toImage();
    // Without the variable, the pictures go under the temporary folder.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + "/table-editor-library.png"));
    QVERIFY(shot.save("/tmp/table-editor-library.png"));
}

LW_GUI_TEST_MAIN(TestTableEditorLibrary)
#include "test_TableEditorLibrary.moc"
