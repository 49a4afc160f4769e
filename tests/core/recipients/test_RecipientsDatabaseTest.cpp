/*
 * Runs conditions against real database files and checks both layers of the recipients query.
 * testRecipientsQuery returns text of the form "code;rest", where the rest is a count or an error,
 * and checkRecipientsQuery turns that outcome into a number and at most one message box.
 * Conditions are built from rows by cmp and fromRows, and several tests run them a second time
 * through the stored form, which must give the same answer. The people database built in
 * initTestCase is shared and only read; tests that need other tables or broken files create their
 * own.
 */
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "text/TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using lw::ConditionRow;
using lw::ConditionRows;
using lw::SqlCondition;

// QTest keeps column values in QVariant, so a type used with addColumn and QFETCH must be known to
// the meta-type system.
Q_DECLARE_METATYPE(lw::SqlCondition)
Q_DECLARE_METATYPE(lw::Prompter::Icon)

namespace {

// The operator is an index: 0 is equal, 1 different, 2 greater and 3 less, as the expected counts
// below bear out. The value is the text a user would type, so "30" or "no" is interpreted only
// when the rows are turned into SQL.
ConditionRow cmp(const QString& field, int type, int op, const QString& value)
{
    return ConditionRow::comparison(field, type, op, value);
}

// The locale is fixed so that dates are read month first on every machine: "7/14/1995" is 14 July,
// and would be no date at all if read day first.
SqlCondition fromRows(const ConditionRows& rows)
{
    return lw::condition::toSqlCondition(rows, QLocale(QLocale::English, QLocale::UnitedStates));
}

// The blank line that divides the engine's description from the statement in an error result.
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

} // namespace

class TestRecipientsDatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selectsTheRightRecords_data();
    void selectsTheRightRecords();
    void refusedConditionsRunNothing_data();
    void refusedConditionsRunNothing();
    void brokenConditionShowsEngineErrorAndStatement();
    void countThatCannotBeTakenSelectsNoAddress_data();
    void countThatCannotBeTakenSelectsNoAddress();
    void sentFlagAddedLaterReadsNullAsFalse_data();
    void sentFlagAddedLaterReadsNullAsFalse();
    void unusableTableName();
    void missingFileIsNotCreated();
    void fileThatIsNoDatabase();
    void emptyFileIsNoDatabaseAndStaysEmpty();
    void checkQuery_data();
    void checkQuery();

private:
    TestEnvironment m_env;
    QString m_db;
};

void TestRecipientsDatabaseTest::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_db = m_env.root() + "/recipients.mdb";
    QString error;
    QVERIFY2(RecipientsFixture::buildPeople(m_db, &error), qPrintable(error));
}

void TestRecipientsDatabaseTest::selectsTheRightRecords_data()
{
    using namespace lw::jet;
    QTest::addColumn<QString>("table");
    QTest::addColumn<ConditionRows>("rows");
    // The expected text is the code, ";" and the number of addresses that are not Null, not the
    // number of records. With no condition, People's six records give "0;5": Cleo's Null address
    // is left out, while Dan's empty one still counts.
    QTest::addColumn<QString>("expected");

    // People: Ann NO active 34, Bob FR 51, Cleo NO active (no address, no notes, no age), Dan
    // DE 28 (empty address), Eve "0" 19 (no notes), Finn "0" 40.
    QTest::newRow("no condition counts every address that is not Null")
        << "People" << ConditionRows{} << "0;5";
    // Ann and Cleo are both NO, but only Ann has an address, hence 1.
    QTest::newRow("keyword No on a text field is the text NO, in any case")
        << "People" << ConditionRows{cmp("Country", kText, 0, "no")} << "0;1";
    // Bob, Dan, Eve and Finn remain. Were "No" turned into the number 0, the records of Eve and
    // Finn, whose country is the text "0", could be mistaken for matches.
    QTest::newRow("text NO is not the number 0")
        << "People" << ConditionRows{cmp("Country", kText, 1, "No")} << "0;4";
    // The French word is accepted as well as the English one. Ann and Cleo are active, and Cleo's
    // missing address brings the count down to 1.
    QTest::newRow("True on a Boolean field")
        << "People" << ConditionRows{cmp("Active", kBoolean, 0, "Vrai")} << "0;1";
    QTest::newRow("False on a Boolean field")
        << "People" << ConditionRows{cmp("Active", kBoolean, 0, "No")} << "0;4";
    // The condition does find Cleo, but a Null address adds nothing to the count. The code stays 0
    // because the query itself succeeded.
    QTest::newRow("Null address selects records without one")
        << "People" << ConditionRows{cmp("Email", kText, 0, "Null")} << "0;0";
    QTest::newRow("Null on a number field")
        << "People" << ConditionRows{cmp("Age", kLong, 0, "null")} << "0;0";
    // Null is a keyword in any case and on any field type here. Cleo and Eve have no notes, so
    // four records are left.
    QTest::newRow("not Null on a memo field")
        << "People" << ConditionRows{cmp("Notes", kMemo, 1, "NULL")} << "0;4";
    // Ann 34, Bob 51 and Finn 40 match; Cleo's Null age compares as neither greater nor less.
    QTest::newRow("greater than on a number")
        << "People" << ConditionRows{cmp("Age", kLong, 2, "30")} << "0;3";
    // A comma is read as the decimal sign even though the locale used here writes a point.
    QTest::newRow("decimal comma") << "People" << ConditionRows{cmp("Score", kDouble, 0, "1,5")} << "0;2";
    QTest::newRow("currency") << "People" << ConditionRows{cmp("Balance", kCurrency, 3, "0")} << "0;1";
    QTest::newRow("single") << "People" << ConditionRows{cmp("Ratio", kSingle, 0, "0.25")} << "0;1";
    QTest::newRow("decimal") << "People" << ConditionRows{cmp("Amount", kDecimal, 1, "3")} << "0;4";
    QTest::newRow("byte") << "People" << ConditionRows{cmp("Level", kByte, 0, "5")} << "0;1";
    QTest::newRow("integer") << "People" << ConditionRows{cmp("Rank", kInteger, 0, "200")} << "0;1";
    QTest::newRow("date before") << "People" << ConditionRows{cmp("Born", kDate, 3, "1/1/1980")} << "0;1";
    // A date without a time stands for midnight, so the record born at 08:30 that day, which the
    // next row finds, is already later.
    QTest::newRow("date after, time of day counts")
        << "People" << ConditionRows{cmp("Born", kDate, 2, "7/14/1995")} << "0;2";
    QTest::newRow("date equal with time")
        << "People" << ConditionRows{cmp("Born", kDate, 0, "1995-07-14 08:30")} << "0;1";
    // The apostrophes must reach the engine as part of the value, and the comparison ignores case.
    QTest::newRow("memo with apostrophes")
        << "People" << ConditionRows{cmp("Notes", kMemo, 0, "o'brien's FRIEND")} << "0;1";
    QTest::newRow("AND binds before OR")
        << "People"
        << ConditionRows{cmp("Country", kText, 0, "FR"), ConditionRow::link(1),
                         cmp("Country", kText, 0, "NO"), ConditionRow::link(0),
                         cmp("Active", kBoolean, 0, "False")}
        << "0;1";
    QTest::newRow("empty result") << "People" << ConditionRows{cmp("Name", kText, 0, "Zoe")} << "0;0";
    QTest::newRow("table without addresses") << "NoMail" << ConditionRows{} << "0;0";
    QTest::newRow("view") << "Customers" << ConditionRows{} << "0;1";
    QTest::newRow("view with a condition")
        << "Customers" << ConditionRows{cmp("Country", kText, 1, "NO")} << "0;0";
}

void TestRecipientsDatabaseTest::selectsTheRightRecords()
{
    QFETCH(QString, table);
    QFETCH(ConditionRows, rows);
    QFETCH(QString, expected);

    QCOMPARE(lw::testRecipientsQuery(m_db, table, "Email", fromRows(rows)), expected);

    // The same rows through the stored form, as a document reopened from its file runs them.
    const auto stored =
        lw::condition::toStoredCondition(rows, QLocale(QLocale::English, QLocale::UnitedStates));
    // The stored form is optional, so it must be checked before it is dereferenced on the next
    // line.
    QVERIFY(stored);
    QCOMPARE(lw::testRecipientsQuery(m_db, table, "Email", lw::condition::sqlFromStoredCondition(*stored)), expected);
}

void TestRecipientsDatabaseTest::refusedConditionsRunNothing_data()
{
    using namespace lw::jet;
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<QString>("expected");

    // Values that would select every row if they were pasted into the statement.
    QTest::newRow("quotes in a text value") << ConditionRows{cmp("Name", kText, 0, "x' OR '1'='1")} << "0;0";
    QTest::newRow("SQL in a decimal value") << ConditionRows{cmp("Amount", kDecimal, 0, "0 OR 1=1")} << "-1;";
    QTest::newRow("SQL in a number value") << ConditionRows{cmp("Age", kLong, 0, "0 OR 1=1")} << "-1;";
    QTest::newRow("SQL in a date value")
        << ConditionRows{cmp("Born", kDate, 0, "1/1/2000# OR 1=1 OR [Born]=#1/1/2000")} << "-1;";
    // The "]" would close the bracketed field name, so the name is refused before it gets into a
    // statement.
    QTest::newRow("SQL in a field name") << ConditionRows{cmp("Age] = 1 OR [Age", kLong, 0, "1")} << "-1;";
}

void TestRecipientsDatabaseTest::refusedConditionsRunNothing()
{
    QFETCH(ConditionRows, rows);
    QFETCH(QString, expected);
    // Only the start is compared, because the text behind "-1;" is a message that differs from row
    // to row.
    QVERIFY(lw::testRecipientsQuery(m_db, "People", "Email", fromRows(rows)).startsWith(expected));
}

void TestRecipientsDatabaseTest::brokenConditionShowsEngineErrorAndStatement()
{
    // A link with no comparison after it leaves a dangling AND. The value holds a ";" to show that
    // the same character inside the statement does not upset the result.
    const ConditionRows rows{cmp("Name", lw::jet::kText, 0, "a;b"), ConditionRow::link(0)};
    const QString result = lw::testRecipientsQuery(m_db, "People", "Email", fromRows(rows));
    QVERIFY2(result.startsWith("-1;"), qPrintable(result));
    QVERIFY2(result.endsWith(kCrLf2 + "Select * From [People] WHERE  [Name]='a;b' AND"), qPrintable(result));
    // The engine's own description sits between the code and the statement.
    const QString description = result.mid(3, result.indexOf(kCrLf2) - 3);
    QVERIFY2(description.contains("syntax error") || description.contains("incomplete"),
             qPrintable(description));

    // Here the statement is well formed and the failure comes from the field name, which the
    // description or the statement must show to the user.
    const QString unknownField =
        lw::testRecipientsQuery(m_db, "People", "Email", fromRows({cmp("Town", lw::jet::kText, 0, "Oslo")}));
    QVERIFY2(unknownField.startsWith("-1;") && unknownField.contains("Town"), qPrintable(unknownField));
    QVERIFY(unknownField.endsWith(kCrLf2 + "Select * From [People] WHERE  [Town]='Oslo'"));
}

void TestRecipientsDatabaseTest::countThatCannotBeTakenSelectsNoAddress_data()
{
    QTest::addColumn<QString>("emailField");
    QTest::addColumn<bool>("showSuccess");

    QTest::newRow("a field the table does not have") << "Mail" << true;
    // Without showSuccess a good result stays silent, but this outcome still has to raise its box.
    QTest::newRow("the same, Apply's check") << "Mail" << false;
    // As with table names, a "]" cannot be held inside brackets; the test expects the same outcome
    // as for a field that does not exist.
    QTest::newRow("a name no statement can hold") << "Email]) FROM [People]--" << true;
}

void TestRecipientsDatabaseTest::countThatCannotBeTakenSelectsNoAddress()
{
    QFETCH(QString, emailField);
    QFETCH(bool, showSuccess);

    // The condition itself is valid: the table is read, only the addresses cannot be counted.
    const SqlCondition norway = fromRows({cmp("Country", lw::jet::kText, 0, "NO")});
    // Nothing follows the ";" because no count was obtained. That differs from "0;0", where the
    // addresses were counted and there were none.
    QCOMPARE(lw::testRecipientsQuery(m_db, "People", emailField, norway), QString("0;"));

    // The prompter is not passed to the check, so it has to exist before the call for the box to
    // be recorded in asked().
    ScriptedPrompter prompter;
    // An unknown count is treated like a count of zero: the code is -1, and the user reads that
    // there are no records. The cast is needed because QCOMPARE wants both sides to have the same
    // type.
    QCOMPARE(lw::checkRecipientsQuery(showSuccess, m_db, "People", emailField, norway), qint16(-1));
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked().first().icon, lw::Prompter::Icon::Exclamation);
    QCOMPARE(prompter.asked().first().title, QString());
    QCOMPARE(prompter.asked().first().text, QString("No error.\r\nBut there are not record(s)."));
}

void TestRecipientsDatabaseTest::sentFlagAddedLaterReadsNullAsFalse_data()
{
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<QString>("expected");

    using lw::jet::kBoolean;
    QTest::newRow("not yet sent") << ConditionRows{cmp("TavIsSent", kBoolean, 0, "False")} << "0;4";
    // In plain SQL, Null <> True is neither true nor false, so c to f would drop out and the count
    // would be 0. They must be selected as not sent.
    QTest::newRow("not yet sent, as different from true")
        << ConditionRows{cmp("TavIsSent", kBoolean, 1, "Vrai")} << "0;4";
    // -1 is accepted as a spelling of true, next to the words.
    QTest::newRow("sent") << ConditionRows{cmp("TavIsSent", kBoolean, 0, "-1")} << "0;2";
}

// The sending window adds its status columns to tables that already hold records; those
// records are not sent, though the new column holds nothing for them.
void TestRecipientsDatabaseTest::sentFlagAddedLaterReadsNullAsFalse()
{
    QFETCH(ConditionRows, rows);
    QFETCH(QString, expected);

    const QString path = m_env.root() + "/sending.mdb";
    // The first data row builds the file and the others only query it.
    if (!QFileInfo::exists(path)) {
        QStringList statements{"CREATE TABLE R (Name TEXT(50), Email TEXT(100))"};
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            statements << QStringLiteral("INSERT INTO R VALUES ('%1', '%1@example.org')").arg(name);
        // The order matters: adding the column after the inserts leaves it Null everywhere, and
        // the update then sets only a and b. So two records are sent and four still hold Null.
        statements << "ALTER TABLE R ADD COLUMN TavIsSent YESNO"
                   << "UPDATE R SET TavIsSent = True WHERE Name IN ('a', 'b')";
        QString error;
        QVERIFY2(RecipientsFixture::build(path, statements, &error), qPrintable(error));
    }
    QCOMPARE(lw::testRecipientsQuery(path, "R", "Email", fromRows(rows)), expected);
    const auto stored =
        lw::condition::toStoredCondition(rows, QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(stored);
    QCOMPARE(lw::testRecipientsQuery(path, "R", "Email", lw::condition::sqlFromStoredCondition(*stored)), expected);
}

void TestRecipientsDatabaseTest::unusableTableName()
{
    // With an empty condition the statement shown ends right after the table name, without a
    // WHERE.
    const QString missing = lw::testRecipientsQuery(m_db, "Persons", "Email", SqlCondition{});
    QVERIFY2(missing.startsWith("-1;") && missing.endsWith(kCrLf2 + "Select * From [Persons]"),
             qPrintable(missing));

    // A name that would break out of the brackets, and below it an empty one, both yield code -1
    // like any other statement that cannot run.
    const QString unsafe = lw::testRecipientsQuery(m_db, "People] WHERE 1=1 --", "Email", SqlCondition{});
    QVERIFY2(unsafe.startsWith("-1;"), qPrintable(unsafe));
    QVERIFY(lw::testRecipientsQuery(m_db, "", "Email", SqlCondition{}).startsWith("-1;"));
}

void TestRecipientsDatabaseTest::missingFileIsNotCreated()
{
    const QString path = m_env.root() + "/absent.mdb";
    const QString result = lw::testRecipientsQuery(path, "People", "Email", SqlCondition{});
    // -2 means that the database could not be opened, while -1 means that it was opened but the
    // query failed.
    QVERIFY2(result.startsWith("-2;") && result.contains("absent.mdb"), qPrintable(result));
    // SQLite creates a missing file on opening by default, so a mere test could otherwise leave an
    // empty database behind.
    QVERIFY(!QFileInfo::exists(path));
}

void TestRecipientsDatabaseTest::fileThatIsNoDatabase()
{
    // The length 16 includes the closing NUL. Despite its extension the file holds nothing but
    // this signature.
    const QString path =
        TestEnvironment::writeFile(m_env.root() + "/old.mdb", QByteArray("Standard Jet DB\0", 16));
    const QString result = lw::testRecipientsQuery(path, "People", "Email", SqlCondition{});
    QVERIFY2(result.startsWith("-2;") && result.contains("old.mdb"), qPrintable(result));
}

void TestRecipientsDatabaseTest::emptyFileIsNoDatabaseAndStaysEmpty()
{
    // SQLite takes a file of zero bytes for a valid, empty database, so opening it would not fail
    // by itself. The error has to say that the file is empty, and the file must not gain a header.
    const QString path = TestEnvironment::writeFile(m_env.root() + "/members", QByteArray());
    const QString result = lw::testRecipientsQuery(path, "People", "Email", SqlCondition{});
    QVERIFY2(result.startsWith("-2;") && result.contains(path) && result.contains("empty"),
             qPrintable(result));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestRecipientsDatabaseTest::checkQuery_data()
{
    using namespace lw::jet;
    QTest::addColumn<bool>("showSuccess");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("table");
    QTest::addColumn<SqlCondition>("condition");
    // These codes are not those of testRecipientsQuery: 0 means addresses were found, -1 that
    // there are none, and -2 covers both a failed query and a failed connection. Only the title
    // and icon of the box tell the last two apart.
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<lw::Prompter::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");

    using Icon = lw::Prompter::Icon;
    const SqlCondition norway = fromRows({cmp("Country", kText, 0, "NO")});
    // An empty path stands for the shared people database; checkQuery replaces it with m_db.
    QTest::newRow("addresses, success box")
        << true << ""
        << "People" << SqlCondition{} << 0 << true << Icon::Information << ""
        << "No error.\r\n5 record(s) detected.";
    // The only row without a box: success is silent when showSuccess is false. Its icon, title and
    // text are therefore never compared.
    QTest::newRow("addresses, no box") << false << ""
                                       << "People" << norway << 0 << false << Icon::None << ""
                                       << "";
    QTest::newRow("no address") << false << ""
                                << "NoMail" << SqlCondition{} << -1 << true << Icon::Exclamation << ""
                                << "No error.\r\nBut there are not record(s).";
    // Cleo is selected but has no address, so even with success asked for, the outcome is the
    // warning and not "0 record(s) detected".
    QTest::newRow("no address, success asked")
        << true << ""
        << "People" << fromRows({cmp("Email", kText, 0, "Null")}) << -1 << true << Icon::Exclamation << ""
        << "No error.\r\nBut there are not record(s).";
    // The start of the text is left empty because checkQuery compares the whole text for every -2
    // result.
    QTest::newRow("filter error shown whole")
        << true << ""
        << "People" << fromRows({cmp("Name", kText, 0, "a;b"), ConditionRow::link(1)}) << -2 << true
        << Icon::Exclamation << "Filter error."
        << "";
    QTest::newRow("refused value") << true << ""
                                   << "People" << fromRows({cmp("Age", kLong, 0, "0 OR 1=1")}) << -2 << true
                                   << Icon::Exclamation << "Filter error."
                                   << "The value \"0 OR 1=1\"";
    QTest::newRow("missing database")
        << true << "absent.mdb"
        << "People" << SqlCondition{} << -2 << true << Icon::Critical << "Connection was failed."
        << "The database";
}

void TestRecipientsDatabaseTest::checkQuery()
{
    QFETCH(bool, showSuccess);
    QFETCH(QString, path);
    QFETCH(QString, table);
    QFETCH(SqlCondition, condition);
    QFETCH(int, expected);
    QFETCH(bool, boxShown);
    QFETCH(lw::Prompter::Icon, icon);
    QFETCH(QString, title);
    QFETCH(QString, textStart);

    // Any other path is a name inside the test folder.
    const QString db = path.isEmpty() ? m_db : m_env.root() + '/' + path;
    ScriptedPrompter prompter;
    QCOMPARE(lw::checkRecipientsQuery(showSuccess, db, table, "Email", condition), qint16(expected));
    QCOMPARE(prompter.asked().size(), boxShown ? 1 : 0);
    // Returning here also keeps first() from being called on an empty list.
    if (!boxShown)
        return;
    const ScriptedPrompter::Asked& box = prompter.asked().first();
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.buttons, lw::Prompter::Buttons::Ok);
    QVERIFY2(box.text.startsWith(textStart), qPrintable(box.text));
    if (expected == -2) {
        // Everything behind the code is shown, ";" and statement included.
        const QString result = lw::testRecipientsQuery(db, table, "Email", condition);
        // The cut is made at the first ";", the one after the code. Later ones, such as that in
        // 'a;b', belong to the message and must stay in the box.
        QCOMPARE(box.text, result.mid(result.indexOf(';') + 1));
    }
}

QTEST_GUILESS_MAIN(TestRecipientsDatabaseTest)
#include "test_RecipientsDatabaseTest.moc"
