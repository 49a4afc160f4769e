/*
 * Tests the dialog in which a user picks a folder, a database file, a table and an e-mail field as
 * the recipient source of a mail document. Each test runs between init(), which builds a fresh
 * environment, database files and main window, and cleanup(), which tears them down. A test
 * creates a document, optionally gives it a source with bind(), opens the dialog with openFor()
 * and drives it through the choose helpers and click(). The choices must go from folder to file to
 * table to field, since each list is filled by the choice before it. Results are then read from
 * the document, the dialog's widgets and the stored registry values.
 */
#include "common/WindowStacking.h"
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "recipients/DataSourceDialog.h"
#include "shell/MainWindow.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <QTreeView>

using namespace lw;

namespace {

// The order matters: the lists are compared with this one entry by entry, so it has to match the
// order in which the dialog and the document show the columns of People.
const QStringList kPeopleFields{"Id",    "Name", "Email",   "Country", "Notes", "Active", "Age",
                                "Score", "Born", "Balance", "Level",   "Rank",  "Ratio",  "Amount"};
// The SQL form starts with a space. The tooltip of the condition mark is compared with this exact
// text, so the space counts.
const QString kCondition = QStringLiteral(" WHERE [Country] = 'NO'");
// The second form of the same condition. A document holds both, and the tests check that they are
// kept or dropped together.
const QString kStoredCondition = QStringLiteral("Country§10§0§NO");

QStringList texts(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Reads the entries below the view's root index, so just the folder on show counts. Sorting makes
// the result independent of the order in which the model delivers its rows.
QStringList listedFiles(const QListView* view)
{
    const QAbstractItemModel* model = view->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

// Returns an invalid index while the name is not listed, which lets chooseFile() poll until the
// folder has been read. The comparison is case-sensitive.
QModelIndex listedFile(const QListView* view, const QString& name)
{
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex file = model->index(row, 0, view->rootIndex());
        if (file.data().toString() == name)
            return file;
    }
    return {};
}

// Notes, for each message, whether the open data-source dialog was kept above every window
// while the message was up.
class StackingPrompter final : public Prompter
{
public:
    // Installs itself as the current prompter for as long as the object lives. The destructor sets
    // the instance to null and does not bring back an earlier prompter, so two of these must not
    // be nested.
    StackingPrompter() { Prompter::setInstance(this); }
    ~StackingPrompter() override { Prompter::setInstance(nullptr); }

    QList<bool> dialogOnTop;

    // Answers at once without opening a window, so the click that caused the message returns to
    // the test. One entry is added per message, which makes the length of the list the number of
    // messages.
    Answer message(const QString&, Buttons, Icon, const QString&) override
    {
        dialogOnTop << isWindowOnTop(DataSourceDialog::current());
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

class TestDataSourceDialog : public QObject
{
    Q_OBJECT

private slots:
    // Captions such as "Field :  Email" are compared as English text, so the language has to be
    // fixed before the first test.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void applyBindsTheDocument();
    void doubleClickOnAFieldApplies();
    void reopeningReselectsTheSource_data();
    void reopeningReselectsTheSource();
    void reopenedConditionIsKeptByApply();
    void anyNewChoiceDropsTheCondition_data();
    void anyNewChoiceDropsTheCondition();
    void cancelLeavesTheSourceAsItWas_data();
    void cancelLeavesTheSourceAsItWas();
    void unreadableFileKeepsTheDialogUsable();
    void dialogStaysAboveTheDocumentButNotAboveItsMessages();
    void showingForAnotherDocumentWorksForThatDocument();
    void closingTheDocumentUnloadsTheDialog();
    void rememberedPlace_data();
    void rememberedPlace();
    void loadDatabaseFields_data();
    void loadDatabaseFields();

private:
    MailDocumentWindow* newDocument();
    DataSourceDialog* openFor(MailDocumentWindow* document);
    // Gives the document a source as if it had been chosen earlier, without using the dialog.
    void bind(MailDocumentWindow* document, const QString& file, const QString& table, const QString& field,
              bool withCondition);
    static void chooseFolder(DataSourceDialog* dialog, const QString& folder);
    static void chooseFile(DataSourceDialog* dialog, const QString& name);
    static void chooseItem(QListWidget* list, const QString& text);
    static void click(DataSourceDialog* dialog, const char* button);

    // Declared before m_main, so that if both are still set at the end, the main window is
    // destroyed first and the environment it runs in outlives it.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainWindow> m_main;
    // Folder with the test databases, set anew by init(). Paths are compared as plain strings
    // built from it.
    QString m_lists;
};

// Each test gets its own folders, settings and main window, so nothing that one test stores or
// binds reaches the next.
void TestDataSourceDialog::init()
{
    // Drops a leftover environment before the new one is built. Assignment alone would construct
    // the new one while the old one still exists, which can happen when cleanup() returned early
    // at its check.
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    // The settings are global to the process, so changes made by the previous test are overwritten
    // with defaults here.
    appSettings() = SettingsRecord{};
    QVERIFY(reg::sSMTP.write("smtp.example.org"));

    m_lists = m_env->root() + "/lists";
    QVERIFY(QDir().mkpath(m_lists));
    QString error;
    QVERIFY2(RecipientsFixture::buildPeople(m_lists + "/people.db", &error), qPrintable(error));
    QVERIFY2(RecipientsFixture::build(m_lists + "/other.sqlite3",
                                      {"CREATE TABLE Contacts (Name TEXT(50), Mail TEXT(100))"}, &error),
             qPrintable(error));
    // Its extension gets it listed, but its content cannot be read as a database. The text file
    // after it must be filtered out of the list.
    TestEnvironment::writeFile(m_lists + "/broken.db", "this is no database");
    TestEnvironment::writeFile(m_lists + "/notes.txt", "not listed");
    // An empty second folder. Tests store it as the last place, so it can be told apart from the
    // folder of the source.
    QVERIFY(QDir().mkpath(m_env->root() + "/elsewhere"));

    m_main = std::make_unique<MainWindow>();
    QVERIFY(m_main->startUp({"letterwind"}));
    m_main->show();
    // Child widgets report isVisible() as true only when their window is shown too, and several
    // tests check labels inside the document windows.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestDataSourceDialog::cleanup()
{
    // With the flags cleared, no document counts as having unsaved changes when the main window
    // goes away.
    for (MailDocumentWindow* d : m_main->documents())
        d->document()->setModified(false);
    m_main.reset();
    // The dialog must not outlive the main window. A failure here returns at once and leaves m_env
    // to be released by the next init().
    QVERIFY(!DataSourceDialog::current());
    m_env.reset();
}

MailDocumentWindow* TestDataSourceDialog::newDocument()
{
    appSettings().m_html = false;
    return m_main->newDocument();
}

// Opens the dialog the way a user does, through the document's action. The action returns while
// the dialog is still open, so the test can go on working with it. The result is null if no dialog
// came up or it was not exposed in time. A dialog that is already open may be returned again.
DataSourceDialog* TestDataSourceDialog::openFor(MailDocumentWindow* document)
{
    document->findChild<QAction*>("cmdSelDatabase")->trigger();
    DataSourceDialog* dialog = DataSourceDialog::current();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

void TestDataSourceDialog::bind(MailDocumentWindow* document, const QString& file, const QString& table,
                                const QString& field, bool withCondition)
{
    document->document()->setDataSource({m_lists + "/" + file, table, field}, {withCondition ? kCondition : QString(), withCondition ? kStoredCondition : QString()});
    // appendDatabaseFields() adds to what is in the list, so without clearing first the fields of
    // an earlier source would stay in front.
    document->fieldList()->clear();
    // QVERIFY in a helper leaves just the helper. The test is marked as failed, but its caller
    // carries on with the next statement.
    QVERIFY(document->appendDatabaseFields(document->document()->dataSource().databasePath, table));
    document->showDataSource();
}

void TestDataSourceDialog::chooseFolder(DataSourceDialog* dialog, const QString& folder)
{
    auto* tree = dialog->findChild<QTreeView*>("objDir");
    // The cast is unchecked and relies on the tree using the file system model directly, with no
    // proxy model in between.
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    tree->setCurrentIndex(model->index(folder));
}

void TestDataSourceDialog::chooseFile(DataSourceDialog* dialog, const QString& name)
{
    auto* view = dialog->findChild<QListView*>("objFile");
    // QFileSystemModel reads folders in the background, so the file may appear only after some
    // turns of the event loop.
    QTRY_VERIFY(listedFile(view, name).isValid());
    // Looked up again after the wait, because an index is good only until the model changes.
    // Scrolling then brings the row into the viewport, where its rectangle can be clicked.
    const QModelIndex file = listedFile(view, name);
    view->scrollTo(file);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(file).center());
}

void TestDataSourceDialog::chooseItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // Without scrolling, a row further down could lie outside the viewport and the click would
    // miss it.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void TestDataSourceDialog::click(DataSourceDialog* dialog, const char* button)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
}

void TestDataSourceDialog::applyBindsTheDocument()
{
    MailDocumentWindow* d = newDocument();
    DataSourceDialog* dialog = openFor(d);
    QVERIFY(dialog);
    // Keeps track of the object itself. The dialog stops being the current one at once, but its
    // deletion comes later through the event loop, hence the waiting check at the end.
    const QPointer<DataSourceDialog> watch(dialog);
    QCOMPARE(dialog->m_document.data(), d->document());
    QCOMPARE(dialog->windowTitle(), QString("Select the source of the recipients email addresses"));
    auto* apply = dialog->findChild<QPushButton*>("cmdApply");
    auto* tables = dialog->findChild<QListWidget*>("lstTable");
    auto* fields = dialog->findChild<QListWidget*>("lstFields");
    QVERIFY(!apply->isEnabled());

    chooseFolder(dialog, m_lists);
    QCOMPARE(dialog->currentFolder(), m_lists);
    // The database files only, SQLite's own extensions included.
    QTRY_COMPARE(listedFiles(dialog->findChild<QListView*>("objFile")),
                 (QStringList{"broken.db", "other.sqlite3", "people.db"}));

    chooseFile(dialog, "people.db");
    // Customers is a saved query and is listed along with the tables.
    QCOMPARE(texts(tables), (QStringList{"People", "NoMail", "msysNotes", "Customers"}));
    chooseItem(tables, "People");
    QCOMPARE(texts(fields), kPeopleFields);
    // The document offers the columns as merge fields before anything is applied.
    QCOMPARE(texts(d->fieldList()), kPeopleFields);
    // Choosing a table has changed just the field list of the document. Its source is still unset,
    // and Apply stays disabled until a field is chosen too.
    QVERIFY(d->document()->dataSource().databasePath.isEmpty());
    QVERIFY(!apply->isEnabled());

    chooseItem(fields, "Email");
    QCOMPARE(dialog->findChild<QLabel*>("lblSelDataBase")->text(), QString("Field :  Email"));
    QVERIFY(apply->isEnabled());
    click(dialog, "cmdApply");

    QCOMPARE(d->document()->dataSource().databasePath, m_lists + "/people.db");
    QCOMPARE(d->document()->dataSource().table, QString("People"));
    QCOMPARE(d->document()->dataSource().emailField, QString("Email"));
    QVERIFY(d->document()->condition().sql.isEmpty());
    QVERIFY(d->document()->condition().stored.isEmpty());
    QVERIFY(d->document()->isModified());
    auto* caption = d->findChild<QLabel*>("lblDataSource");
    QCOMPARE(caption->text(), QString("Source : people.db\r\nTable : People\r\nField : Email"));
    QVERIFY(caption->isVisible());
    // Colours from a style are put into the palette when the widget is polished, so this has to
    // come before the palette is read.
    caption->ensurePolished();
    QCOMPARE(caption->palette().color(caption->foregroundRole()), QColor(0, 0, 255));
    QVERIFY(!d->findChild<QLabel*>("lblIsCondition")->isVisible());
    QVERIFY(d->fieldList()->isVisible());
    QCOMPARE(texts(d->fieldList()), kPeopleFields);
    // Applying stores the place for the next opening. The cancel test checks the opposite, that
    // the stored folder stays as it was.
    QCOMPARE(reg::LastDir.read(), m_lists);
    QCOMPARE(reg::LastDrive.read(), QStorageInfo(m_lists).rootPath());
    // Unloaded: the next opening starts afresh.
    QVERIFY(!DataSourceDialog::current());
    QTRY_VERIFY(!watch);
}

void TestDataSourceDialog::doubleClickOnAFieldApplies()
{
    MailDocumentWindow* d = newDocument();
    DataSourceDialog* dialog = openFor(d);
    chooseFolder(dialog, m_lists);
    chooseFile(dialog, "other.sqlite3");
    chooseItem(dialog->findChild<QListWidget*>("lstTable"), "Contacts");
    auto* fields = dialog->findChild<QListWidget*>("lstFields");
    const QListWidgetItem* mail = fields->findItems("Mail", Qt::MatchExactly).first();
    // A real double click starts with the press of a first click.
    const QPoint at = fields->visualItemRect(mail).center();
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(fields->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(d->document()->dataSource().databasePath, m_lists + "/other.sqlite3");
    QCOMPARE(d->document()->dataSource().table, QString("Contacts"));
    QCOMPARE(d->document()->dataSource().emailField, QString("Mail"));
    QVERIFY(!DataSourceDialog::current());
}

// Each row names a stored source and how much of it the dialog should find again. The search goes
// from folder to file to table to field and stops at the first part that is missing. With table
// "Former", for example, people.db is still chosen, but table and field stay empty.
void TestDataSourceDialog::reopeningReselectsTheSource_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("folderShown"); // empty: where browsing was last
    QTest::addColumn<QString>("fileChosen");
    QTest::addColumn<QString>("tableChosen");
    QTest::addColumn<QString>("fieldChosen");
    QTest::newRow("whole source") << "people.db" << "People" << "Email" << "lists" << "people.db" << "People"
                                  << "Email";
    QTest::newRow("saved query") << "people.db" << "Customers" << "Email" << "lists" << "people.db"
                                 << "Customers" << "Email";
    // The folder exists and is opened, but names are matched with their case: "People.db" does not
    // select people.db, so nothing below the file is chosen either.
    QTest::newRow("file name in another case") << "People.db" << "People" << "Email" << "lists" << ""
                                               << "" << "";
    QTest::newRow("table gone") << "people.db" << "Former" << "Email" << "lists" << "people.db" << ""
                                << "";
    QTest::newRow("table in another case") << "people.db" << "people" << "Email" << "lists" << "people.db"
                                           << "" << "";
    QTest::newRow("field gone") << "people.db" << "People" << "Mail" << "lists" << "people.db" << "People"
                                << "";
    // The path leads to a "gone" folder beside lists, which init() does not create. The dialog
    // then opens at the remembered folder.
    QTest::newRow("folder gone") << "../gone/people.db" << "People" << "Email" << "" << "" << "" << "";
}

void TestDataSourceDialog::reopeningReselectsTheSource()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, folderShown);
    QFETCH(QString, fileChosen);
    QFETCH(QString, tableChosen);
    QFETCH(QString, fieldChosen);
    // Differs from the folder of the source, so the check of currentFolder() shows which of the
    // two the dialog used.
    QVERIFY(reg::LastDir.write(m_env->root() + "/elsewhere"));
    MailDocumentWindow* d = newDocument();
    // Set directly and not through bind(), because some rows name a table or folder that does not
    // exist and bind() would fail on reading the fields.
    d->document()->setDataSource({m_lists + "/" + file, table, field}, {kCondition, kStoredCondition});
    // In place before the dialog opens, so that a message during opening would be recorded and
    // counted below.
    ScriptedPrompter prompter;

    DataSourceDialog* dialog = openFor(d);
    QCOMPARE(dialog->currentFolder(), folderShown.isEmpty() ? m_env->root() + "/elsewhere"
                                                            : m_env->root() + "/" + folderShown);
    auto* tree = dialog->findChild<QTreeView*>("objDir");
    QCOMPARE(static_cast<QFileSystemModel*>(tree->model())->filePath(tree->currentIndex()),
             dialog->currentFolder());
    QCOMPARE(dialog->selectedFile(), fileChosen);
    // The file list shows the chosen file, also once the folders around it have been read.
    auto* files = dialog->findChild<QListView*>("objFile");
    // Skipped for the missing folder, because "elsewhere" has no files and the wait would run into
    // its time limit.
    if (!folderShown.isEmpty())
        QTRY_VERIFY(!listedFiles(files).isEmpty());
    const QModelIndexList shown = files->selectionModel()->selectedIndexes();
    QCOMPARE(shown.isEmpty() ? QString() : shown.first().data().toString(), fileChosen);
    QCOMPARE(dialog->selectedTable(), tableChosen);
    QCOMPARE(dialog->selectedField(), fieldChosen);
    // The field is the last part to be found, so a chosen field means that file and table were
    // found as well. In the row "field gone" the table People is chosen but "Mail" is not, so this
    // is false and Apply must be disabled.
    const bool whole = !fieldChosen.isEmpty();
    QCOMPARE(dialog->findChild<QPushButton*>("cmdApply")->isEnabled(), whole);
    // The condition comes along only with the whole source.
    QCOMPARE(dialog->m_sqlCondition, whole ? kCondition : QString());
    QCOMPARE(dialog->m_storedCondition, whole ? kStoredCondition : QString());
    QCOMPARE(dialog->findChild<QLabel*>("lblIsCondition")->isVisible(), whole);
    // Whatever cannot be found is passed over in silence.
    QCOMPARE(prompter.asked().size(), 0);

    click(dialog, "cmdCancel");
    // Cancelling keeps the stored source even where the dialog could not find it, such as a table
    // that is gone.
    QCOMPARE(d->document()->dataSource().databasePath, m_lists + "/" + file);
    QCOMPARE(d->document()->dataSource().table, table);
    QCOMPARE(d->document()->condition().stored, kStoredCondition);
}

void TestDataSourceDialog::reopenedConditionIsKeptByApply()
{
    MailDocumentWindow* d = newDocument();
    bind(d, "people.db", "People", "Email", true);
    // Binding may leave the document marked as modified. Clearing the mark makes the last check
    // speak for Apply alone.
    d->document()->setModified(false);
    DataSourceDialog* dialog = openFor(d);
    click(dialog, "cmdApply");
    QCOMPARE(d->document()->condition().sql, kCondition);
    QCOMPARE(d->document()->condition().stored, kStoredCondition);
    auto* mark = d->findChild<QLabel*>("lblIsCondition");
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->toolTip(), kCondition);
    // Nothing changed, so nothing is to be saved.
    QVERIFY(!d->document()->isModified());
}

void TestDataSourceDialog::anyNewChoiceDropsTheCondition_data()
{
    // The first word is the kind of choice and the rest is the name to choose. The second column
    // tells whether a field is still selected afterwards, so that Apply can be used.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("applies");
    // Clicking the field that is already selected counts as a new choice too and drops the
    // condition.
    QTest::newRow("same field again") << "field Email" << true;
    QTest::newRow("another field") << "field Name" << true;
    QTest::newRow("another table") << "table NoMail" << false;
    QTest::newRow("another file") << "file other.sqlite3" << false;
    QTest::newRow("another folder") << "folder" << false;
    QTest::newRow("the drive") << "drive" << false;
}

void TestDataSourceDialog::anyNewChoiceDropsTheCondition()
{
    QFETCH(QString, choice);
    QFETCH(bool, applies);
    MailDocumentWindow* d = newDocument();
    bind(d, "people.db", "People", "Email", true);
    DataSourceDialog* dialog = openFor(d);
    QCOMPARE(dialog->m_sqlCondition, kCondition);

    // "file other.sqlite3" gives "file" and "other.sqlite3". For "folder" and "drive" the name is
    // empty and is not used.
    const QString what = choice.section(' ', 0, 0);
    const QString name = choice.section(' ', 1);
    // For the drive, the signal is emitted by hand: QComboBox sends activated() on a user's choice
    // and not when the index is set from code.
    if (what == "field")
        chooseItem(dialog->findChild<QListWidget*>("lstFields"), name);
    else if (what == "table")
        chooseItem(dialog->findChild<QListWidget*>("lstTable"), name);
    else if (what == "file")
        chooseFile(dialog, name);
    else if (what == "folder")
        chooseFolder(dialog, m_env->root() + "/elsewhere");
    else
        emit dialog->findChild<QComboBox*>("objDrive")->activated(0);

    QVERIFY(dialog->m_sqlCondition.isEmpty());
    QVERIFY(dialog->m_storedCondition.isEmpty());
    QVERIFY(!dialog->findChild<QLabel*>("lblIsCondition")->isVisible());
    auto* apply = dialog->findChild<QPushButton*>("cmdApply");
    QCOMPARE(apply->isEnabled(), applies);
    if (what == "folder" || what == "drive") {
        QCOMPARE(dialog->findChild<QListWidget*>("lstTable")->count(), 0);
        QCOMPARE(dialog->selectedFile(), QString());
    }
    // NoMail has two columns, Name and Email. After a new file, folder or drive no table is
    // chosen, so the field list must be empty. A field choice leaves the list alone and is not
    // checked.
    if (what != "field")
        QCOMPARE(dialog->findChild<QListWidget*>("lstFields")->count(), what == "table" ? 2 : 0);
    if (!applies)
        return;
    click(dialog, "cmdApply");
    // For the row "same field again" the field is the one it was before, and the lost condition is
    // the whole effect of applying.
    QCOMPARE(d->document()->dataSource().emailField, name);
    QVERIFY(d->document()->condition().sql.isEmpty());
    QVERIFY(d->document()->condition().stored.isEmpty());
    QVERIFY(!d->findChild<QLabel*>("lblIsCondition")->isVisible());
}

void TestDataSourceDialog::cancelLeavesTheSourceAsItWas_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestDataSourceDialog::cancelLeavesTheSourceAsItWas()
{
    QFETCH(QString, how);
    MailDocumentWindow* d = newDocument();
    bind(d, "people.db", "People", "Email", true);
    // Taken before the dialog opens, to be compared with the caption after it has been left.
    const QString caption = d->findChild<QLabel*>("lblDataSource")->text();
    QVERIFY(reg::LastDir.write(m_env->root() + "/elsewhere"));
    DataSourceDialog* dialog = openFor(d);
    // Another table and a field are chosen first, so there is something to discard. The document's
    // merge fields follow the table at once, and leaving the dialog has to undo that.
    chooseItem(dialog->findChild<QListWidget*>("lstTable"), "NoMail");
    QCOMPARE(texts(d->fieldList()), (QStringList{"Name", "Email"}));
    chooseItem(dialog->findChild<QListWidget*>("lstFields"), "Email");
    if (how == "cancel")
        click(dialog, "cmdCancel");
    else if (how == "escape")
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->close();

    QVERIFY(!DataSourceDialog::current());
    QCOMPARE(d->document()->dataSource().databasePath, m_lists + "/people.db");
    QCOMPARE(d->document()->dataSource().table, QString("People"));
    QCOMPARE(d->document()->dataSource().emailField, QString("Email"));
    QCOMPARE(d->document()->condition().sql, kCondition);
    QCOMPARE(d->document()->condition().stored, kStoredCondition);
    QCOMPARE(d->findChild<QLabel*>("lblDataSource")->text(), caption);
    QVERIFY(d->findChild<QLabel*>("lblIsCondition")->isVisible());
    // The merge fields are those of the table the document is bound to again.
    QCOMPARE(texts(d->fieldList()), kPeopleFields);
    QCOMPARE(reg::LastDir.read(), m_env->root() + "/elsewhere");
}

void TestDataSourceDialog::unreadableFileKeepsTheDialogUsable()
{
    MailDocumentWindow* d = newDocument();
    DataSourceDialog* dialog = openFor(d);
    chooseFolder(dialog, m_lists);
    // Installed just before the click on the broken file, so the one recorded message belongs to
    // that file.
    ScriptedPrompter prompter;
    chooseFile(dialog, "broken.db");
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY2(prompter.asked()[0].text.contains(m_lists + "/broken.db"), qPrintable(prompter.asked()[0].text));
    QCOMPARE(dialog->findChild<QListWidget*>("lstTable")->count(), 0);
    QVERIFY(!dialog->findChild<QPushButton*>("cmdApply")->isEnabled());
    QVERIFY(dialog->isVisible());
    // An override cursor holds for the whole application, so one left behind by the failed read
    // would stay after the message.
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    chooseFile(dialog, "people.db");
    QCOMPARE(dialog->findChild<QListWidget*>("lstTable")->count(), 4);
}

void TestDataSourceDialog::dialogStaysAboveTheDocumentButNotAboveItsMessages()
{
    MailDocumentWindow* d = newDocument();
    DataSourceDialog* dialog = openFor(d);
    QVERIFY(isWindowOnTop(dialog));
    chooseFolder(dialog, m_lists);
    // Taken once the folder is chosen, as the place the dialog must still have after the message.
    // In Qt, changing a window's stay-on-top flag hides the window, so visibility and geometry are
    // both checked.
    const QRect place = dialog->geometry();
    StackingPrompter prompter;
    chooseFile(dialog, "broken.db");
    // One entry, and it is false: a single message came up and the dialog had given up its top
    // place by then. The next check wants it back on top.
    QCOMPARE(prompter.dialogOnTop, QList<bool>{false});
    QVERIFY(isWindowOnTop(dialog));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->geometry(), place);
    chooseFile(dialog, "people.db");
    QCOMPARE(dialog->findChild<QListWidget*>("lstTable")->count(), 4);
}

void TestDataSourceDialog::showingForAnotherDocumentWorksForThatDocument()
{
    MailDocumentWindow* first = newDocument();
    bind(first, "people.db", "People", "Email", true);
    MailDocumentWindow* second = newDocument();
    bind(second, "other.sqlite3", "Contacts", "Mail", false);

    DataSourceDialog* dialog = openFor(first);
    chooseItem(dialog->findChild<QListWidget*>("lstTable"), "NoMail");
    QCOMPARE(texts(first->fieldList()), (QStringList{"Name", "Email"}));
    // Shown again for the same document, it keeps what the user has chosen.
    QCOMPARE(openFor(first), dialog);
    QCOMPARE(dialog->selectedTable(), QString("NoMail"));

    // The same dialog object moves over to the second document and loads that document's source,
    // dropping what was chosen for the first.
    QCOMPARE(openFor(second), dialog);
    QCOMPARE(dialog->m_document.data(), second->document());
    QCOMPARE(dialog->selectedFile(), QString("other.sqlite3"));
    QCOMPARE(dialog->selectedTable(), QString("Contacts"));
    QCOMPARE(dialog->selectedField(), QString("Mail"));
    // The second document was bound without a condition, so the one from the first must not be
    // carried over.
    QVERIFY(dialog->m_sqlCondition.isEmpty());
    QVERIFY(!dialog->findChild<QLabel*>("lblIsCondition")->isVisible());
    // Switching away undoes the preview: the first document had shown Name and Email of NoMail and
    // now lists the columns of People again.
    QCOMPARE(texts(first->fieldList()), kPeopleFields);

    chooseItem(dialog->findChild<QListWidget*>("lstFields"), "Name");
    click(dialog, "cmdApply");
    QCOMPARE(second->document()->dataSource().emailField, QString("Name"));
    // Applying must write to the second document alone. The first keeps its table, field and
    // condition.
    QCOMPARE(first->document()->dataSource().table, QString("People"));
    QCOMPARE(first->document()->dataSource().emailField, QString("Email"));
    QCOMPARE(first->document()->condition().sql, kCondition);
}

void TestDataSourceDialog::closingTheDocumentUnloadsTheDialog()
{
    MailDocumentWindow* d = newDocument();
    DataSourceDialog* dialog = openFor(d);
    QPointer<DataSourceDialog> watch(dialog);
    chooseFolder(dialog, m_lists);
    chooseFile(dialog, "people.db");
    // An unmodified document can be closed without a question about saving, which nothing here
    // would answer.
    d->document()->setModified(false);
    QVERIFY(m_main->mdiArea()->subWindowList().first()->close());
    QTRY_VERIFY(m_main->documents().isEmpty());
    // Windows closed in Qt may be deleted later by the event loop, so the test waits for the
    // dialog to go instead of checking once.
    QTRY_VERIFY(!watch);
    QVERIFY(!DataSourceDialog::current());
}

void TestDataSourceDialog::rememberedPlace_data()
{
    QTest::addColumn<QString>("lastDrive");
    QTest::addColumn<QString>("lastDir");
    QTest::addColumn<QString>("folder"); // "<lists>" or "<drive>"
    // This row is the one where the remembered folder exists. In the others the folder is missing
    // or empty, and the dialog falls back to the root of the volume that holds the program folder.
    QTest::newRow("remembered folder") << "/" << "<lists>" << "<lists>";
    QTest::newRow("folder gone") << "/" << "<lists>/gone" << "<drive>";
    QTest::newRow("nothing remembered") << "" << "" << "<drive>";
    // A plain folder is given as the drive here. It is not the root of a volume, so it must not be
    // taken as one.
    QTest::newRow("drive gone") << "<lists>" << "" << "<drive>";
    QTest::newRow("values of another system") << "C:\\" << "C:\\Lists" << "<drive>";
}

void TestDataSourceDialog::rememberedPlace()
{
    QFETCH(QString, lastDrive);
    QFETCH(QString, lastDir);
    QFETCH(QString, folder);
    const QString programDrive = QStorageInfo(m_env->programFolder()).rootPath();
    // Qt Test calls the data function before init(), when the folder of the current run is not
    // known yet. The rows therefore hold placeholders: "<lists>/gone" becomes a path below m_lists
    // here.
    lastDrive.replace("<lists>", m_lists);
    lastDir.replace("<lists>", m_lists);
    folder.replace("<lists>", m_lists).replace("<drive>", programDrive);
    QVERIFY(reg::LastDrive.write(lastDrive));
    QVERIFY(reg::LastDir.write(lastDir));

    // A new document has no source, so the starting place can come only from the stored values or
    // the fallback.
    DataSourceDialog* dialog = openFor(newDocument());
    QCOMPARE(dialog->currentFolder(), folder);
    QCOMPARE(dialog->currentDrive(), QStorageInfo(folder).rootPath());
    QVERIFY(dialog->selectedFile().isEmpty());
    QVERIFY(!dialog->findChild<QPushButton*>("cmdApply")->isEnabled());
}

void TestDataSourceDialog::loadDatabaseFields_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    // The expected return value. Where it is false, the list of appended fields is empty: a failed
    // read must leave the document's list untouched.
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("appended");
    QTest::newRow("table") << "people.db" << "NoMail" << true << QStringList{"Name", "Email"};
    QTest::newRow("saved query") << "people.db" << "Customers" << true
                                 << QStringList{"Name", "Email", "Country"};
    QTest::newRow("neither") << "people.db" << "Nobody" << false << QStringList{};
    QTest::newRow("no database") << "broken.db" << "People" << false << QStringList{};
    QTest::newRow("missing file") << "missing.db" << "People" << false << QStringList{};
}

void TestDataSourceDialog::loadDatabaseFields()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(bool, read);
    QFETCH(QStringList, appended);
    MailDocumentWindow* d = newDocument();
    // A field that is there beforehand shows that new ones are added behind it and do not replace
    // it. For NoMail the list becomes Before, Name, Email.
    d->document()->setMergeFields({"Before"});
    QString error;
    QCOMPARE(d->appendDatabaseFields(m_lists + "/" + file, table, &error), read);
    QCOMPARE(texts(d->fieldList()), QStringList{"Before"} + appended);
    // The error text must be filled exactly when reading fails.
    QCOMPARE(error.isEmpty(), read);
    // SQLite by default creates a file that does not exist when it is opened for writing, so a
    // mistyped path could leave an empty database behind.
    QVERIFY(!QFileInfo::exists(m_lists + "/missing.db"));
}

// The class uses Q_OBJECT inside a .cpp file, so the code generated by moc has to be included
// after it for the test to link.
LW_GUI_TEST_MAIN(TestDataSourceDialog)
#include "test_DataSourceDialog.moc"
