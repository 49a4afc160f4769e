/*
 * Checks how a condition travels between three forms: editor rows, SQL and a single stored text.
 * Rows made by cmp and link go through toSqlCondition and toStoredCondition, and stored text goes
 * back through readStoredCondition or straight to SQL through sqlFromStoredCondition. Each slot
 * ending in _data fills a table, and Qt Test then runs the slot of the same name once for each
 * entry. Later tests chain the conversions to show that the different routes run the same
 * condition. The tests share only the constants and helpers at the top, so they can run in any
 * order.
 */
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "recipients/ConditionTables.h"
#include "recipients/UnreadableDates.h"

#include <QLocale>
#include <QtTest>

using lw::ConditionRow;
using lw::ConditionRows;
using namespace lw::condition;

// Test table cells are stored by meta type, so addColumn and QFETCH need this declaration before
// they first use the type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ConditionRows)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Operator and link indexes as the editor's choice boxes number them.
enum
{
    // These numbers are written as digits into the stored text, so their order is part of the
    // format: 0 is =, 1 is <>, 2 is > and 3 is <.
    kEq = 0,
    kNe = 1,
    kGt = 2,
    kLt = 3,
    // Links count from 0 again, so kAnd is the same number as kEq. The link flag of the row, not
    // the index, tells the two kinds apart.
    kAnd = 0,
    kOr = 1
};

// A date field as the comparisons read it: only the dates the program reads.
const QString readableBorn = lw::condition::readableDateSql(QStringLiteral("[Born]"));

// Goes through the real factory, so what it does to a typed value is tested too: "1,5" with
// kDouble becomes "1.5" here, before any conversion runs.
ConditionRow cmp(const QString& field, int type, int op, const QString& value)
{
    return ConditionRow::comparison(field, type, op, value);
}

// Passes the index on unchecked, so a table can also hand in 2, which names no link.
ConditionRow link(int index)
{
    return ConditionRow::link(index);
}

// Stands on both sides of a link index and so splits the stored text into pieces. It is built from
// its code point, so the encoding of the source file has no effect on it.
const QString P = QString(QChar(0x00A3)); // "£"
// Splits one comparison into its four parts: field, type, operator and value. Age > 30 on a field
// of type 4 is stored as Age§4§2§30.
const QString S = QString(QChar(0x00A7)); // "§"

// A stored comparison, written with the marks spelled out.
QString st(const QString& field, int type, int op, const QString& value)
{
    // Nothing is checked, escaped or resolved, so the expected text does not depend on the code
    // under test. The grammar table needs this to write broken forms such as operator -1, and a
    // caller expecting a resolved True must pass "-1" itself.
    return field + S + QString::number(type) + S + QString::number(op) + S + value;
}

// Carries both marks, so it fits directly between two st() texts: x, OR and 1 give
// A§10§0§x£1£B§4§0§1. At the start or end of a form one mark is too many.
QString stLink(int index)
{
    return P + QString::number(index) + P;
}

// The ways a user writes the same three-part condition, used by several tables below.
ConditionRows threeConditions()
{
    // SQL binds AND tighter than OR, so this means (Country = NO and Age > 30) or Active. It also
    // holds both keyword cases: NO stays a word on the text field, while True becomes -1 on the
    // Boolean.
    return {cmp("Country", lw::jet::kText, kEq, "NO"), link(kAnd), cmp("Age", lw::jet::kLong, kGt, "30"),
            link(kOr), cmp("Active", lw::jet::kBoolean, kEq, "True")};
}

} // namespace

class TestConditionForms : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name alone, so both names must change together.
    // Otherwise the slot runs without a table and QFETCH finds no data.
    void keyWordValue_data();
    void keyWordValue();
    void delimiter_data();
    void delimiter();
    void sqlFromRows_data();
    void sqlFromRows();
    void storedFromRows_data();
    void storedFromRows();
    void grammar_data();
    void grammar();
    void sqlFromStored_data();
    void sqlFromStored();
    void bothBuildersRunTheSameCondition_data();
    void bothBuildersRunTheSameCondition();
    void datesReadTheSameOnEveryLocale_data();
    void datesReadTheSameOnEveryLocale();
    void rowsFromStored();
    void rowsAppendBehindExistingRows();
    void commasStayInTextsAndDates_data();
    void commasStayInTextsAndDates();
    void textWithCommaIsSearchedAsTyped();
};

void TestConditionForms::keyWordValue_data()
{
    // An empty expected value means that the text is no keyword. A null QString equals an empty
    // one, so the function may return either.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Null gives back its own name in one fixed spelling, while the yes and no words give the
    // numbers -1 and 0.
    QTest::newRow("Null") << "Null"
                          << "Null";
    QTest::newRow("null lower case") << "null"
                                     << "Null";
    QTest::newRow("True") << "True"
                          << "-1";
    QTest::newRow("VRAI") << "VRAI"
                          << "-1";
    QTest::newRow("oui") << "oui"
                         << "-1";
    QTest::newRow("YES") << "YES"
                         << "-1";
    QTest::newRow("False") << "False"
                           << "0";
    QTest::newRow("faux") << "faux"
                          << "0";
    QTest::newRow("No") << "No"
                        << "0";
    QTest::newRow("non") << "non"
                         << "0";
    // Only the whole word counts. If a beginning were enough, a search for the name Nul would turn
    // into a search for empty fields.
    QTest::newRow("shortened keyword") << "Nul"
                                       << "";
    QTest::newRow("blanks are not trimmed") << " True"
                                            << "";
    QTest::newRow("ordinary word") << "Oslo"
                                   << "";
    // The number that True stands for is not itself a keyword, so an already resolved value goes
    // on as an ordinary one.
    QTest::newRow("number") << "-1"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestConditionForms::keyWordValue()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The function knows nothing of the field type. Whether a keyword applies to a field is
    // settled outside it, as the text field entries of the next SQL table show.
    QCOMPARE(keyWordToValue(text), expected);
}

void TestConditionForms::delimiter_data()
{
    // Types are plain numbers here, the same ones that stand in the second part of a stored
    // comparison.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Boolean") << 1 << "";
    QTest::newRow("Long") << 4 << "";
    QTest::newRow("Currency") << 5 << "";
    QTest::newRow("Date") << 8 << "#";
    QTest::newRow("Text") << 10 << "'";
    QTest::newRow("Memo") << 12 << "'";
    QTest::newRow("Decimal") << 20 << "";
    // Without a delimiter the value stands bare in the shown text, which is why a value of such a
    // type has to be a number before it can run.
    QTest::newRow("unnamed type") << 9 << "";
}

void TestConditionForms::delimiter()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    // The column holds int because the entries are int literals. They all fit into 16 bits, so the
    // cast changes none of them.
    QCOMPARE(delimiterFor(qint16(type)), expected);
}

void TestConditionForms::sqlFromRows_data()
{
    using namespace lw::jet;
    // The text column is the readable SQL with the values written in. The bound and params columns
    // are what runs, with a ? for each value. Refused entries leave these two empty, and the test
    // does not compare them.
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<bool>("canRun");

    // No rows is a valid condition without WHERE, so it restricts nothing. It must not be confused
    // with a refusal, which also has an empty bound text here.
    QTest::newRow("no rows") << ConditionRows{} << ""
                             << "" << QVariantList{} << true;
    // The apostrophe is doubled only in the shown text, where it would end the quotes. The
    // parameter keeps O'Brien as typed, because doubling it there would search for a different
    // name.
    QTest::newRow("text with apostrophe")
        << ConditionRows{cmp("Name", kText, kEq, "O'Brien")} << " WHERE  [Name]='O''Brien'"
        << " WHERE [Name] = ?" << QVariantList{"O'Brien"} << true;
    // All four apostrophes are doubled, so the shown text stays one quoted string, and the whole
    // input is bound as a single value.
    QTest::newRow("text that tries to close its quotes")
        << ConditionRows{cmp("Name", kText, kEq, "x' OR '1'='1")} << " WHERE  [Name]='x'' OR ''1''=''1'"
        << " WHERE [Name] = ?" << QVariantList{"x' OR '1'='1"} << true;
    QTest::newRow("memo") << ConditionRows{cmp("Notes", kMemo, kNe, "tea")} << " WHERE  [Notes]<>'tea'"
                          << " WHERE [Notes] <> ?" << QVariantList{"tea"} << true;
    // Null takes the operator with it: = becomes Is Null and <> becomes Is Not Null, since
    // comparing with Null by = is never true in SQL. No parameter is added, so there can be fewer
    // parameters than comparisons.
    QTest::newRow("null typed in lower case")
        << ConditionRows{cmp("Email", kText, kEq, "null")} << " WHERE  [Email]Is Null "
        << " WHERE [Email] Is Null" << QVariantList{} << true;
    QTest::newRow("not null") << ConditionRows{cmp("Age", kLong, kNe, "NULL")} << " WHERE  [Age]Is Not Null "
                              << " WHERE [Age] Is Not Null" << QVariantList{} << true;
    // The keyword wins over the date reading, and the field is tested as it is, without the
    // readable date expression.
    QTest::newRow("null on a date") << ConditionRows{cmp("Born", kDate, kEq, "Null")}
                                    << " WHERE  [Born]Is Null "
                                    << " WHERE [Born] Is Null" << QVariantList{} << true;
    // The shown text has no blanks around the number, unlike the one built from the stored form.
    // The expected 34 does not fix the number's type, as QVariant compares numeric types by value.
    QTest::newRow("number without blanks")
        << ConditionRows{cmp("Age", kLong, kEq, "34")} << " WHERE  [Age]=34"
        << " WHERE [Age] = ?" << QVariantList{34} << true;
    QTest::newRow("greater than") << ConditionRows{cmp("Age", kLong, kGt, "30")} << " WHERE  [Age]>30"
                                  << " WHERE [Age] > ?" << QVariantList{30} << true;
    // The comma is replaced although the locale in use is US English, so the replacement does not
    // depend on the locale.
    QTest::newRow("decimal comma becomes a point")
        << ConditionRows{cmp("Score", kDouble, kEq, "1,5")} << " WHERE  [Score]=1.5"
        << " WHERE [Score] = ?" << QVariantList{1.5} << true;
    QTest::newRow("currency") << ConditionRows{cmp("Balance", kCurrency, kLt, "-3.5")}
                              << " WHERE  [Balance]<-3.5"
                              << " WHERE [Balance] < ?" << QVariantList{-3.5} << true;
    QTest::newRow("byte") << ConditionRows{cmp("Level", kByte, kEq, "2")} << " WHERE  [Level]=2"
                          << " WHERE [Level] = ?" << QVariantList{2} << true;
    QTest::newRow("integer") << ConditionRows{cmp("Rank", kInteger, kNe, "100")} << " WHERE  [Rank]<>100"
                             << " WHERE [Rank] <> ?" << QVariantList{100} << true;
    QTest::newRow("single") << ConditionRows{cmp("Ratio", kSingle, kEq, "0.5")} << " WHERE  [Ratio]=0.5"
                            << " WHERE [Ratio] = ?" << QVariantList{0.5} << true;
    QTest::newRow("decimal") << ConditionRows{cmp("Amount", kDecimal, kEq, "3")} << " WHERE  [Amount]=3"
                             << " WHERE [Amount] = ?" << QVariantList{3} << true;
    // The shown text keeps the date as typed, while the parameter is completed with 00:00:00. Both
    // sides are compared as points in time, so the way a date is written does not affect the
    // order.
    QTest::newRow("date") << ConditionRows{cmp("Born", kDate, kLt, "1980-01-01")}
                          << " WHERE  [Born]<#1980-01-01#"
                          << " WHERE " + readableBorn + " < julianday(?)" << QVariantList{"1980-01-01 00:00:00"}
                          << true;
    QTest::newRow("date with time") << ConditionRows{cmp("Born", kDate, kEq, "1995-07-14 08:30")}
                                    << " WHERE  [Born]=#1995-07-14 08:30#"
                                    << " WHERE " + readableBorn + " = julianday(?)"
                                    << QVariantList{"1995-07-14 08:30:00"} << true;
    // A keyword on a Boolean is shown with blanks around its number, while a typed -1 is shown
    // without them. Both bind the same parameter.
    QTest::newRow("True on a Boolean")
        << ConditionRows{cmp("Active", kBoolean, kEq, "True")} << " WHERE  [Active]= -1 "
        << " WHERE YesNo([Active]) = ?" << QVariantList{-1} << true;
    QTest::newRow("non on a Boolean")
        << ConditionRows{cmp("Active", kBoolean, kNe, "non")} << " WHERE  [Active]<> 0 "
        << " WHERE YesNo([Active]) <> ?" << QVariantList{0} << true;
    QTest::newRow("-1 on a Boolean") << ConditionRows{cmp("Active", kBoolean, kEq, "-1")}
                                     << " WHERE  [Active]=-1"
                                     << " WHERE YesNo([Active]) = ?" << QVariantList{-1} << true;
    // NO may be a value in its own right, such as a country code, so yes and no words are resolved
    // on Boolean fields only.
    QTest::newRow("No on a text field stays text")
        << ConditionRows{cmp("Country", kText, kEq, "NO")} << " WHERE  [Country]='NO'"
        << " WHERE [Country] = ?" << QVariantList{"NO"} << true;
    QTest::newRow("Vrai on a memo field stays text")
        << ConditionRows{cmp("Notes", kMemo, kEq, "Vrai")} << " WHERE  [Notes]='Vrai'"
        << " WHERE [Notes] = ?" << QVariantList{"Vrai"} << true;
    QTest::newRow("shortened keyword is a value")
        << ConditionRows{cmp("Name", kText, kEq, "Nul")} << " WHERE  [Name]='Nul'"
        << " WHERE [Name] = ?" << QVariantList{"Nul"} << true;
    // Parameters follow the order of the ? marks: NO, 30, -1. Another order would compare the
    // wrong fields with the wrong values.
    QTest::newRow("AND then OR, no parentheses")
        << threeConditions() << " WHERE  [Country]='NO' AND [Age]>30 OR [Active]= -1 "
        << " WHERE [Country] = ? AND [Age] > ? OR YesNo([Active]) = ?" << QVariantList{"NO", 30, -1} << true;
    // The engine refuses a statement that stops on a link; the rows are passed on as they are.
    QTest::newRow("ends with a link")
        << ConditionRows{cmp("Age", kLong, kEq, "1"), link(kAnd)} << " WHERE  [Age]=1 AND"
        << " WHERE [Age] = ? AND" << QVariantList{1} << true;

    // Refusals: each still has a text to show, but nothing that could run.
    QTest::newRow("SQL in a decimal value")
        << ConditionRows{cmp("Amount", kDecimal, kEq, "0 OR 1=1")} << " WHERE  [Amount]=0 OR 1=1"
        << "" << QVariantList{} << false;
    // A value that merely begins with a number is not a number. Nothing is cut off to make it fit.
    QTest::newRow("SQL in a value of an unnamed type")
        << ConditionRows{cmp("Odd", 9, kEq, "1 OR 1=1")} << " WHERE  [Odd]=1 OR 1=1"
        << "" << QVariantList{} << false;
    QTest::newRow("word in a number field")
        << ConditionRows{cmp("Age", kLong, kEq, "old")} << " WHERE  [Age]=old"
        << "" << QVariantList{} << false;
    // True does not quietly become -1 outside a Boolean field. It is read as a number like any
    // other text, and fails.
    QTest::newRow("True on a number field")
        << ConditionRows{cmp("Age", kLong, kEq, "True")} << " WHERE  [Age]=True"
        << "" << QVariantList{} << false;
    QTest::newRow("True on a date field")
        << ConditionRows{cmp("Born", kDate, kEq, "True")} << " WHERE  [Born]=#True#"
        << "" << QVariantList{} << false;
    QTest::newRow("date that is no date")
        << ConditionRows{cmp("Born", kDate, kEq, "someday")} << " WHERE  [Born]=#someday#"
        << "" << QVariantList{} << false;
    // In the shown text the hashes make three conditions out of one. As a whole the value is no
    // date, so none of it reaches the bound SQL.
    QTest::newRow("date with a hash")
        << ConditionRows{cmp("Born", kDate, kEq, "1/1/2000# OR 1=1 OR #1/1/2000")}
        << " WHERE  [Born]=#1/1/2000# OR 1=1 OR #1/1/2000#"
        << "" << QVariantList{} << false;
    // Null has a meaning with = and <> only. With > the shown text has no operator left, just the
    // word.
    QTest::newRow("Null with greater than")
        << ConditionRows{cmp("Age", kLong, kGt, "Null")} << " WHERE  [Age] Null "
        << "" << QVariantList{} << false;
    // A field name cannot be passed as a parameter and has to go into the statement itself, so a
    // name holding a bracket is refused.
    QTest::newRow("field name that leaves its brackets")
        << ConditionRows{cmp("Age] = 1 OR [Age", kLong, kEq, "1")} << " WHERE  [Age] = 1 OR [Age]=1"
        << "" << QVariantList{} << false;
    // Only 0 and 1 name a link. Index 2 adds no word, which leaves two blanks between the
    // comparisons.
    QTest::newRow("link index out of the table")
        << ConditionRows{cmp("Age", kLong, kEq, "1"), link(2), cmp("Age", kLong, kEq, "2")}
        << " WHERE  [Age]=1  [Age]=2"
        << "" << QVariantList{} << false;
}

void TestConditionForms::sqlFromRows()
{
    QFETCH(ConditionRows, rows);
    QFETCH(QString, text);
    QFETCH(QString, bound);
    QFETCH(QVariantList, params);
    QFETCH(bool, canRun);

    // The locale is fixed so that the typed dates read the same whatever the settings of the
    // machine running the tests.
    const lw::SqlCondition sql = toSqlCondition(rows, QLocale(QLocale::English, QLocale::UnitedStates));
    // The text is compared before canRun is looked at, because a refused condition still has to
    // show one.
    QCOMPARE(sql.text, text);
    QCOMPARE(sql.canRun(), canRun);
    if (canRun) {
        QCOMPARE(sql.boundSql, bound);
        QCOMPARE(sql.params, params);
    } else {
        QVERIFY(!sql.error.isEmpty());
    }
}

void TestConditionForms::storedFromRows_data()
{
    using namespace lw::jet;
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<std::optional<QString>>("stored");

    // Here the optional holds an empty string, meaning nothing to store, which is a success. An
    // optional without a value means that the rows were refused.
    QTest::newRow("no rows") << ConditionRows{} << std::optional<QString>(QString());
    QTest::newRow("null is stored resolved")
        << ConditionRows{cmp("Email", kText, kEq, "null")} << std::optional(st("Email", kText, kEq, "Null"));
    QTest::newRow("not null") << ConditionRows{cmp("Email", kText, kNe, "Null")}
                              << std::optional(st("Email", kText, kNe, "Null"));
    // Only the number is stored, so True and Oui leave the same text and the form does not depend
    // on the language of the user.
    QTest::newRow("True on a Boolean is stored as -1") << ConditionRows{cmp("Active", kBoolean, kEq, "True")}
                                                       << std::optional(st("Active", kBoolean, kEq, "-1"));
    QTest::newRow("Oui on a Boolean is stored as -1") << ConditionRows{cmp("Active", kBoolean, kEq, "Oui")}
                                                      << std::optional(st("Active", kBoolean, kEq, "-1"));
    QTest::newRow("No on a text field stays No")
        << ConditionRows{cmp("Country", kText, kEq, "No")} << std::optional(st("Country", kText, kEq, "No"));
    QTest::newRow("text with apostrophe") << ConditionRows{cmp("Name", kText, kEq, "O'Brien")}
                                          << std::optional(st("Name", kText, kEq, "O'Brien"));
    QTest::newRow("decimal comma") << ConditionRows{cmp("Score", kDouble, kEq, "1,5")}
                                   << std::optional(st("Score", kDouble, kEq, "1.5"));
    QTest::newRow("text comma is kept") << ConditionRows{cmp("Name", kText, kEq, "Smith, John")}
                                        << std::optional(st("Name", kText, kEq, "Smith, John"));
    // Commas are replaced in number values, not in field names. A changed name would no longer
    // match its field.
    QTest::newRow("field with a comma") << ConditionRows{cmp("Last, First", kText, kEq, "x")}
                                        << std::optional(st("Last, First", kText, kEq, "x"));
    // Month and day are padded to two digits. No time is added when none was typed, while 11:30 PM
    // in the next entry becomes 23:30:00.
    QTest::newRow("date in year-month-day") << ConditionRows{cmp("Born", kDate, kLt, "1980-1-1")}
                                            << std::optional(st("Born", kDate, kLt, "1980-01-01"));
    QTest::newRow("date with time") << ConditionRows{cmp("Born", kDate, kEq, "12/31/1999 11:30 PM")}
                                    << std::optional(st("Born", kDate, kEq, "1999-12-31 23:30:00"));
    QTest::newRow("three conditions")
        << threeConditions()
        << std::optional(st("Country", kText, kEq, "NO") + stLink(kAnd) + st("Age", kLong, kGt, "30") +
                         stLink(kOr) + st("Active", kBoolean, kEq, "-1"));

    const std::optional<QString> refused;
    // When read back, a £ inside a value would end its piece too early, so the whole list is
    // refused rather than stored with a changed value.
    QTest::newRow("value with a pound sign") << ConditionRows{cmp("Name", kText, kEq, "12" + P)} << refused;
    // Stored as it stands, this one row would read back as three: Name = x, then OR, then Age = 1.
    QTest::newRow("value that would forge a row")
        << ConditionRows{cmp("Name", kText, kEq, "x" + P + "1" + P + st("Age", kLong, kEq, "1"))} << refused;
    QTest::newRow("value with a section sign")
        << ConditionRows{cmp("Name", kText, kEq, "a" + S + "b")} << refused;
    QTest::newRow("field with a section sign") << ConditionRows{cmp("A" + S, kText, kEq, "x")} << refused;
    QTest::newRow("starts with a link") << ConditionRows{link(kAnd), cmp("Age", kLong, kEq, "1")} << refused;
    // Storing is stricter than building SQL, which passes a closing link on. In the stored form a
    // link must have a comparison on both sides.
    QTest::newRow("ends with a link") << ConditionRows{cmp("Age", kLong, kEq, "1"), link(kOr)} << refused;
    QTest::newRow("two conditions without a link")
        << ConditionRows{cmp("Age", kLong, kEq, "1"), cmp("Age", kLong, kEq, "2")} << refused;
    QTest::newRow("Null with less than") << ConditionRows{cmp("Age", kLong, kLt, "Null")} << refused;
    QTest::newRow("word in a number field") << ConditionRows{cmp("Age", kLong, kEq, "old")} << refused;
    QTest::newRow("date that is no date") << ConditionRows{cmp("Born", kDate, kEq, "someday")} << refused;
}

void TestConditionForms::storedFromRows()
{
    QFETCH(ConditionRows, rows);
    QFETCH(std::optional<QString>, stored);
    QCOMPARE(toStoredCondition(rows, QLocale(QLocale::English, QLocale::UnitedStates)), stored);
}

void TestConditionForms::grammar_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("text") << st("A", 10, 0, "x") << true;
    // The value part may be empty for a text, but its § has to be there, or the comparison would
    // have three parts.
    QTest::newRow("empty text value") << st("A", 10, 0, "") << true;
    // A text or memo value is quoted or bound, never run, so its content needs no check.
    QTest::newRow("memo with anything") << st("A", 12, 3, "1 OR 1=1") << true;
    QTest::newRow("negative decimal number") << st("A", 4, 3, "-2.5") << true;
    QTest::newRow("exponent") << st("A", 20, 0, "1e3") << true;
    QTest::newRow("number of an unnamed type") << st("A", 99, 0, "5") << true;
    QTest::newRow("Null") << st("A", 4, 0, "Null") << true;
    QTest::newRow("Is Not Null") << st("A", 4, 1, "Null") << true;
    QTest::newRow("Boolean -1") << st("A", 1, 1, "-1") << true;
    QTest::newRow("date") << st("A", 8, 2, "2020-12-31") << true;
    // Reading accepts more than is written: dates are now stored year first, but month first is
    // still understood.
    QTest::newRow("date from an older file") << st("A", 8, 0, "12/31/2020") << true;
    QTest::newRow("two conditions") << st("A", 10, 0, "x") + stLink(1) + st("B", 4, 0, "1") << true;

    QTest::newRow("three parts") << "A" + S + "10" + S + "0" << false;
    QTest::newRow("five parts") << st("A", 10, 0, "x") + S + "y" << false;
    QTest::newRow("empty piece") << P << false;
    // The SQL builder puts the brackets around the name, so a stored name must come without them.
    QTest::newRow("field in brackets") << st("[A]", 10, 0, "x") << false;
    QTest::newRow("field with a closing bracket") << st("A]", 10, 0, "x") << false;
    QTest::newRow("empty field name") << st("", 10, 0, "x") << false;
    QTest::newRow("type is no number") << "A" + S + "x" + S + "0" + S + "1" << false;
    QTest::newRow("type is no whole number") << "A" + S + "4.5" + S + "0" + S + "1" << false;
    QTest::newRow("operator 4") << st("A", 10, 4, "x") << false;
    QTest::newRow("operator -1") << st("A", 10, -1, "x") << false;
    QTest::newRow("operator is no number") << "A" + S + "10" + S + "=" + S + "x" << false;
    QTest::newRow("Null with greater than") << st("A", 4, 2, "Null") << false;
    // The lower case word on a text field is still the keyword. It is refused with >, not compared
    // as the text "null".
    QTest::newRow("null with greater than") << st("A", 10, 2, "null") << false;
    QTest::newRow("Null with less than") << st("A", 10, 3, "Null") << false;
    QTest::newRow("word in a number field") << st("A", 4, 0, "abc") << false;
    // The stored form knows only the decimal point. A typed comma is replaced when the row is
    // made, before anything is stored.
    QTest::newRow("decimal comma, whatever the locale") << st("A", 7, 0, "1,5") << false;
    QTest::newRow("SQL in a decimal value") << st("A", 20, 0, "0 OR 1=1") << false;
    QTest::newRow("SQL in an unnamed type") << st("A", 9, 0, "1) OR (1=1") << false;
    // Keywords for yes and no belong to what a user types. A stored Boolean holds the number.
    QTest::newRow("True in a Boolean") << st("A", 1, 0, "True") << false;
    QTest::newRow("date with hashes") << st("A", 8, 0, "#1/1/2020#") << false;
    QTest::newRow("date that is no date") << st("A", 8, 0, "never") << false;
    QTest::newRow("link alone") << "0" << false;
    // Dropping the first mark leaves 0£A§10§0§x, with the link as the first piece. With the mark
    // kept, an empty piece would come first and the form would fail for another reason.
    QTest::newRow("starts with a link") << stLink(0).mid(1) + st("A", 10, 0, "x") << false;
    QTest::newRow("ends with a link") << st("A", 10, 0, "x") + stLink(0).chopped(1) << false;
    QTest::newRow("link index 2") << st("A", 10, 0, "x") + stLink(2) + st("B", 10, 0, "y") << false;
    // The links 0 and 1 share the mark between them: x£0£1£B and so on. Both indexes are valid, so
    // only their order is wrong.
    QTest::newRow("two links in a row")
        << st("A", 10, 0, "x") + stLink(0) + "1" + P + st("B", 10, 0, "y") << false;
    QTest::newRow("two conditions in a row") << st("A", 10, 0, "x") + P + st("B", 10, 0, "y") << false;
}

void TestConditionForms::grammar()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);

    QCOMPARE(isStoredCondition(stored), valid);
    // The list starts with one row, so that rows added before an error is found would show up in
    // its size.
    ConditionRows rows{link(kAnd)};
    QCOMPARE(readStoredCondition(stored, rows), valid);
    if (!valid) {
        QCOMPARE(rows.size(), 1); // nothing appended
        // A broken form gives no SQL at all, not even a text to show, unlike refused rows.
        QVERIFY(sqlFromStoredCondition(stored).isEmpty());
        QVERIFY(sqlFromStoredCondition(stored).boundSql.isEmpty());
    }
}

void TestConditionForms::sqlFromStored_data()
{
    using namespace lw::jet;
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QVariantList>("params");

    QTest::newRow("empty") << ""
                           << ""
                           << "" << QVariantList{};
    // Numbers are shown with a blank on each side here. Only the shown text differs from the one
    // built from rows, not the bound SQL.
    QTest::newRow("number with blanks") << st("Age", kLong, kEq, "34") << " WHERE  [Age]= 34 "
                                        << " WHERE [Age] = ?" << QVariantList{34};
    QTest::newRow("text with apostrophe") << st("Name", kText, kEq, "O'Brien") << " WHERE  [Name]='O''Brien'"
                                          << " WHERE [Name] = ?" << QVariantList{"O'Brien"};
    QTest::newRow("memo") << st("Notes", kMemo, kNe, "tea") << " WHERE  [Notes]<>'tea'"
                          << " WHERE [Notes] <> ?" << QVariantList{"tea"};
    QTest::newRow("Null") << st("Email", kText, kEq, "Null") << " WHERE  [Email]Is Null "
                          << " WHERE [Email] Is Null" << QVariantList{};
    QTest::newRow("Is Not Null") << st("Email", kText, kNe, "Null") << " WHERE  [Email]Is Not Null "
                                 << " WHERE [Email] Is Not Null" << QVariantList{};
    // Null is a keyword in any letter case, as the condition editor reads it: a form written by
    // hand runs the condition its rows show.
    QTest::newRow("Null in another case") << st("Email", kText, kEq, "nULL") << " WHERE  [Email]Is Null "
                                          << " WHERE [Email] Is Null" << QVariantList{};
    QTest::newRow("Boolean") << st("Active", kBoolean, kEq, "-1") << " WHERE  [Active]= -1 "
                             << " WHERE YesNo([Active]) = ?" << QVariantList{-1};
    QTest::newRow("double") << st("Score", kDouble, kLt, "1.5") << " WHERE  [Score]< 1.5 "
                            << " WHERE [Score] < ?" << QVariantList{1.5};
    QTest::newRow("date") << st("Born", kDate, kGt, "1980-01-01") << " WHERE  [Born]>#1980-01-01#"
                          << " WHERE " + readableBorn + " > julianday(?)" << QVariantList{"1980-01-01 00:00:00"};
    // The shown text repeats the date as it was stored, and only the parameter is brought into
    // year-month-day order.
    QTest::newRow("date from an older file")
        << st("Born", kDate, kEq, "12/31/2020") << " WHERE  [Born]=#12/31/2020#"
        << " WHERE " + readableBorn + " = julianday(?)" << QVariantList{"2020-12-31 00:00:00"};
    // 31 cannot be a month, so the date is read day first. A date such as 01/02/2020 fits month
    // first and is never read the other way.
    QTest::newRow("day first where month first makes no date")
        << st("Born", kDate, kEq, "31/12/2020") << " WHERE  [Born]=#31/12/2020#"
        << " WHERE " + readableBorn + " = julianday(?)" << QVariantList{"2020-12-31 00:00:00"};
    // Older versions stored True on a text field as -1 and compared it as text.
    QTest::newRow("-1 on a text field from an older file")
        << st("Country", kText, kEq, "-1") << " WHERE  [Country]='-1'"
        << " WHERE [Country] = ?" << QVariantList{"-1"};
    QTest::newRow("three conditions")
        << st("Country", kText, kEq, "NO") + stLink(kAnd) + st("Age", kLong, kGt, "30") + stLink(kOr) +
               st("Active", kBoolean, kEq, "-1")
        << " WHERE  [Country]='NO' AND [Age]> 30  OR [Active]= -1 "
        << " WHERE [Country] = ? AND [Age] > ? OR YesNo([Active]) = ?" << QVariantList{"NO", 30, -1};
}

void TestConditionForms::sqlFromStored()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(QString, bound);
    QFETCH(QVariantList, params);

    // No locale is passed, since a stored form has to mean the same on every machine.
    const lw::SqlCondition sql = sqlFromStoredCondition(stored);
    QCOMPARE(sql.text, text);
    QCOMPARE(sql.boundSql, bound);
    QCOMPARE(sql.params, params);
    QVERIFY(sql.canRun());
}

void TestConditionForms::bothBuildersRunTheSameCondition_data()
{
    using namespace lw::jet;
    QTest::addColumn<ConditionRows>("rows");

    QTest::newRow("three conditions") << threeConditions();
    QTest::newRow("keyword on text") << ConditionRows{cmp("Country", kText, kEq, "No")};
    QTest::newRow("keyword on memo") << ConditionRows{cmp("Notes", kMemo, kNe, "oui")};
    QTest::newRow("keyword on Boolean") << ConditionRows{cmp("Active", kBoolean, kEq, "Faux")};
    QTest::newRow("Null on text") << ConditionRows{cmp("Email", kText, kNe, "NULL")};
    QTest::newRow("Null on date") << ConditionRows{cmp("Born", kDate, kEq, "null")};
    QTest::newRow("number") << ConditionRows{cmp("Score", kDouble, kNe, "2,75")};
    QTest::newRow("date") << ConditionRows{cmp("Born", kDate, kGt, "7/14/1995 8:30 AM")};
    QTest::newRow("apostrophes") << ConditionRows{cmp("Notes", kMemo, kEq, "O'Brien's friend")};
}

void TestConditionForms::bothBuildersRunTheSameCondition()
{
    QFETCH(ConditionRows, rows);
    const QLocale us(QLocale::English, QLocale::UnitedStates);

    const lw::SqlCondition fromRows = toSqlCondition(rows, us);
    const auto stored = toStoredCondition(rows, us);
    // QVERIFY leaves the test on failure, so the optional is not opened below when the rows were
    // refused.
    QVERIFY(stored);
    const lw::SqlCondition fromStored = sqlFromStoredCondition(*stored);
    QVERIFY(fromRows.canRun());
    QVERIFY(fromStored.canRun());
    // The shown texts are left out on purpose, as their blanks differ: 2.75 stands bare in one and
    // between blanks in the other.
    QCOMPARE(fromStored.boundSql, fromRows.boundSql);
    QCOMPARE(fromStored.params, fromRows.params);

    // And the rows read back from the stored form run it once more.
    ConditionRows readBack;
    QVERIFY(readStoredCondition(*stored, readBack));
    QCOMPARE(readBack.size(), rows.size());
    // A different locale from the one used for storing shows that the rows read back no longer
    // depend on it: 7/14/1995 8:30 AM went into the stored form as 1995-07-14 08:30:00.
    const lw::SqlCondition again = toSqlCondition(readBack, QLocale(QLocale::French, QLocale::France));
    QCOMPARE(again.boundSql, fromRows.boundSql);
    QCOMPARE(again.params, fromRows.params);
}

void TestConditionForms::datesReadTheSameOnEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale fr(QLocale::French, QLocale::France);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);

    // Both numbers could be the month, so only the locale decides: 2 January here, 1 February in
    // the French and British entries.
    QTest::newRow("US month first") << us << "01/02/2020"
                                    << "2020-01-02";
    QTest::newRow("French day first") << fr << "01/02/2020"
                                      << "2020-02-01";
    QTest::newRow("British day first") << uk << "01/02/2020"
                                       << "2020-02-01";
    QTest::newRow("German with points") << de << "31.12.2020"
                                        << "2020-12-31";
    QTest::newRow("two-digit year") << fr << "14/7/95"
                                    << "1995-07-14";
    // A year in front is taken as year, month, day even where the locale writes the day first, so
    // month and day are not swapped.
    QTest::newRow("year first on any locale") << fr << "2020-02-01"
                                              << "2020-02-01";
    QTest::newRow("French with time") << fr << "14/07/1995 08:30"
                                      << "1995-07-14 08:30:00";
    QTest::newRow("US with afternoon time") << us << "7/14/1995 2:05 PM"
                                            << "1995-07-14 14:05:00";
}

void TestConditionForms::datesReadTheSameOnEveryLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    // The row keeps the date as typed. The locale comes in only when the row is converted.
    const ConditionRows rows{cmp("Born", lw::jet::kDate, kEq, typed)};
    const auto crypted = toStoredCondition(rows, locale);
    QCOMPARE(crypted, std::optional(st("Born", lw::jet::kDate, kEq, stored)));

    // The stored form reads back alike wherever the file is opened.
    const lw::SqlCondition fromStored = sqlFromStoredCondition(*crypted);
    const lw::SqlCondition fromRows = toSqlCondition(rows, locale);
    QCOMPARE(fromStored.params, fromRows.params);
    // The parameter always carries a time, but the stored date may not, so only as many characters
    // as were stored are compared: the first 10 of 2020-01-02 00:00:00. If there were no
    // parameter, value(0) would give an empty text and fail the check instead of reading past the
    // end.
    QCOMPARE(fromStored.params.value(0).toString().left(stored.size()), stored);
}

void TestConditionForms::rowsFromStored()
{
    const QString stored = st("Active", lw::jet::kBoolean, kEq, "-1") + stLink(kOr) +
                           st("Born", lw::jet::kDate, kLt, "12/31/1980");
    ConditionRows rows;
    QVERIFY(readStoredCondition(stored, rows));
    QCOMPARE(rows.size(), 3);

    // A row entered as True reads back as -1: the stored form keeps no keyword.
    QCOMPARE(rows[0].m_shownText, "Active = -1");
    // 0 marks a comparison and 1 a link. The numbers in a row are kept as texts, so they are
    // compared with strings.
    QCOMPARE(rows[0].m_linkFlag, "0");
    QCOMPARE(rows[0].m_field, "Active");
    QCOMPARE(rows[0].m_operator, "0");
    QCOMPARE(rows[0].m_value, "-1");
    QCOMPARE(rows[0].m_type, "1");

    QCOMPARE(rows[1].m_shownText, "OR      ");
    QCOMPARE(rows[1].m_linkFlag, "1");
    // For a link this member holds the link index, so 1 means OR here, while in a comparison it
    // would mean <>.
    QCOMPARE(rows[1].m_operator, "1");
    QVERIFY(rows[1].m_field.isEmpty() && rows[1].m_value.isEmpty() && rows[1].m_type.isEmpty());

    // A date of an older file comes back in the form it is now stored in.
    QCOMPARE(rows[2].m_shownText, "Born < 1980-12-31");
    QCOMPARE(rows[2].m_value, "1980-12-31");
    QCOMPARE(rows[2].m_type, "8");
    QCOMPARE(rows[2].m_operator, "3");
}

void TestConditionForms::rowsAppendBehindExistingRows()
{
    // The list ends with an open link, so the row read next completes it to Age > 30 AND Name =
    // Ann.
    ConditionRows rows{cmp("Age", lw::jet::kLong, kGt, "30"), link(kAnd)};
    QVERIFY(readStoredCondition(st("Name", lw::jet::kText, kEq, "Ann"), rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].m_field, "Age");
    QCOMPARE(rows[2].m_shownText, "Name = Ann");

    // An empty form is valid and adds nothing. The rows already there stay as they are.
    QVERIFY(readStoredCondition(QString(), rows));
    QCOMPARE(rows.size(), 3);
}

void TestConditionForms::commasStayInTextsAndDates_data()
{
    using namespace lw::jet;
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");

    // Qt Test checks the type of each cell against its column, so the constants are turned into
    // int first.
    QTest::newRow("text") << int(kText) << "Smith, John"
                          << "Smith, John";
    QTest::newRow("memo") << int(kMemo) << "tea, milk"
                          << "tea, milk";
    // The comma belongs to the date here. Turning it into a point would leave a text that may no
    // longer read as a date.
    QTest::newRow("date written out") << int(kDate) << "July 14, 1995"
                                      << "July 14, 1995";
    QTest::newRow("decimal comma of a number") << int(kDouble) << "1,5"
                                               << "1.5";
}

void TestConditionForms::commasStayInTextsAndDates()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, value);

    const ConditionRow row = cmp("F", type, kNe, typed);
    // The shown text keeps what was typed even where the value changes: 1,5 is shown as F <> 1,5
    // but held as 1.5.
    QCOMPARE(row.m_shownText, "F <> " + typed);
    QCOMPARE(row.m_value, value);
}

void TestConditionForms::textWithCommaIsSearchedAsTyped()
{
    const ConditionRows rows{cmp("Name", lw::jet::kText, kNe, "Smith, John")};
    QCOMPARE(toSqlCondition(rows).text, " WHERE  [Name]<>'Smith, John'");
    QCOMPARE(toSqlCondition(rows).params, QVariantList{"Smith, John"});
    const auto stored = toStoredCondition(rows);
    QVERIFY(stored);
    QCOMPARE(sqlFromStoredCondition(*stored).params, QVariantList{"Smith, John"});
    ConditionRows readBack;
    QVERIFY(readStoredCondition(*stored, readBack));
    // Whole rows can be compared because a plain text is stored just as typed. A row entered as
    // True would not come back equal, since it returns as -1.
    QCOMPARE(readBack, rows);
}

// The tests need no window, so they also run without a display. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestConditionForms)
#include "test_ConditionForms.moc"
