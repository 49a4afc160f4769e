/*
 * Drives the tag page of the options dialog with simulated clicks and keystrokes, then compares
 * the on-screen list and fields with the LibTag table, which is read separately from the
 * configuration database. Each test runs between init(), which creates the prompter and starts the
 * main window fixture, and cleanup(), which stops it and checks the prompter. Opening the page on
 * an empty table stores four default tags, and the later tests build their row numbers and counts
 * on those four. The last two tests move on to document windows, where tags are inserted into the
 * body or stripped from it.
 */
#include "settings/OptionsDialog.h"
#include "shell/MainWindow.h"

#include "database/JetConnection.h"
#include "document/MailDocumentWindow.h"
#include "settings/ConfigDatabase.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace lw;

namespace {

// Looks the control up by object name at any depth below the window. A missing name or a wrong
// type ends the whole run through qFatal, so callers use the result without a null check. Asking
// for QWidget accepts any kind of control, which is enough for clicks and enabled checks.
template <typename T>
T* control(QWidget* window, const char* name)
{
    auto* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// NumTag:Tag:Description of every row, in NumTag order.
QStringList rows()
{
    // Opens its own connection instead of asking the dialog, so it shows what was really stored. A
    // failed open or query gives an empty list, just as an empty table does.
    QStringList list;
    auto db = JetConnection::open(configdb::path());
    auto q = db ? db->select("SELECT NumTag, Tag, Description FROM LibTag ORDER BY NumTag") : std::nullopt;
    while (q && q->next())
        list << QString("%1:%2:%3")
                    .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString());
    return list;
}

// Joins the two visible columns without NumTag, so its entries read "<p>:Paragraph start" where
// rows() gives "2:<p>:Paragraph start".
QStringList listed(QTreeWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        items << list->topLevelItem(i)->text(0) + ":" + list->topLevelItem(i)->text(1);
    return items;
}

// Sends a real mouse event, which a disabled button ignores, so the button must be enabled
// beforehand for the click to have an effect.
void click(QWidget* window, const char* name)
{
    QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}

} // namespace

class TestTagLibraryEditor : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts in these tests are English literals, so the language is fixed once before
    // the first test.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void emptyLibraryShowsTheDefaultTags();
    void newTagIsAppended();
    void editedTagKeepsItsNumber();
    void deletionRenumbers_data();
    void deletionRenumbers();
    void deleteKeyInTheList();
    void defaultAsksFirst();
    void documentListInsertsTags();
    void deleteAllTagsCommand();

private:
    OptionsDialog* openTags();
    void typeTag(OptionsDialog* options, const QString& tag, const QString& comment);

    std::unique_ptr<ScriptedPrompter> m_prompter;
    MainWindowFixture m_fixture;
    // Borrowed from m_fixture: set again by init() and not to be used once cleanup() has stopped
    // the fixture.
    MainWindow* m_main = nullptr;
};

void TestTagLibraryEditor::init()
{
    // The prompter is created before the fixture starts and released after it stops, so it
    // outlives the main window's whole run.
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
}

void TestTagLibraryEditor::cleanup()
{
    m_fixture.stop();
    // Checked after the stop, so that anything asked while the window closes is counted too.
    QCOMPARE(m_prompter->unanswered(), 0);
    m_prompter.reset();
}

OptionsDialog* TestTagLibraryEditor::openTags()
{
    // trigger() runs directly connected slots before it returns, so the dialog can be fetched on
    // the next line. The tests can only go on because opening it does not block.
    m_main->findChild<QAction*>("mnuTagLibrary")->trigger();
    return m_main->optionsDialog();
}

// Replaces both texts by keystrokes, which raise the same edit signals as a user's typing. The
// fields must already be unlocked with cmdNewTag or cmdEditTag, because disabled fields ignore
// keys.
void TestTagLibraryEditor::typeTag(OptionsDialog* options, const QString& tag, const QString& comment)
{
    auto* txtTag = control<QLineEdit>(options, "txtTag");
    auto* txtComment = control<QLineEdit>(options, "txtComment");
    txtTag->selectAll();
    QTest::keyClick(txtTag, Qt::Key_Backspace);
    QTest::keyClicks(txtTag, tag);
    txtComment->selectAll();
    QTest::keyClick(txtComment, Qt::Key_Backspace);
    QTest::keyClicks(txtComment, comment);
}

void TestTagLibraryEditor::emptyLibraryShowsTheDefaultTags()
{
    QVERIFY(rows().isEmpty()); // a fresh Config.zk
    OptionsDialog* options = openTags();
    QCOMPARE(control<QTabWidget>(options, "sstabOptions")->currentIndex(), 1);
    auto* list = control<QTreeWidget>(options, "lstTag");
    QCOMPARE(listed(list), (QStringList{"&nbsp;:Space", "<p>:Paragraph start", "</p>:Paragraph end",
                                        "<hr>:Horizontal line"}));
    // The defaults are not just displayed: opening the page has also written them to the table.
    QCOMPARE(rows().size(), 4);
    QCOMPARE(list->headerItem()->text(0), QString("Tag : "));
    QCOMPARE(list->headerItem()->text(1), QString("Comment : "));
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(control<QLineEdit>(options, "txtTag")->text(), QString("&nbsp;"));
    QCOMPARE(control<QLineEdit>(options, "txtComment")->text(), QString("Space"));
    QVERIFY(!control<QLineEdit>(options, "txtTag")->isEnabled());
    QVERIFY(!control<QLineEdit>(options, "txtComment")->isEnabled());
    // The first row is current but was not clicked, and deletion is still off. deletionRenumbers()
    // clicks a row and then finds the button enabled.
    QVERIFY(!control<QWidget>(options, "cmdDelTag")->isEnabled());
    for (const char* name : {"cmdNewTag", "cmdEditTag", "cmdSaveTag", "cmdDefaultTag"})
        QVERIFY2(control<QWidget>(options, name)->isEnabled(), name);
    QCOMPARE(control<QLineEdit>(options, "txtTag")->maxLength(), 50);
}

void TestTagLibraryEditor::newTagIsAppended()
{
    OptionsDialog* options = openTags();
    auto* save = control<QWidget>(options, "cmdSaveTag");
    click(options, "cmdNewTag");
    QVERIFY(options->m_newTag);
    QCOMPARE(control<QLineEdit>(options, "txtTag")->text(), QString());
    for (const char* name : {"cmdNewTag", "cmdEditTag", "cmdSaveTag", "cmdDelTag"})
        QVERIFY2(!control<QWidget>(options, name)->isEnabled(), name);
    QTest::keyClicks(control<QLineEdit>(options, "txtTag"), "<b>");
    QVERIFY(!save->isEnabled()); // a comment is still missing
    // An apostrophe ends a quoted SQL literal unless it is escaped or bound, so this text also
    // checks that saving preserves it.
    QTest::keyClicks(control<QLineEdit>(options, "txtComment"), "it's bold");
    QVERIFY(save->isEnabled());
    click(options, "cmdSaveTag");

    // Four defaults come first, so the new tag gets number 5 at index 4. value() returns an empty
    // string for a missing row, which makes the comparison fail instead of reading out of range.
    QCOMPARE(rows().value(4), QString("5:<b>:it's bold"));
    auto* list = control<QTreeWidget>(options, "lstTag");
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->currentItem(), list->topLevelItem(4));
    QCOMPARE(control<QLineEdit>(options, "txtComment")->text(), QString("it's bold"));
    QVERIFY(!options->m_newTag);
    QVERIFY(!control<QLineEdit>(options, "txtTag")->isEnabled());
    QVERIFY(!save->isEnabled());
    QVERIFY(control<QWidget>(options, "cmdDelTag")->isEnabled());
}

void TestTagLibraryEditor::editedTagKeepsItsNumber()
{
    OptionsDialog* options = openTags();
    auto* list = control<QTreeWidget>(options, "lstTag");
    // The viewport receives an item view's mouse events, and visualItemRect() is expressed in its
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    click(options, "cmdEditTag");
    QVERIFY(control<QLineEdit>(options, "txtTag")->isEnabled());
    QVERIFY(!control<QWidget>(options, "cmdDelTag")->isEnabled());
    typeTag(options, "<br>", "line break");
    click(options, "cmdSaveTag");
    // Only the text of row 1 changes; the edited tag keeps its number and the other three rows
    // stay as they were.
    QCOMPARE(rows(), (QStringList{"1:<br>:line break", "2:<p>:Paragraph start", "3:</p>:Paragraph end",
                                  "4:<hr>:Horizontal line"}));
    // After a save the last tag is the one shown.
    QCOMPARE(list->currentItem(), list->topLevelItem(3));
    QCOMPARE(control<QLineEdit>(options, "txtTag")->text(), QString("<hr>"));
}

void TestTagLibraryEditor::deletionRenumbers_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("shown");
    // Removing <p>, number 2, closes the gap: </p> moves from 3 to 2 and <hr> from 4 to 3.
    QTest::newRow("second") << 1
                            << QStringList{"1:&nbsp;:Space", "2:</p>:Paragraph end", "3:<hr>:Horizontal line"}
                            << "&nbsp;";
    // Removing number 1 shifts all three remaining tags down by one, so <p> becomes the first row
    // and the one shown.
    QTest::newRow("first") << 0
                           << QStringList{"1:<p>:Paragraph start", "2:</p>:Paragraph end",
                                          "3:<hr>:Horizontal line"}
                           << "<p>";
}

void TestTagLibraryEditor::deletionRenumbers()
{
    QFETCH(int, row);
    QFETCH(QStringList, after);
    QFETCH(QString, shown);
    OptionsDialog* options = openTags();
    auto* list = control<QTreeWidget>(options, "lstTag");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(row)).center());
    QVERIFY(control<QWidget>(options, "cmdDelTag")->isEnabled());
    click(options, "cmdDelTag");
    QCOMPARE(rows(), after);
    QCOMPARE(list->topLevelItemCount(), 3);
    // Index 1 falls back to the row before it, and index 0 has none before it, so both cases end
    // on the first row. In deleteKeyInTheList(), removing index 3 likewise ends on index 2.
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(control<QLineEdit>(options, "txtTag")->text(), shown);
}

void TestTagLibraryEditor::deleteKeyInTheList()
{
    OptionsDialog* options = openTags();
    auto* list = control<QTreeWidget>(options, "lstTag");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(3)).center());
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(rows().size(), 3);
    QCOMPARE(list->currentItem(), list->topLevelItem(2));
    // Backspace deletes as well, and acts on the row that became current after the first deletion,
    // here </p>, without another click.
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(rows(), (QStringList{"1:&nbsp;:Space", "2:<p>:Paragraph start"}));
}

void TestTagLibraryEditor::defaultAsksFirst()
{
    OptionsDialog* options = openTags();
    click(options, "cmdNewTag");
    typeTag(options, "<i>", "mine");
    click(options, "cmdSaveTag");
    QCOMPARE(rows().size(), 5);

    // The answer is queued before the click because the question comes up while the click is being
    // handled.
    m_prompter->answer(Prompter::Answer::No);
    click(options, "cmdDefaultTag");
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].text, QString("WARNING : ALL YOUR PERSONNAL TAGS WILL BE DELETED !\r\n"
                                                  "                  Are you sure you want to proceed ?"));
    QCOMPARE(m_prompter->asked()[0].title, QString("Confirm !"));
    QCOMPARE(m_prompter->asked()[0].buttons, Prompter::Buttons::YesNo);
    // Refusing keeps the added tag: four defaults plus "<i>" still make five rows.
    QCOMPARE(rows().size(), 5);

    m_prompter->answer(Prompter::Answer::Yes);
    click(options, "cmdDefaultTag");
    QCOMPARE(rows(), (QStringList{"1:&nbsp;:Space", "2:<p>:Paragraph start", "3:</p>:Paragraph end",
                                  "4:<hr>:Horizontal line"}));
    QCOMPARE(control<QTreeWidget>(options, "lstTag")->topLevelItemCount(), 4);
}

void TestTagLibraryEditor::documentListInsertsTags()
{
    // The tag is saved before the document window is created, and the window's own list then shows
    // it as a fifth entry.
    OptionsDialog* options = openTags();
    click(options, "cmdNewTag");
    typeTag(options, "[logo]", "the logo");
    click(options, "cmdSaveTag");

    appSettings().m_html = true;
    MailDocumentWindow* d = m_main->newDocument();
    // The same object name exists in the dialog; searching below the document window picks that
    // window's list.
    auto* list = control<QTreeWidget>(d, "lstTag");
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->topLevelItem(4)->text(0), QString("[logo]"));
    QCOMPARE(list->topLevelItem(4)->text(1), QString("the logo"));

    d->setBodyText("ab");
    // An empty selection at position 1 puts the insertion point between "a" and "b", hence
    // "a[logo]b" at the end.
    d->setBodySelection(1, 0);
    const QPoint at = list->visualItemRect(list->topLevelItem(4)).center();
    // A real double-click starts with a press; QTest's double-click alone lacks it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(d->bodyText(), QString("a[logo]b"));
}

void TestTagLibraryEditor::deleteAllTagsCommand()
{
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    const QString body = "<P class=\"x\">Hi&nbsp;there</p>";
    d->setBodyText(body);
    QAction* command = m_main->findChild<QAction*>("mnuDelAllTag");

    m_prompter->answer(Prompter::Answer::No);
    command->trigger();
    QCOMPARE(d->bodyText(), body);

    m_prompter->answer(Prompter::Answer::Yes);
    command->trigger();
    QCOMPARE(m_prompter->asked().last().text,
             QString("This action cannot be cancelled, do you want to continue anyway? "));
    // The uppercase opening tag goes together with its attribute, as does the closing tag.
    // "&nbsp;" is removed without leaving a space, so "Hi" and "there" join up.
    QCOMPARE(d->bodyText(), QString("Hithere"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included here
// as well.
LW_GUI_TEST_MAIN(TestTagLibraryEditor)
#include "test_TagLibraryEditor.moc"
