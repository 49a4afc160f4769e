/*
 * Checks replacePlaceHolders, which puts the values of a record in place of field names written in
 * brackets. Each data row gives a text, two values for the record and two expected results: one
 * where a Null field is merged as nothing, one where its place-holder stays. The test builds the
 * record once per row and merges the same text in both modes. The fields take their turns in
 * record order, so the order in which recipient() appends them is part of what the rows test.
 */
#include "sending/PlaceHolders.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

using lw::NullField;
using lw::replacePlaceHolders;

namespace {

// Name, FirstName, Town, Email, Code (Null), ab, in that order.
QSqlRecord recipient(const QString& name, const QString& town)
{
    QSqlRecord record;
    auto add = [&](const QString& field, const QVariant& value) {
        // A null value still gets a text field, so the record has the column by name and type
        // although it holds nothing.
        QSqlField f(field, value.isNull() ? QMetaType(QMetaType::QString) : value.metaType());
        f.setValue(value);
        record.append(f);
    };
    add("Name", name);
    add("FirstName", "Ann");
    add("Town", town);
    add("Email", "ann@example.org");
    add("Code", QVariant(QMetaType(QMetaType::QString)));
    // It must come after Code: once the Null Code is merged as nothing, "[a[Code]b]" has become
    // "[ab]", and this field's turn makes it "AB".
    add("ab", "AB");
    return record;
}

} // namespace

class TestPlaceHolders : public QObject
{
    Q_OBJECT

private slots:
    void replacesFieldByField_data();
    void replacesFieldByField();
};

void TestPlaceHolders::replacesFieldByField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedKeepingNull");

    QTest::newRow("plain") << "Dear [FirstName] [Name] of [Town]" << "Smith" << "Leeds"
                           << "Dear Ann Smith of Leeds" << "Dear Ann Smith of Leeds";
    QTest::newRow("every occurrence") << "[Name][Name] [Name]" << "X" << "T" << "XX X" << "XX X";
    QTest::newRow("letter case counts") << "[name] [NAME] [Name]" << "X" << "T" << "[name] [NAME] X"
                                        << "[name] [NAME] X";
    // The name must match exactly between the brackets: a blank on either side makes it another,
    // unknown name.
    QTest::newRow("unknown names stay") << "[Nope] [] [ Name] [Name ]" << "X" << "T"
                                        << "[Nope] [] [ Name] [Name ]" << "[Nope] [] [ Name] [Name ]";
    QTest::newRow("null field") << "Code: [Code]." << "X" << "T" << "Code: ." << "Code: [Code].";
    // Just the innermost pair belongs to the place-holder, so "[[Town]]" with T gives "[T]".
    QTest::newRow("brackets around") << "[[Town]] [[Name]" << "X" << "T" << "[T] [X" << "[T] [X";
    // A value is merged again by the fields after its own, and only by those.
    QTest::newRow("value holds a later field") << "Hi [Name]" << "[Town] [Email]" << "Leeds"
                                               << "Hi Leeds ann@example.org" << "Hi Leeds ann@example.org";
    // Name's turn finds nothing in "[Town]"; Town's turn then brings in "[Name]" too late for it
    // to be merged.
    QTest::newRow("value holds an earlier field") << "[Town]" << "Smith" << "[Name]" << "[Name]" << "[Name]";
    // Taking a place-holder out can join the text around it into the place-holder of a later
    // field.
    QTest::newRow("join into a later field") << "[a[Code]b]" << "X" << "T" << "AB" << "[a[Code]b]";
    QTest::newRow("no brackets") << "Nothing to merge" << "X" << "T" << "Nothing to merge" << "Nothing to merge";
    QTest::newRow("empty") << "" << "X" << "T" << "" << "";
}

void TestPlaceHolders::replacesFieldByField()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, town);
    QFETCH(QString, expected);
    QFETCH(QString, expectedKeepingNull);
    const QSqlRecord record = recipient(name, town);
    QCOMPARE(replacePlaceHolders(text, record, NullField::Empty), expected);
    QCOMPARE(replacePlaceHolders(text, record, NullField::Keep), expectedKeepingNull);
}

QTEST_GUILESS_MAIN(TestPlaceHolders)
#include "test_PlaceHolders.moc"
