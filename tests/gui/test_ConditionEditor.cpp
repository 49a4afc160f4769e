/*
 * Plays a user who builds a recipients condition in the editor, then checks the rows shown, the
 * SQL made from them and what the document keeps. init() builds two small databases and a letter
 * bound to the first; open() shows the editor for that letter and stores it in m_editor, through
 * which the helpers find the controls by name. A condition exists in two forms, the SQL text and a
 * stored form, and several tests run the stored form against the database again to see that it
 * selects the same records. Message boxes are caught by a ScriptedPrompter, which has to exist
 * before the step that raises the box.
 */
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "recipients/ConditionEditor.h"
#include "shell/MainWindow.h"

#include "common/WidgetPrompter.h"
#include "database/JetConnection.h"
#include "recipients/ConditionForms.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "XServerUser.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace lw;

namespace {

// The three texts are built from escapes and code points, so the expected values do not depend on
// how this source file is encoded.
const QString kCrLf = QStringLiteral("\r\n");
const QString kPound = QString(QChar(0x00A3));
const QString kSection = QString(QChar(0x00A7));

// A stored form written readably: "|" for "§" and "#0#"/"#1#" for the links.
QString stored(QString readable)
{
    // "Country|10|0|NO#0#Age|4|2|30" becomes two conditions of four parts each (field, type code,
    // operator position, value) with link 0, AND, between pound signs. A value that itself holds
    // "|" or "#0#" would be changed as well, so such values cannot be written this way.
    readable.replace("#0#", kPound + "0" + kPound).replace("#1#", kPound + "1" + kPound);
    return readable.replace('|', kSection);
}

// Reads the cells of one column from top to bottom, hidden columns included, as the text comes
// from the items and not from what is painted.
QStringList column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

QStringList choices(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test and each data row,
// so every row starts with new databases, a new main window and a new letter.
class TestConditionEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldListShowsNamesAndTypes();
    void operatorsOfferedByFieldType_data();
    void operatorsOfferedByFieldType();
    void conditionsHandedToTheDocument_data();
    void conditionsHandedToTheDocument();
    void notYetSentOnTheStatusColumn();
    void refusals_data();
    void refusals();
    void booleanKeywordsAndNumbersAccepted_data();
    void booleanKeywordsAndNumbersAccepted();
    void insertWantsAValueAndAChoice();
    void insertAlternatesConditionsAndLinks();
    void addAfterAConditionSaysALinkComesFirst();
    void removeRules_data();
    void removeRules();
    void clearRemovesEveryRow();
    void editRewritesTheSelectedRow();
    void clickingARowShowsIt();
    void keywordMenus_data();
    void keywordMenus();
    void keywordCompletion_data();
    void keywordCompletion();
    void testShowsTheCount();
    void applyOnAnEmptyListRemovesTheCondition();
    void applyRefusedWhenNoAddressIsSelected();
    void closeLeavesTheDocumentAlone();
    void openingShowsTheStoredConditionAndStartsAfresh();
    void unreadableSourceKeepsTheEditorUsable();
    void noEditorWithoutADataSource();
    void savedDocumentKeepsTheCondition();
    void recipeAfterAStopWithRealClicks();

private:
    // Returns null when the editor refuses to open, so callers wrap it in QVERIFY.
    ConditionEditor* open();
    void chooseField(const QString& name);
    void chooseOperator(int position);
    void typeValue(const QString& text);
    void chooseLink(int position);
    void click(const char* button);
    void clickRow(int row);
    // Writes one comparison into the editor controls and inserts it.
    void addCondition(const QString& field, int op, const QString& value);
    void addLink(int position);
    QStringList shownRows() const;
    // Opens a choice box and picks an entry with the pointer, through the X server.
    void realChoice(const char* box, int position);
    // A wrong name, a wrong type or a closed editor ends the whole run with the name of the
    // control. A null pointer would otherwise surface later, in a helper that cannot say what was
    // missing.
    template <typename T> T* control(const char* name) const
    {
        T* found = m_editor ? m_editor->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    std::unique_ptr<TestEnvironment> m_env;
    // Declared after m_env and so destroyed before it, the same order that cleanup() keeps by
    // hand.
    std::unique_ptr<MainWindow> m_main;
    // Borrowed from m_main, so it must not be used once cleanup() has destroyed the main window.
    // savedDocumentKeepsTheCondition() points it at the reopened letter.
    MailDocumentWindow* m_doc = nullptr;
    // Turns null by itself when the editor is deleted; waiting for !m_editor is how the tests see
    // that a button really closed it.
    QPointer<ConditionEditor> m_editor;
    QString m_people;
    // The second database, with a mailing that reached two of its five clients.
    QString m_mailing;
};

void TestConditionEditor::initTestCase()
{
    // Captions and messages are compared in English. The language holds for the whole run, so a
    // test that changes it has to put it back.
    text::setCurrentLanguage(text::Language::English);
    // Numbers and dates are read as the user writes them; these tests write them the US way.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestConditionEditor::init()
{
    // The assignment below builds the new environment before it drops an old one; the reset first
    // makes sure that the two never overlap.
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    // The settings are shared by the whole process, so what an earlier test changed in them is put
    // back to the defaults.
    appSettings() = SettingsRecord{};
    QVERIFY(reg::sSMTP.write("smtp.example.org"));
    QVERIFY(reg::isSaveHeader.write("1"));

    m_people = m_env->root() + "/people.db";
    QString error;
    QVERIFY2(RecipientsFixture::buildPeople(m_people, &error), qPrintable(error));
    // A mailing stopped half-way: the status columns were added to a filled table and the
    // first two records were marked as sent.
    m_mailing = m_env->root() + "/mailing.db";
    QVERIFY2(RecipientsFixture::build(m_mailing,
                                      {"CREATE TABLE Clients (Name TEXT(50), Email TEXT(100))",
                                       "INSERT INTO Clients VALUES ('a', 'a@example.org')",
                                       "INSERT INTO Clients VALUES ('b', 'b@example.org')",
                                       "INSERT INTO Clients VALUES ('c', 'c@example.org')",
                                       "INSERT INTO Clients VALUES ('d', 'd@example.org')",
                                       "INSERT INTO Clients VALUES ('e', 'e@example.org')",
                                       "Alter table [Clients] ADD COLUMN TavIsSent YESNO",
                                       "Alter table [Clients] ADD COLUMN TavDateSent DATE",
                                       "Alter table [Clients] ADD COLUMN TavSendCount INTEGER DEFAULT 0"},
                                      &error),
             qPrintable(error));
    {
        // The braces end the connection once the two records are marked, before the editor or a
        // query opens the same file.
        const auto db = JetConnection::open(m_mailing);
        QVERIFY(db);
        // Records 1 and 2, a and b, count as sent; c, d and e remain, which is where the counts of
        // 3 in the tests come from.
        for (const qint64 rowId : {1, 2}) {
            // True is written as -1, the value the editor's SQL compares a Boolean field with.
            QVERIFY(db->updateField("Clients", rowId, "TavIsSent", -1));
            QVERIFY(db->updateField("Clients", rowId, "TavDateSent", "2024-03-01 10:00:00"));
            QVERIFY(db->updateField("Clients", rowId, "TavSendCount", 1));
        }
    }

    m_main = std::make_unique<MainWindow>();
    QVERIFY(m_main->startUp({"letterwind"}));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    appSettings().m_html = true;
    m_doc = m_main->newDocument();
    QVERIFY(m_doc);
    // The call sets source and condition together; passing the document's present condition back
    // changes the source alone.
    m_doc->document()->setDataSource({m_people, "People", "Email"}, m_doc->document()->condition());
    // The set-up is not to count as a change, so that isModified() later tells what the editor
    // did.
    m_doc->document()->setModified(false);
}

void TestConditionEditor::cleanup()
{
    // A test that failed half-way leaves its editor open. It is closed first, since it was opened
    // for a document and over a main window that are about to go.
    if (ConditionEditor* editor = ConditionEditor::current())
        editor->close();
    // The editor goes away through the event loop and not within close(), so this has to wait for
    // it.
    QTRY_VERIFY(!ConditionEditor::current());
    for (MailDocumentWindow* d : m_main->documents())
        d->document()->setModified(false);
    // The main window goes before the environment, in whose folder the databases lie.
    m_main.reset();
    m_env.reset();
    appSettings() = SettingsRecord{};
}

ConditionEditor* TestConditionEditor::open()
{
    m_editor = ConditionEditor::showFor(m_doc->document(), m_main.get());
    // Clicks sent to a window that is not up yet could be lost. A failure is only a warning here
    // because QVERIFY leaves with a bare return, which a function with a result cannot use.
    if (m_editor && !QTest::qWaitForWindowExposed(m_editor))
        qWarning("the editor was not shown");
    return m_editor;
}

// Picks the field with a real click, because the click is what refills the operators and clears
// the other controls. The checks in here leave only this helper when they fail; the calling test
// goes on with the failure recorded.
void TestConditionEditor::chooseField(const QString& name)
{
    auto* fields = control<QTreeWidget>("lvwField");
    const QList<QTreeWidgetItem*> found = fields->findItems(name, Qt::MatchExactly, ConditionEditor::kFieldName);
    QVERIFY2(found.size() == 1, qPrintable(name));
    // The click position is counted from the visible part of the list, so a field further down
    // must be scrolled into view before its rectangle is asked for.
    fields->scrollToItem(found.first());
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(found.first()).center());
    QCOMPARE(fields->currentItem(), found.first());
}

// Positions are 0 equal, 1 different, 2 superior and 3 inferior; the last two exist only for some
// field types. The box is set directly, without opening its list; realChoice() is the variant with
// the pointer.
void TestConditionEditor::chooseOperator(int position)
{
    control<QComboBox>("cmbMathOperator")->setCurrentIndex(position);
}

// The text goes in key by key, so the completion of Boolean keywords runs as it does for a user.
// After a completed letter the rest of the word is selected, and the next key replaces it.
void TestConditionEditor::typeValue(const QString& text)
{
    auto* value = control<QLineEdit>("txtValue");
    value->clear();
    QTest::keyClicks(value, text);
}

void TestConditionEditor::chooseLink(int position)
{
    control<QComboBox>("cmbLogicalOperator")->setCurrentIndex(position);
}

// The button's slot has run by the time this returns, so the rows and the caught boxes can be
// checked right after it.
void TestConditionEditor::click(const char* button)
{
    QTest::mouseClick(control<QAbstractButton>(button), Qt::LeftButton);
}

// The click selects the row and also loads it into the controls above, so whatever is to replace
// it must be entered after this call.
void TestConditionEditor::clickRow(int row)
{
    auto* rows = control<QTreeWidget>("lvwCondition");
    QTreeWidgetItem* item = rows->topLevelItem(row);
    QVERIFY(item);
    rows->scrollToItem(item);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(item).center());
}

// The field comes first because clicking it empties operator, value and link. The condition is
// added only if the list is empty or ends with a link; otherwise a box asks for a link and the
// rows stay as they are.
void TestConditionEditor::addCondition(const QString& field, int op, const QString& value)
{
    chooseField(field);
    chooseOperator(op);
    typeValue(value);
    click("cmdIns");
}

// Position 0 is AND, 1 is OR. The field, operator and value controls are left alone, so a
// comparison written before the link can be inserted after it.
void TestConditionEditor::addLink(int position)
{
    chooseLink(position);
    click("cmdIns");
}

void TestConditionEditor::realChoice(const char* box, int position)
{
    auto* combo = control<QComboBox>(box);
    xuser::click(combo);
    QAbstractItemView* list = combo->view();
    // Clicks made through the X server come back as events later on, so the list is waited for
    // both when it opens and when it closes; the index is settled only after that.
    QTRY_VERIFY(list->isVisible());
    xuser::click(list->viewport(), list->visualRect(combo->model()->index(position, 0)));
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(combo->currentIndex(), position);
}

// Link rows come back padded with blanks, "AND      " for example, and the expected lists have to
// carry the same blanks.
QStringList TestConditionEditor::shownRows() const
{
    return column(control<QTreeWidget>("lvwCondition"), ConditionEditor::kRowCondition);
}

// Checks the three columns of the field list against the table's columns, in table order, and the
// state of the controls before anything was clicked.
void TestConditionEditor::fieldListShowsNamesAndTypes()
{
    QVERIFY(open());
    QCOMPARE(m_editor->windowTitle(), QString("Editor of filter"));
    QVERIFY(m_editor->isModal());
    const auto* fields = control<QTreeWidget>("lvwField");
    QCOMPARE(column(fields, ConditionEditor::kFieldName),
             QStringList({"Id", "Name", "Email", "Country", "Notes", "Active", "Age", "Score", "Born",
                          "Balance", "Level", "Rank", "Ratio", "Amount"}));
    QCOMPARE(column(fields, ConditionEditor::kFieldTypeName),
             QStringList({"Long", "Text", "Text", "Text", "Memo", "Boolean", "Long", "Double", "Date",
                          "Money", "Bytes", "Integer", "Single", "Decimal"}));
    // These codes are the second part of a stored condition: Country has code 10 here and is
    // stored as "Country|10|0|NO".
    QCOMPARE(column(fields, ConditionEditor::kFieldTypeCode),
             QStringList({"4", "10", "10", "10", "12", "1", "4", "7", "8", "5", "2", "3", "6", "20"}));
    // The code column is there for the editor to read back the type of the clicked field, not for
    // the user.
    QVERIFY(fields->isColumnHidden(ConditionEditor::kFieldTypeCode));
    // The first field is the current one from the start.
    QCOMPARE(fields->currentItem()->text(ConditionEditor::kFieldName), QString("Id"));
    QCOMPARE(m_editor->currentFieldType(), qint16(4));
    QCOMPARE(choices(control<QComboBox>("cmbLogicalOperator")), QStringList({"AND", "OR"}));
    QCOMPARE(control<QAbstractButton>("cmdIns")->toolTip(), QString("Add"));
    QCOMPARE(control<QAbstractButton>("cmdApply")->text(), QString("&Apply"));
}

// Of the types tried here, Long and Date offer the order comparisons, while Integer, Double and
// Decimal get only the two for equality, just like text. The blank at the end of "Equal to " is
// part of the caption.
void TestConditionEditor::operatorsOfferedByFieldType_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("offered");

    const QStringList two{"Equal to ", "Different from"};
    const QStringList four{"Equal to ", "Different from", "Superior to", "Inferior to"};
    QTest::newRow("Long") << "Age" << four;
    QTest::newRow("Date") << "Born" << four;
    QTest::newRow("Text") << "Name" << two;
    QTest::newRow("Integer") << "Rank" << two;
    QTest::newRow("Double") << "Score" << two;
    QTest::newRow("Boolean") << "Active" << two;
    QTest::newRow("Decimal") << "Amount" << two;
}

void TestConditionEditor::operatorsOfferedByFieldType()
{
    QFETCH(QString, field);
    QFETCH(QStringList, offered);

    QVERIFY(open());
    // What was being written for another field goes with the click.
    chooseField("Country");
    chooseOperator(1);
    typeValue("FR");
    chooseLink(1);
    chooseField(field);
    QCOMPARE(choices(control<QComboBox>("cmbMathOperator")), offered);
    // An index of -1 means nothing is chosen. This holds even for the Name row, whose type is the
    // same as that of Country: the controls are emptied by the click, not by a change of type.
    QCOMPARE(control<QComboBox>("cmbMathOperator")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>("cmbLogicalOperator")->currentIndex(), -1);
    QVERIFY(control<QLineEdit>("txtValue")->text().isEmpty());
}

// A step such as "Age|2|30" reads field, operator position, typed value. The SQL is compared to
// the last blank, including the two after WHERE.
void TestConditionEditor::conditionsHandedToTheDocument_data()
{
    QTest::addColumn<QStringList>("steps"); // "field|operator|value", or "AND" / "OR"
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("storedForm");

    QTest::newRow("text") << QStringList{"Country|0|NO"} << QStringList{"Country = NO"}
                          << " WHERE  [Country]='NO'" << stored("Country|10|0|NO");
    QTest::newRow("keyword on a text field stays text")
        << QStringList{"Country|0|no"} << QStringList{"Country = no"} << " WHERE  [Country]='no'"
        << stored("Country|10|0|no");
    QTest::newRow("text with a comma keeps it")
        << QStringList{"Name|1|Smith, John"} << QStringList{"Name <> Smith, John"}
        << " WHERE  [Name]<>'Smith, John'" << stored("Name|10|1|Smith, John");
    // The apostrophe is doubled in the SQL text, where it would otherwise end the string, but the
    // row and the stored form keep it single.
    QTest::newRow("text with an apostrophe")
        << QStringList{"Notes|0|O'Brien's friend"} << QStringList{"Notes = O'Brien's friend"}
        << " WHERE  [Notes]='O''Brien''s friend'" << stored("Notes|12|0|O'Brien's friend");
    // The row shows what was typed, while SQL and stored form carry the plain number 1000.
    QTest::newRow("number with a thousands separator")
        << QStringList{"Age|3|1,000"} << QStringList{"Age < 1,000"} << " WHERE  [Age]<1000"
        << stored("Age|4|3|1000");
    // "1,5" is no number in the US locale as it stands; it is read with the comma taken as the
    // decimal mark and becomes 1.5 in the row, the SQL and the stored form.
    QTest::newRow("number with a decimal comma") << QStringList{"Score|0|1,5"} << QStringList{"Score = 1.5"}
                                                 << " WHERE  [Score]=1.5" << stored("Score|7|0|1.5");
    QTest::newRow("decimal field") << QStringList{"Amount|1|3"} << QStringList{"Amount <> 3"}
                                   << " WHERE  [Amount]<>3" << stored("Amount|20|1|3");
    // One date appears in two spellings: the SQL keeps 1/1/1980 between # signs, and the stored
    // form holds 1980-01-01, which reads the same under any locale.
    QTest::newRow("date") << QStringList{"Born|3|1/1/1980"} << QStringList{"Born < 1/1/1980"}
                          << " WHERE  [Born]<#1/1/1980#" << stored("Born|8|3|1980-01-01");
    // The word stays in the row, but SQL and stored form hold its value, -1.
    QTest::newRow("Boolean keyword") << QStringList{"Active|0|TRUE"} << QStringList{"Active = TRUE"}
                                     << " WHERE  [Active]= -1 " << stored("Active|1|0|-1");
    QTest::newRow("Null") << QStringList{"Notes|0|null"} << QStringList{"Notes = null"}
                          << " WHERE  [Notes]Is Null " << stored("Notes|12|0|Null");
    // The SQL has no brackets, so AND binds before OR as usual in SQL: people from NO over 30, or
    // anyone active.
    QTest::newRow("three conditions, AND then OR")
        << QStringList{"Country|0|NO", "AND", "Age|2|30", "OR", "Active|0|-1"}
        << QStringList{"Country = NO", "AND      ", "Age > 30", "OR      ", "Active = -1"}
        << " WHERE  [Country]='NO' AND [Age]>30 OR [Active]=-1"
        << stored("Country|10|0|NO#0#Age|4|2|30#1#Active|1|0|-1");
}

// Builds each row of the table by hand, applies it, and compares the four places where the
// condition shows up: rows, SQL, document and the mark in the letter's window.
void TestConditionEditor::conditionsHandedToTheDocument()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(QString, sql);
    QFETCH(QString, storedForm);

    ScriptedPrompter prompter;
    QVERIFY(open());
    for (const QString& step : steps) {
        if (step == "AND" || step == "OR") {
            addLink(step == "AND" ? 0 : 1);
            continue;
        }
        // The value is the third part, so a typed value in these steps must not contain "|"
        // itself; a comma is harmless.
        const QStringList parts = step.split('|');
        addCondition(parts.at(0), parts.at(1).toInt(), parts.at(2));
    }
    QCOMPARE(shownRows(), rows);
    QCOMPARE(m_editor->toSqlCondition().text, sql);
    // The row just written is the selected one.
    QCOMPARE(control<QTreeWidget>("lvwCondition")->currentItem()->text(ConditionEditor::kRowCondition),
             rows.last());

    click("cmdApply");
    QCOMPARE(prompter.asked().size(), 0); // applied without a box
    // Apply closes the editor, and the document is read only after that.
    QTRY_VERIFY(!m_editor);
    QCOMPARE(m_doc->document()->condition().sql, sql);
    QCOMPARE(m_doc->document()->condition().stored, storedForm);
    const auto* mark = m_doc->findChild<QLabel*>("lblIsCondition");
    QVERIFY(!mark->isHidden());
    QCOMPARE(mark->toolTip(), sql);
    QVERIFY(m_doc->document()->isModified());
    // What the document keeps selects what the editor's rows selected.
    const QString fromRows = testRecipientsQuery(m_people, "People", "Email", condition::sqlFromStoredCondition(storedForm));
    // The answer is "0;" followed by the number of records found. "0;0" would mean that the
    // condition runs but selects nobody, which would prove nothing here.
    QVERIFY2(fromRows.startsWith("0;") && fromRows != "0;0", qPrintable(fromRows));
}

void TestConditionEditor::notYetSentOnTheStatusColumn()
{
    // First the path is changed, then the table, each time with the other parts of the source
    // copied from the document; the address column is called Email in both databases.
    m_doc->document()->setDataSource({m_mailing, m_doc->document()->dataSource().table, m_doc->document()->dataSource().emailField}, m_doc->document()->condition());
    m_doc->document()->setDataSource({m_doc->document()->dataSource().databasePath, "Clients", m_doc->document()->dataSource().emailField}, m_doc->document()->condition());
    ScriptedPrompter prompter;
    QVERIFY(open());
    QCOMPARE(column(control<QTreeWidget>("lvwField"), ConditionEditor::kFieldTypeName),
             QStringList({"Text", "Text", "Boolean", "Date", "Long"}));

    chooseField("TavIsSent");
    chooseOperator(0);
    click("cmdStdValue");
    QTRY_VERIFY(control<QMenu>("mnuBooleanKeyword")->isVisible());
    // Triggering the entry from code does not close the popup as a click would, so the menu is
    // closed by hand afterwards.
    control<QAction>("mnuBooleanTF3")->trigger();
    control<QMenu>("mnuBooleanKeyword")->close();
    QCOMPARE(control<QLineEdit>("txtValue")->text(), QString("False"));
    click("cmdIns");
    QCOMPARE(shownRows(), QStringList{"TavIsSent = False"});

    // The three records the stopped mailing did not reach.
    click("cmdTestQuery");
    // Five clients less the two marked ones leave three.
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked().at(0).text, "No error." + kCrLf + "3 record(s) detected.");
    QCOMPARE(prompter.asked().at(0).icon, Prompter::Icon::Information);

    click("cmdApply");
    QTRY_VERIFY(!m_editor);
    QCOMPARE(m_doc->document()->condition().sql, QString(" WHERE  [TavIsSent]= 0 "));
    QCOMPARE(m_doc->document()->condition().stored, stored("TavIsSent|1|0|0"));
    // The stored form alone, turned into SQL again, has to find the same three records as the test
    // button did.
    QCOMPARE(
        testRecipientsQuery(m_mailing, "Clients", "Email", condition::sqlFromStoredCondition(m_doc->document()->condition().stored)),
        QString("0;3"));
}

// There are two kinds of refusal. A value that does not fit the field's type is an incorrect
// value; a keyword such as Null or Yes together with Superior to or Inferior to is an incorrect
// operator, because keywords can only be equal or different.
void TestConditionEditor::refusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isOperatorRefusal");

    QTest::newRow("Null on a Boolean") << "Active" << 0 << "Null" << false;
    // 0 and -1 are taken for a Boolean, as booleanKeywordsAndNumbersAccepted() shows, but 1 is
    // not.
    QTest::newRow("1 on a Boolean") << "Active" << 0 << "1" << false;
    QTest::newRow("word on a Boolean") << "Active" << 1 << "maybe" << false;
    QTest::newRow("Null with Superior to on a Long") << "Age" << 2 << "Null" << true;
    QTest::newRow("word on a Long") << "Age" << 0 << "abc" << false;
    QTest::newRow("True on a Long") << "Age" << 0 << "True" << false;
    // The text starts with a digit but is no number as a whole, so it is refused and does not
    // reach the SQL.
    QTest::newRow("SQL on a Decimal") << "Amount" << 0 << "0 OR 1=1" << false;
    // A byte ends at 255, so 300 is a proper number that is still too large for this field.
    QTest::newRow("too large for a Byte") << "Level" << 0 << "300" << false;
    QTest::newRow("no date") << "Born" << 0 << "someday" << false;
    QTest::newRow("keyword with Inferior to on a Date") << "Born" << 3 << "Yes" << true;
}

void TestConditionEditor::refusals()
{
    QFETCH(QString, field);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(bool, isOperatorRefusal);

    ScriptedPrompter prompter;
    QVERIFY(open());
    chooseField(field);
    chooseOperator(op);
    typeValue(value);
    // Checked before Insert, so that a keyword completion which altered the typed text is not
    // mistaken for the refusal.
    QCOMPARE(control<QLineEdit>("txtValue")->text(), value);
    click("cmdIns");

    QVERIFY(shownRows().isEmpty());
    QCOMPARE(prompter.asked().size(), 1);
    const ScriptedPrompter::Asked& box = prompter.asked().at(0);
    QCOMPARE(box.icon, Prompter::Icon::Information);
    // The editor clears only the part it objects to: after an operator refusal the value stays and
    // the operator is emptied, after a value refusal it is the other way round.
    if (isOperatorRefusal) {
        QCOMPARE(box.text, QString("Cannot use this operator with this value ! "));
        QCOMPARE(box.title, QString("Incorrect operator"));
        QCOMPARE(control<QComboBox>("cmbMathOperator")->currentIndex(), -1);
        QCOMPARE(control<QLineEdit>("txtValue")->text(), value);
    } else {
        QCOMPARE(box.text, QString("Incorrect value"));
        QCOMPARE(box.title, QString("Incorrect information"));
        QVERIFY(control<QLineEdit>("txtValue")->text().isEmpty());
        QCOMPARE(control<QComboBox>("cmbMathOperator")->currentIndex(), op);
    }
}

// "shown" is what the value box and the row display after the insertion; "kept" is the value held
// in the row for SQL and storage. They differ only where a thousands separator was typed.
void TestConditionEditor::booleanKeywordsAndNumbersAccepted_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("kept");

    QTest::newRow("TRUE") << "Active"
                          << "TRUE"
                          << "TRUE"
                          << "TRUE";
    QTest::newRow("non") << "Active"
                         << "non"
                         << "non"
                         << "non";
    QTest::newRow("0") << "Active"
                       << "0"
                       << "0"
                       << "0";
    QTest::newRow("-1") << "Active"
                        << "-1"
                        << "-1"
                        << "-1";
    // A number the locale reads as it stands stays as typed; one read only with its decimal
    // mark swapped is written back the locale's way. The row keeps the plain number.
    QTest::newRow("read at once") << "Score"
                                  << "2.75"
                                  << "2.75"
                                  << "2.75";
    QTest::newRow("thousands separator") << "Balance"
                                         << "1,250.5"
                                         << "1,250.5"
                                         << "1250.5";
    QTest::newRow("decimal comma") << "Ratio"
                                   << "0,25"
                                   << "0.25"
                                   << "0.25";
}

void TestConditionEditor::booleanKeywordsAndNumbersAccepted()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, kept);

    ScriptedPrompter prompter;
    QVERIFY(open());
    addCondition(field, 0, typed);
    QCOMPARE(prompter.asked().size(), 0);
    QCOMPARE(control<QLineEdit>("txtValue")->text(), shown);
    QCOMPARE(shownRows(), QStringList{field + " = " + shown});
    // The kept value is not visible in the row's text, so it is read from the editor's own rows.
    QCOMPARE(m_editor->conditionRows().at(0).m_value, kept);
    QVERIFY(m_editor->toSqlCondition().canRun());
}

// An incomplete comparison is passed over without a box, unlike a wrong value or a missing link,
// which are explained to the user.
void TestConditionEditor::insertWantsAValueAndAChoice()
{
    ScriptedPrompter prompter;
    QVERIFY(open());
    chooseField("Age");
    typeValue("30");
    click("cmdIns"); // no operator
    chooseOperator(0);
    // The operator chosen just above stays, so the value is now the only thing missing.
    control<QLineEdit>("txtValue")->clear();
    click("cmdIns"); // no value
    QVERIFY(shownRows().isEmpty());
    QCOMPARE(prompter.asked().size(), 0);

    addCondition("Age", 0, "30");
    QCOMPARE(shownRows(), QStringList{"Age = 30"});
    QCOMPARE(prompter.asked().size(), 0);
}

void TestConditionEditor::addAfterAConditionSaysALinkComesFirst()
{
    // A mailing stopped half-way, under a condition of its own: the user adds "not yet sent".
    const QString storedForm = stored("Name|10|1|z");
    // The document gets both forms of the condition together, the SQL derived from the stored
    // form, so that the two agree.
    m_doc->document()->setDataSource({m_mailing, "Clients", "Email"},
                                     {condition::sqlFromStoredCondition(storedForm).text, storedForm});
    ScriptedPrompter prompter;
    QVERIFY(open());
    QCOMPARE(shownRows(), QStringList{"Name <> z"});

    addCondition("TavIsSent", 0, "False");
    // Nothing is added, the old condition stays, and the user is told what to do.
    QCOMPARE(shownRows(), QStringList{"Name <> z"});
    QCOMPARE(prompter.asked().size(), 1);
    const ScriptedPrompter::Asked box = prompter.asked().first();
    QCOMPARE(box.icon, Prompter::Icon::Information);
    QCOMPARE(box.title, QString("Editor of filter"));
    QVERIFY2(box.text.startsWith("Nothing was added") &&
                 box.text.contains("Choose AND or OR under \"Logical bond\""),
             qPrintable(box.text));

    // Choosing a link does not empty the comparison controls, which is why the next click can
    // insert what was refused before.
    addLink(0);
    QCOMPARE(shownRows(), QStringList({"Name <> z", "AND      "}));
    click("cmdIns"); // the comparison written before is still in the controls
    QCOMPARE(shownRows(), QStringList({"Name <> z", "AND      ", "TavIsSent = False"}));
    QCOMPARE(prompter.asked().size(), 1);
    click("cmdApply");
    QTRY_VERIFY(!m_editor);
    // "Name <> z" lets all five clients through, so the three found are due to the added
    // condition.
    QCOMPARE(testRecipientsQuery(m_mailing, "Clients", "Email",
                                 condition::sqlFromStoredCondition(m_doc->document()->condition().stored)),
             QString("0;3"));
}

// Rows must alternate: condition, link, condition. The same button writes either kind, and the
// editor decides by the rows already there which one is due.
void TestConditionEditor::insertAlternatesConditionsAndLinks()
{
    QVERIFY(open());
    // The argument names the kind of row asked about, 0 for a condition and 1 for a link, as in
    // the column read further down; the answer says whether that kind comes next.
    QVERIFY(m_editor->isLogicalInsertion(0));
    QVERIFY(!m_editor->isLogicalInsertion(1));
    // On an empty list a chosen link does not matter: a condition comes first.
    chooseLink(1);
    addCondition("Name", 0, "Ann");
    QVERIFY(m_editor->isLogicalInsertion(1));
    // After a condition, Insert writes the link and leaves the written value alone.
    chooseLink(1);
    click("cmdIns");
    // With the link written, a condition is due again, so the next addCondition() goes in.
    QVERIFY(m_editor->isLogicalInsertion(0));
    addCondition("Name", 0, "Bob");
    QCOMPARE(shownRows(), QStringList({"Name = Ann", "OR      ", "Name = Bob"}));
    QCOMPARE(column(control<QTreeWidget>("lvwCondition"), ConditionEditor::kRowIsLogicalOperator),
             QStringList({"0", "1", "0"}));
    const auto* rows = control<QTreeWidget>("lvwCondition");
    QVERIFY(rows->topLevelItem(0)->font(0).bold());
    QVERIFY(rows->topLevelItem(1)->font(0).bold());
    // Links stand out in blue; both kinds of row are bold.
    QCOMPARE(rows->topLevelItem(1)->foreground(0).color(), QColor(0, 0, 255));
}

// The rows removed from are 0 "Age = 1", 1 OR, 2 "Age = 2", 3 AND, 4 "Age = 3". Two neighbouring
// rows go each time, so what is left still starts and ends with a condition. Selecting 2, for
// example, removes rows 2 and 3 and leaves 1, OR, 3.
void TestConditionEditor::removeRules_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("first condition takes its link")
        << 0 << false << QStringList({"Age = 2", "AND      ", "Age = 3"});
    QTest::newRow("middle condition takes the link after it")
        << 2 << false << QStringList({"Age = 1", "OR      ", "Age = 3"});
    // No link follows the last condition, so the one before it goes; otherwise the list would end
    // on a link.
    QTest::newRow("last condition takes the link before it")
        << 4 << true << QStringList({"Age = 1", "OR      ", "Age = 2"});
    QTest::newRow("link takes the condition after it")
        << 1 << true << QStringList({"Age = 1", "AND      ", "Age = 3"});
}

void TestConditionEditor::removeRules()
{
    QFETCH(int, selected);
    QFETCH(bool, byKey);
    QFETCH(QStringList, left);

    QVERIFY(open());
    addCondition("Age", 0, "1");
    addLink(1);
    addCondition("Age", 0, "2");
    addLink(0);
    addCondition("Age", 0, "3");
    // Makes sure that the five rows stand before one of them is clicked, as the row numbers of the
    // table count on it.
    QCOMPARE(shownRows().size(), 5);

    clickRow(selected);
    if (byKey)
        QTest::keyClick(control<QTreeWidget>("lvwCondition"), Qt::Key_Delete);
    else
        click("cmdRemove");
    // The removal also drops the selection, which the second Remove below depends on.
    QCOMPARE(shownRows(), left);
    // Nothing selected: another Remove does nothing.
    click("cmdRemove");
    QCOMPARE(shownRows(), left);
}

void TestConditionEditor::clearRemovesEveryRow()
{
    QVERIFY(open());
    addCondition("Age", 0, "1");
    clickRow(0);
    // Backspace removes like Delete. A condition that stands alone has no link to take along, and
    // the list becomes empty.
    QTest::keyClick(control<QTreeWidget>("lvwCondition"), Qt::Key_Backspace);
    QVERIFY(shownRows().isEmpty()); // the only condition

    addCondition("Age", 0, "1");
    addLink(0);
    addCondition("Age", 0, "2");
    click("cmdClear");
    QVERIFY(shownRows().isEmpty());
    // An empty list gives an empty condition, which means the whole table and not an error.
    QVERIFY(m_editor->toSqlCondition().isEmpty());
}

void TestConditionEditor::editRewritesTheSelectedRow()
{
    ScriptedPrompter prompter;
    QVERIFY(open());
    addCondition("Age", 2, "30");
    addLink(0);
    addCondition("Country", 0, "NO");

    // A condition row takes the current field, operator and value, and stays in its place.
    clickRow(0);
    // The order matters: the row was clicked first, which filled the controls with its content,
    // and the field click then empties them for the new comparison.
    chooseField("Name");
    chooseOperator(1);
    typeValue("Ann");
    click("cmdEdit");
    QCOMPARE(shownRows(), QStringList({"Name <> Ann", "AND      ", "Country = NO"}));
    // The row stays selected after the edit, so another edit would go to the same place.
    QCOMPARE(control<QTreeWidget>("lvwCondition")->currentItem(),
             control<QTreeWidget>("lvwCondition")->topLevelItem(0));
    // The type code moves from 4 for Age to 10 for Name along with the field; a row with the old
    // code would treat "Ann" as a number.
    QCOMPARE(m_editor->conditionRows().at(0).m_type, QString("10"));

    // A link row takes the link box.
    clickRow(1);
    // For a link row the link box counts, and the comparison controls are not looked at.
    chooseLink(1);
    click("cmdEdit");
    QCOMPARE(shownRows(), QStringList({"Name <> Ann", "OR      ", "Country = NO"}));

    // A refused value leaves the row as it was.
    clickRow(2);
    // Age is numeric, so "many" is refused with one box, and the row for Country keeps its field,
    // operator and value.
    chooseField("Age");
    chooseOperator(0);
    typeValue("many");
    click("cmdEdit");
    QCOMPARE(shownRows(), QStringList({"Name <> Ann", "OR      ", "Country = NO"}));
    QCOMPARE(prompter.asked().size(), 1);
}

void TestConditionEditor::clickingARowShowsIt()
{
    QVERIFY(open());
    addCondition("Age", 2, "30");
    addLink(1);
    chooseField("Name");
    // Name offers two operators. Age needs four, and "Superior to" is the third, so the click
    // below must refill the box before it can select the operator.
    QCOMPARE(control<QComboBox>("cmbMathOperator")->count(), 2);

    clickRow(0);
    QCOMPARE(control<QTreeWidget>("lvwField")->currentItem()->text(ConditionEditor::kFieldName), QString("Age"));
    QCOMPARE(m_editor->currentFieldType(), qint16(4));
    QCOMPARE(control<QComboBox>("cmbMathOperator")->count(), 4);
    QCOMPARE(control<QComboBox>("cmbMathOperator")->currentText(), QString("Superior to"));
    QCOMPARE(control<QLineEdit>("txtValue")->text(), QString("30"));
    QCOMPARE(control<QComboBox>("cmbLogicalOperator")->currentIndex(), -1);

    // A link row has no comparison to show, so the controls filled by the row before are emptied
    // and the link box is set instead.
    clickRow(1);
    QVERIFY(control<QLineEdit>("txtValue")->text().isEmpty());
    QCOMPARE(control<QComboBox>("cmbMathOperator")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>("cmbLogicalOperator")->currentText(), QString("OR"));
}

// The caption follows the program's language, but the word put into the value box stays English:
// "Vrai" writes "True".
void TestConditionEditor::keywordMenus_data()
{
    QTest::addColumn<bool>("french");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");

    QTest::newRow("True") << false << "Active"
                          << "mnuBooleanTF1"
                          << "True"
                          << "True";
    QTest::newRow("False") << false << "Active"
                           << "mnuBooleanTF3"
                           << "False"
                           << "False";
    QTest::newRow("Yes") << false << "Active"
                         << "mnuBooleanYN5"
                         << "Yes"
                         << "Yes";
    QTest::newRow("No") << false << "Active"
                        << "mnuBooleanYN7"
                        << "No"
                        << "No";
    QTest::newRow("French caption, English word") << true << "Active"
                                                  << "mnuBooleanTF1"
                                                  << "Vrai"
                                                  << "True";
    QTest::newRow("Null on a text field") << false << "Name"
                                          << "mnuKeyWordNull"
                                          << "Null"
                                          << "Null";
    QTest::newRow("Null on a date field") << false << "Born"
                                          << "mnuKeyWordNull"
                                          << "Null"
                                          << "Null";
}

void TestConditionEditor::keywordMenus()
{
    QFETCH(bool, french);
    QFETCH(QString, field);
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    QFETCH(QString, value);

    text::setCurrentLanguage(french ? text::Language::French : text::Language::English);
    // The guard puts English back even when a failed check leaves the test early; later tests
    // compare English texts.
    const auto restore = qScopeGuard([] { text::setCurrentLanguage(text::Language::English); });
    QVERIFY(open());
    chooseField(field);
    click("cmdStdValue");
    // A Boolean field opens one menu and the other types open another, so the test also checks
    // that the wrong one stays closed.
    const bool isBoolean = field == "Active";
    auto* shown = control<QMenu>(isBoolean ? "mnuBooleanKeyword" : "mnuNotBooleanKeyword");
    QTRY_VERIFY(shown->isVisible());
    QVERIFY(!control<QMenu>(isBoolean ? "mnuNotBooleanKeyword" : "mnuBooleanKeyword")->isVisible());
    // The converted name is a temporary that lives until the end of this statement, long enough
    // for the lookup.
    auto* action = control<QAction>(entry.toLatin1().constData());
    QCOMPARE(action->text(), caption);
    action->trigger();
    shown->close();
    QCOMPARE(control<QLineEdit>("txtValue")->text(), value);
}

// Language 1 stands for English texts and 0 for French ones. The language decides only where both
// have a word for the letter: "N" gives "No" or "Non", while "v" gives "vrai" under English too.
// The case of the typed letter carries over to the rest.
void TestConditionEditor::keywordCompletion_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("selected");

    QTest::newRow("v") << 1 << "v"
                       << "vrai"
                       << "rai";
    QTest::newRow("N under English texts") << 1 << "N"
                                           << "No"
                                           << "o";
    QTest::newRow("N under French texts") << 0 << "N"
                                          << "Non"
                                          << "on";
    QTest::newRow("f under English texts") << 1 << "f"
                                           << "false"
                                           << "alse";
    QTest::newRow("F under French texts") << 0 << "F"
                                          << "Faux"
                                          << "aux";
    QTest::newRow("T") << 0 << "T"
                       << "True"
                       << "rue";
    // The "e" replaces the selected rest of the word completed after "y", and a second letter is
    // not completed again.
    QTest::newRow("typing on replaces the rest") << 1 << "ye"
                                                 << "ye"
                                                 << "";
    QTest::newRow("other letter") << 1 << "x"
                                  << "x"
                                  << "";
}

void TestConditionEditor::keywordCompletion()
{
    QFETCH(int, language);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, selected);

    // Set before the editor opens. It is the language in the settings that counts here, not the
    // one set for the program's texts.
    appSettings().m_language = qint16(language);
    QVERIFY(open());
    chooseField("Active");
    typeValue(typed);
    auto* value = control<QLineEdit>("txtValue");
    QCOMPARE(value->text(), shown);
    QCOMPARE(value->selectedText(), selected);
    // The selection starts after the one typed letter, so that typing on overwrites the suggested
    // part.
    if (!selected.isEmpty())
        QCOMPARE(value->selectionStart(), 1);

    // Erasing does not bring the word back.
    QTest::keyClick(value, Qt::Key_End);
    // The End key has dropped the selection, so each Backspace takes one letter; with "x" there is
    // nothing to erase and the loop does not run.
    while (value->text().size() > 1)
        QTest::keyClick(value, Qt::Key_Backspace);
    QCOMPARE(value->text(), typed.left(1));
}

void TestConditionEditor::testShowsTheCount()
{
    ScriptedPrompter prompter;
    QVERIFY(open());
    // No condition counts the whole table.
    click("cmdTestQuery");
    addCondition("Country", 0, "NO");
    click("cmdTestQuery");

    // The first box belongs to the test with no rows, the second to the test with the condition.
    QCOMPARE(prompter.asked().size(), 2);
    QCOMPARE(prompter.asked().at(0).text, "No error." + kCrLf + "5 record(s) detected.");
    QCOMPARE(prompter.asked().at(1).text, "No error." + kCrLf + "1 record(s) detected.");
    QCOMPARE(prompter.asked().at(1).icon, Prompter::Icon::Information);
    QVERIFY(prompter.asked().at(1).title.isEmpty());
    // Testing changes nothing.
    QCOMPARE(shownRows(), QStringList{"Country = NO"});
    // The test button leaves the editor open and hands nothing to the document; that is left to
    // Apply.
    QVERIFY(m_editor);
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
}

void TestConditionEditor::applyOnAnEmptyListRemovesTheCondition()
{
    {
        const QString storedForm = stored("Country|10|0|NO");
        m_doc->document()->setCondition({condition::sqlFromStoredCondition(storedForm).text, storedForm});
    }
    m_doc->document()->setModified(false);
    auto* mark = m_doc->findChild<QLabel*>("lblIsCondition");
    // The mark is made visible by hand, so that finding it hidden at the end is the work of Apply.
    mark->show();
    // A database that is gone does not keep the user from removing the condition.
    m_doc->document()->setDataSource({m_env->root() + "/gone.db", m_doc->document()->dataSource().table, m_doc->document()->dataSource().emailField}, m_doc->document()->condition());

    ScriptedPrompter prompter;
    QVERIFY(open());
    // The rows come from the document's stored form, so they are there even though the database
    // cannot be read.
    QCOMPARE(shownRows(), QStringList{"Country = NO"});
    QCOMPARE(prompter.asked().size(), 1); // the source cannot be read
    click("cmdClear");
    click("cmdApply");
    QTRY_VERIFY(!m_editor);
    // The count is still the one box from opening: with no rows left there is nothing to test, and
    // Apply does not touch the missing database.
    QCOMPARE(prompter.asked().size(), 1); // no database test
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
    QVERIFY(m_doc->document()->condition().stored.isEmpty());
    QVERIFY(mark->isHidden());
    QVERIFY(m_doc->document()->isModified());
}

void TestConditionEditor::applyRefusedWhenNoAddressIsSelected()
{
    ScriptedPrompter prompter;
    QVERIFY(open());
    addCondition("Name", 0, "Zoe");
    click("cmdApply");

    QCOMPARE(prompter.asked().size(), 1);
    // Apply runs the same count as the test button and stops when it is 0, since a letter with
    // this condition would go to nobody.
    QCOMPARE(prompter.asked().at(0).text, "No error." + kCrLf + "But there are not record(s).");
    QCOMPARE(prompter.asked().at(0).icon, Prompter::Icon::Exclamation);
    QVERIFY(m_editor && m_editor->isVisible());
    QCOMPARE(shownRows(), QStringList{"Name = Zoe"});
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
    QVERIFY(m_doc->document()->condition().stored.isEmpty());
    QVERIFY(m_doc->findChild<QLabel*>("lblIsCondition")->isHidden());

    // A condition that stops on a link is a filter error, and is not applied either.
    addCondition("Name", 1, "Zoe");
    QCOMPARE(shownRows().size(), 1); // a link is due, and the user is told so
    QCOMPARE(prompter.asked().size(), 2);
    // The rows are now "Name = Zoe" and AND, with no condition after the link.
    addLink(0);
    click("cmdApply");
    QCOMPARE(prompter.asked().size(), 3);
    QCOMPARE(prompter.asked().at(2).title, QString("Filter error."));
    QVERIFY(m_editor);
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
}

// Both ways out without Apply have to leave condition and modified mark as they were.
void TestConditionEditor::closeLeavesTheDocumentAlone()
{
    QVERIFY(open());
    addCondition("Country", 0, "NO");
    click("cmdClose");
    QTRY_VERIFY(!m_editor);
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
    QVERIFY(m_doc->document()->condition().stored.isEmpty());
    QVERIFY(!m_doc->document()->isModified());

    // Escape closes it the same way.
    QVERIFY(open());
    addCondition("Country", 0, "NO");
    QTest::keyClick(m_editor, Qt::Key_Escape);
    QTRY_VERIFY(!m_editor);
    QVERIFY(m_doc->document()->condition().sql.isEmpty());
}

void TestConditionEditor::openingShowsTheStoredConditionAndStartsAfresh()
{
    {
        const QString storedForm = stored("Active|1|0|-1#1#Born|8|3|1980-12-31");
        m_doc->document()->setCondition({condition::sqlFromStoredCondition(storedForm).text, storedForm});
    }
    m_doc->document()->setModified(false);
    QVERIFY(open());
    // The stored date has no locale spelling to return to, so the row shows it as 1980-12-31;
    // operator 3 comes back as "<" and link 1 as OR.
    QCOMPARE(shownRows(), QStringList({"Active = -1", "OR      ", "Born < 1980-12-31"}));
    QCOMPARE(column(control<QTreeWidget>("lvwCondition"), ConditionEditor::kRowValue),
             QStringList({"-1", "", "1980-12-31"}));
    // Shown while open: a second call only brings it to the front.
    QCOMPARE(ConditionEditor::showFor(m_doc->document(), m_main.get()), m_editor.data());
    // Two more rows make five; they are dropped by the close below and must not turn up at the
    // next opening.
    addLink(0);
    addCondition("Age", 2, "18");
    QCOMPARE(shownRows().size(), 5);
    click("cmdClose");
    QTRY_VERIFY(!m_editor);

    // Every opening starts from the document's own condition.
    QVERIFY(open());
    QCOMPARE(shownRows(), QStringList({"Active = -1", "OR      ", "Born < 1980-12-31"}));
    // Applying it unchanged gives the document the same stored form back.
    ScriptedPrompter prompter;
    const QString before = m_doc->document()->condition().stored;
    click("cmdApply");
    QTRY_VERIFY(!m_editor);
    QCOMPARE(m_doc->document()->condition().stored, before);
    // The stored form came out equal, so applying it does not count as a change to the letter.
    QVERIFY(!m_doc->document()->isModified());
}

void TestConditionEditor::unreadableSourceKeepsTheEditorUsable()
{
    // The file is there but has no table of this name, so opening the editor reports one failure
    // and shows an empty field list.
    m_doc->document()->setDataSource({m_doc->document()->dataSource().databasePath, "Persons", m_doc->document()->dataSource().emailField}, m_doc->document()->condition());
    ScriptedPrompter prompter;
    QVERIFY(open());
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked().at(0).title, QString("Connection was failed."));
    QCOMPARE(prompter.asked().at(0).icon, Prompter::Icon::Critical);
    QCOMPARE(control<QTreeWidget>("lvwField")->topLevelItemCount(), 0);
    // Without a field nothing can be inserted, and nothing fails.
    chooseOperator(0);
    typeValue("x");
    click("cmdIns");
    QVERIFY(shownRows().isEmpty());
    click("cmdClose");
    QTRY_VERIFY(!m_editor);

    // The table is put right again before the path is broken, so the second failure is due to the
    // missing file alone.
    m_doc->document()->setDataSource({m_doc->document()->dataSource().databasePath, "People", m_doc->document()->dataSource().emailField}, m_doc->document()->condition());
    m_doc->document()->setDataSource({m_env->root() + "/absent.db", m_doc->document()->dataSource().table, m_doc->document()->dataSource().emailField}, m_doc->document()->condition());
    QVERIFY(open());
    QCOMPARE(prompter.asked().size(), 2);
    QVERIFY(prompter.asked().at(1).text.contains("absent.db"));
    // The attempt to read must not create the file; an empty database left there would look like a
    // valid source the next time.
    QVERIFY(!QFile::exists(m_doc->document()->dataSource().databasePath));
}

// Without a source there are no fields to choose from, so no editor is made; a null document is
// refused in the same way.
void TestConditionEditor::noEditorWithoutADataSource()
{
    m_doc->document()->setDataSource({}, {});
    QVERIFY(!ConditionEditor::showFor(m_doc->document(), m_main.get()));
    QVERIFY(!ConditionEditor::current());
    QVERIFY(!ConditionEditor::showFor(nullptr, m_main.get()));
}

void TestConditionEditor::savedDocumentKeepsTheCondition()
{
    ScriptedPrompter prompter;
    QVERIFY(open());
    addCondition("Name", 1, "Smith, John");
    addLink(0);
    addCondition("Score", 0, "1,5");
    click("cmdApply");
    QTRY_VERIFY(!m_editor);
    // The typed "1,5" is already stored as 1.5, so the saved letter does not depend on the locale
    // it was written under.
    const QString storedForm = stored("Name|10|1|Smith, John#0#Score|7|0|1.5");
    QCOMPARE(m_doc->document()->condition().stored, storedForm);

    const QString path = m_env->root() + "/offer.htm";
    // The answer is queued before the save asks for a file name.
    prompter.answerText(path);
    QVERIFY(m_main->saveDocument(m_doc));
    QVERIFY(m_main->openMailFile(path));
    MailDocumentWindow* back = m_main->activeDocument();
    // The letter is opened in a window of its own beside the first, so the checks below read what
    // came from the file and not what m_doc still holds.
    QVERIFY(back && back != m_doc);
    QCOMPARE(back->document()->condition().stored, storedForm);
    // This SQL was made anew from the stored form, hence the blanks around 1.5 that the editor's
    // own SQL does not have; the meaning is the same.
    QCOMPARE(back->document()->condition().sql, QString(" WHERE  [Name]<>'Smith, John' AND [Score]= 1.5 "));
    QVERIFY(!back->findChild<QLabel*>("lblIsCondition")->isHidden());

    // open() works on m_doc, so it has to point at the reopened letter.
    m_doc = back;
    QVERIFY(open());
    QCOMPARE(shownRows(), QStringList({"Name <> Smith, John", "AND      ", "Score = 1.5"}));
}

void TestConditionEditor::recipeAfterAStopWithRealClicks()
{
    // The README's recipe after a Stop, played through the X server as a person clicks: no
    // click is lost, and the box that says why nothing was added is a real one.
    if (!xuser::isAvailable())
        QSKIP("needs the X server's test extension");
    WidgetPrompter boxes;
    Prompter::setInstance(&boxes);
    // The prompter is a local object, so it must be taken out again before it is destroyed. The
    // guard is declared after it and therefore runs first, also when a check fails.
    const auto uninstall = qScopeGuard([] { Prompter::setInstance(nullptr); });
    const QString storedForm = stored("Name|10|1|z");
    m_doc->document()->setDataSource({m_mailing, "Clients", "Email"},
                                     {condition::sqlFromStoredCondition(storedForm).text, storedForm});
    QVERIFY(open());
    QCOMPARE(shownRows(), QStringList{"Name <> z"});

    auto* fields = control<QTreeWidget>("lvwField");
    const QTreeWidgetItem* sent = fields->findItems("TavIsSent", Qt::MatchExactly).value(0);
    QVERIFY(sent);
    xuser::click(fields->viewport(), fields->visualItemRect(sent));
    QCOMPARE(fields->currentItem(), sent);
    realChoice("cmbMathOperator", 0);
    xuser::click(control<QLineEdit>("txtValue"));
    // The keys go to whatever has the focus, so the text arrives in the value box only if the
    // click before really gave it the focus.
    QTest::keyClicks(QApplication::focusWidget(), "False");
    QCOMPARE(control<QLineEdit>("txtValue")->text(), QString("False"));

    // Add before a link is chosen: the box says so, and the user clicks its OK.
    QString told;
    // The box is modal and holds up the code that raised it. A timer still fires in the box's own
    // event loop, so it has to be running before Add is clicked.
    QTimer user;
    user.setInterval(50);
    connect(&user, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Once the text has been noted the timer does nothing more, so the OK button is clicked a
        // single time.
        if (!box || !box->isVisible() || !told.isEmpty())
            return;
        told = box->text();
        xuser::click(box->button(QMessageBox::Ok));
    });
    user.start();
    xuser::click(control<QAbstractButton>("cmdIns"));
    QTRY_VERIFY(!told.isEmpty());
    user.stop();
    QVERIFY2(told.contains("Choose AND or OR"), qPrintable(told));
    QTRY_VERIFY(!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QCOMPARE(shownRows(), QStringList{"Name <> z"});

    // As the box says: AND, Add, then Add the condition still written in the controls.
    realChoice("cmbLogicalOperator", 0);
    xuser::click(control<QAbstractButton>("cmdIns"));
    // The click reaches the program later through the X server, so the rows are waited for before
    // the next click; otherwise both could fall on the same state.
    QTRY_COMPARE(shownRows(), QStringList({"Name <> z", "AND      "}));
    xuser::click(control<QAbstractButton>("cmdIns"));
    QTRY_COMPARE(shownRows(), QStringList({"Name <> z", "AND      ", "TavIsSent = False"}));

    // The picture goes to the build folder when the environment names one, and to the system's
    // temporary folder otherwise.
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(m_editor->grab().save(folder + "/condition-editor-not-yet-sent.png"));
    xuser::click(control<QAbstractButton>("cmdApply"));
    QTRY_VERIFY(!m_editor);
    QCOMPARE(testRecipientsQuery(m_mailing, "Clients", "Email",
                                 condition::sqlFromStoredCondition(m_doc->document()->condition().stored)),
             QString("0;3"));
}

// As the class with Q_OBJECT stands in this source file, its generated code is included after it.
LW_GUI_TEST_MAIN(TestConditionEditor)
#include "test_ConditionEditor.moc"
