/*
 * Table-driven checks of the rules that grow and shrink a list of condition rows, of one-letter
 * keyword completion, and of two lookups keyed by field type. Lists are written as short texts:
 * list() builds the rows before a call and names() reads them back, so an expected result looks
 * like its input. Each _data slot fills the table that Qt Test feeds row by row to the slot of the
 * same name, so its column names and types must match the QFETCH lines there.
 */
#include "database/JetSql.h"
#include "recipients/ConditionListRules.h"
#include "recipients/ConditionTables.h"
#include "recipients/KeyWordCompletion.h"
#include "text/TextTable.h"

#include <QtTest>

using namespace lw::condition;
using lw::ConditionRow;
using lw::ConditionRows;

namespace {

// A list written as its display texts: "c1", "c2"... comparisons, "and"/"or" links.
ConditionRows list(const QStringList& names)
{
    ConditionRows rows;
    for (const QString& name : names) {
        // A link is built from 0 for "and" and 1 for "or"; names() tells them apart by the text
        // "0" in m_operator. Any other name becomes the field of a Long comparison, whose operator
        // and value are mere filler.
        if (name == "and" || name == "or")
            rows.append(ConditionRow::link(name == "and" ? 0 : 1));
        else
            rows.append(ConditionRow::comparison(name, lw::jet::kLong, 0, "1"));
    }
    return rows;
}

// Reverses list(), so list() followed by names() gives back the same texts.
QStringList names(const ConditionRows& rows)
{
    QStringList out;
    for (const ConditionRow& row : rows)
        out.append(row.isLink() ? (row.m_operator == "0" ? "and" : "or") : row.m_field);
    return out;
}

} // namespace

class TestConditionListRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void logicalInsertion_data();
    void logicalInsertion();
    void removeSelection_data();
    void removeSelection();
    void keyWordCompletion_data();
    void keyWordCompletion();
    void operatorChoices_data();
    void operatorChoices();
    void typeNames_data();
    void typeNames();
};

void TestConditionListRules::logicalInsertion_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("condition");
    QTest::addColumn<bool>("link");

    QTest::newRow("empty list takes a condition") << QStringList{} << true << false;
    QTest::newRow("after a condition, a link") << QStringList{"c1"} << false << true;
    QTest::newRow("after a link, a condition") << QStringList{"c1", "and"} << true << false;
    QTest::newRow("after the third condition") << QStringList{"c1", "and", "c2", "or", "c3"} << false << true;
}

void TestConditionListRules::logicalInsertion()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, condition);
    QFETCH(bool, link);
    // The second argument is the kind of row to add: 0 a comparison, 1 a link. Exactly one of the
    // two fits after each list in the table, and 2 fits after none.
    QCOMPARE(isLogicalInsertion(list(rows), 0), condition);
    QCOMPARE(isLogicalInsertion(list(rows), 1), link);
    QVERIFY(!isLogicalInsertion(list(rows), 2));
}

void TestConditionListRules::removeSelection_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");

    // Links count in the index: c1 is 0, "and" 1, c2 2, "or" 3, c3 4. Whatever is removed, what
    // remains must still alternate and begin with a condition.
    const QStringList three{"c1", "and", "c2", "or", "c3"};
    QTest::newRow("only condition") << QStringList{"c1"} << 0 << QStringList{};
    QTest::newRow("first of three takes its link") << three << 0 << QStringList{"c2", "or", "c3"};
    // Removing row 2 also takes the "or" at row 3, so the "and" that stood before c2 now joins c1
    // to c3.
    QTest::newRow("middle takes the link after it") << three << 2 << QStringList{"c1", "and", "c3"};
    QTest::newRow("last takes the link before it") << three << 4 << QStringList{"c1", "and", "c2"};
    QTest::newRow("link takes the condition after it") << three << 1 << QStringList{"c1", "or", "c3"};
    QTest::newRow("second link") << three << 3 << QStringList{"c1", "and", "c2"};
    QTest::newRow("link at the end goes alone") << QStringList{"c1", "and"} << 1 << QStringList{"c1"};
    QTest::newRow("first of a condition and a link") << QStringList{"c1", "and"} << 0 << QStringList{};
    // An index outside the list, -1 or the size 5, changes nothing.
    QTest::newRow("nothing selected") << three << -1 << three;
    QTest::newRow("past the end") << three << 5 << three;
}

void TestConditionListRules::removeSelection()
{
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, left);

    ConditionRows current = list(rows);
    // The qualified name is needed: inside the class, the slot of the same name hides the free
    // function.
    lw::condition::removeSelection(current, selected);
    QCOMPARE(names(current), left);
}

void TestConditionListRules::keyWordCompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("appended");

    // Only the missing tail is returned, in lower case even after a capital. The language flag
    // decides for f and n, where both languages have a word: n gives "no" or "non".
    QTest::newRow("v") << "v" << true << "rai";
    QTest::newRow("V upper case") << "V" << false << "rai";
    QTest::newRow("t") << "t" << false << "rue";
    QTest::newRow("f English") << "f" << true << "alse";
    QTest::newRow("F French") << "F" << false << "aux";
    QTest::newRow("y") << "Y" << false << "es";
    QTest::newRow("o") << "o" << true << "ui";
    QTest::newRow("N English") << "N" << true << "o";
    QTest::newRow("n French") << "n" << false << "on";
    QTest::newRow("other letter") << "x" << true << "";
    // Completion works from a single letter; "no" is not carried on to "non".
    QTest::newRow("two letters") << "no" << true << "";
    QTest::newRow("empty") << "" << true << "";
}

void TestConditionListRules::keyWordCompletion()
{
    QFETCH(QString, typed);
    QFETCH(bool, english);
    QFETCH(QString, appended);
    QCOMPARE(lw::condition::keyWordCompletion(typed, english), appended);
    // Every completion spells a keyword the condition reads.
    if (!appended.isEmpty())
        QVERIFY(!keyWordToValue(typed + appended).isEmpty());
}

void TestConditionListRules::operatorChoices_data()
{
    using namespace lw::jet;
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");

    // The cast keeps the streamed value an int like its column, since Qt Test rejects a value of
    // another type.
    QTest::newRow("Long") << int(kLong) << 4;
    QTest::newRow("Date") << int(kDate) << 4;
    QTest::newRow("Text") << int(kText) << 2;
    QTest::newRow("Integer") << int(kInteger) << 2;
    QTest::newRow("Double") << int(kDouble) << 2;
    QTest::newRow("Boolean") << int(kBoolean) << 2;
    QTest::newRow("Decimal") << int(kDecimal) << 2;
}

void TestConditionListRules::operatorChoices()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QCOMPARE(operatorChoiceCount(type), count);
}

void TestConditionListRules::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    const QStringList named{"Boolean", "Bytes", "Integer", "Long", "Money", "Single", "Double", "Date"};
    // Codes start at 1 and the list at 0, so code 4 reads index 3, "Long".
    for (int code = 1; code <= 8; ++code)
        QTest::addRow("%d", code) << code << named.at(code - 1);
    QTest::newRow("10") << 10 << "Text";
    QTest::newRow("12") << 12 << "Memo";
    QTest::newRow("20") << 20 << "Decimal";
    // Codes in the gaps between named types and beyond both ends give an empty name.
    for (const int code : {0, 9, 11, 13, 19, 21, -1, 109})
        QTest::addRow("%d has no name", code) << code << "";
}

void TestConditionListRules::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(fieldTypeName(type), name);
}

QTEST_GUILESS_MAIN(TestConditionListRules)
#include "test_ConditionListRules.moc"
