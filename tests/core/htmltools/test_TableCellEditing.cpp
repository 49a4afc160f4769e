/*
 * Exercises merging, splitting and restyling of table cells along one row or one column. A cell is
 * a single text of state, colour and attributes, and the editing functions rewrite parts of it in
 * place inside a TableLayout. Each test builds a layout, passes a line, its number and a list of
 * selected entries, then compares the cell texts. Because the cells start with different colours,
 * a merge or split that loses or moves a cell's own data shows up.
 */
#include "htmltools/TableCellEditing.h"
#include "htmltools/TableHtml.h"
#include "htmltools/TableLayout.h"

#include <QtTest>

using lw::TableLayout;
using namespace lw::tablecells;

namespace {

// The separator between a cell's fields, given by code point so that it does not depend on the
// source file's encoding.
const QString S = QString(QChar(0x00A7));

// States used below: "0" plain, "1;n" spanning n columns, "2;n" spanning n rows, "3;c;r" spanning
// both, "-1" covered by another cell. A "0" as colour or attributes means the cell has none of its
// own.
QString cellText(const QString& state, const QString& color = "0", const QString& attributes = "0")
{
    return state + S + color + S + attributes;
}

// A 5 x 5 table whose cells each carry a colour of their own, so a test sees that merging
// never moves or drops one.
TableLayout coloredTable()
{
    TableLayout layout;
    layout.rows = "5";
    layout.columns = "5";
    for (int r = 1; r <= 5; ++r) {
        // Rows and columns count from 1, and the colour records the place: row 2, column 4 holds
        // "c24".
        for (int c = 1; c <= 5; ++c)
            layout.setCell(r, c, cellText("0", QString("c%1%2").arg(r).arg(c)));
    }
    return layout;
}

// The first character stands for entry 1. A pattern may be shorter than the line, and entries
// beyond its end count as not selected.
QList<bool> selection(const QString& pattern)
{
    QList<bool> selected;
    for (QChar ch : pattern)
        selected.append(ch == 'x');
    return selected;
}

} // namespace

class TestTableCellEditing : public QObject
{
    Q_OBJECT

private slots:
    void mergeRuns_data();
    void mergeRuns();
    void mergeKeepsTheOtherSpan_data();
    void mergeKeepsTheOtherSpan();
    void dissociate();
    void details();
    void damagedGrid();
    void statePictures_data();
    void statePictures();
};

void TestTableCellEditing::mergeRuns_data()
{
    QTest::addColumn<bool>("byColumn");
    QTest::addColumn<QString>("pattern");    // x: selected entry
    QTest::addColumn<QStringList>("states"); // the five entries' states afterwards

    // Only neighbours merge. Entries 1 and 2 become a span of two, while entry 4 stands alone and
    // stays plain.
    QTest::newRow("entries 1, 2 and 4") << false << "xx.x." << QStringList{"1;2", "-1", "0", "0", "0"};
    QTest::newRow("entries 1, 3 and 4") << false << "x.xx." << QStringList{"0", "0", "1;2", "-1", "0"};
    QTest::newRow("two runs") << false << "xx.xx" << QStringList{"1;2", "-1", "0", "1;2", "-1"};
    QTest::newRow("whole row") << false << "xxxxx" << QStringList{"1;5", "-1", "-1", "-1", "-1"};
    QTest::newRow("single entry") << false << "..x.." << QStringList{"0", "0", "0", "0", "0"};
    // An empty pattern yields an empty list, which must be accepted and change nothing.
    QTest::newRow("nothing selected") << false << "" << QStringList{"0", "0", "0", "0", "0"};
    QTest::newRow("column, last three") << true << "..xxx" << QStringList{"0", "0", "2;3", "-1", "-1"};
}

void TestTableCellEditing::mergeRuns()
{
    QFETCH(bool, byColumn);
    QFETCH(QString, pattern);
    QFETCH(QStringList, states);
    TableLayout layout = coloredTable();
    const Line line = byColumn ? Line::Column : Line::Row;
    mergeSelected(layout, line, 3, selection(pattern));
    for (int entry = 1; entry <= 5; ++entry) {
        const int r = entryRow(line, 3, entry);
        const int c = entryColumn(line, 3, entry);
        // Covered cells change their state but keep their colour, which is what lets a later split
        // restore them.
        QCOMPARE(layout.cell(r, c), cellText(states.at(entry - 1), QString("c%1%2").arg(r).arg(c)));
    }
    // Nothing outside the chosen row or column moves.
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 5; ++c) {
            if ((byColumn ? c : r) != 3)
                QCOMPARE(layout.cell(r, c), cellText("0", QString("c%1%2").arg(r).arg(c)));
        }
    }
}

void TestTableCellEditing::mergeKeepsTheOtherSpan_data()
{
    QTest::addColumn<bool>("byColumn");
    QTest::addColumn<QString>("firstState");
    QTest::addColumn<QString>("coveredState");
    QTest::addColumn<QString>("merged");

    // The first cell already spans two columns and the run adds three rows, giving "3;2;3":
    // columns first, then rows.
    QTest::newRow("column run over a column span") << true << "1;2"
                                                   << "0"
                                                   << "3;2;3";
    // The mirrored case: four rows are kept and three columns come from the run, giving "3;3;4".
    QTest::newRow("row run over a row span") << false << "2;4"
                                             << "0"
                                             << "3;3;4";
    // A span in the run's own direction is replaced, not added to: five rows become the three
    // selected ones.
    QTest::newRow("column run over a column run") << true << "2;5"
                                                  << "0"
                                                  << "2;3";
    // A cell that spans both ways does not keep its other span; the two rows are dropped and "1;3"
    // remains.
    QTest::newRow("row run over a both-ways span") << false << "3;2;2"
                                                   << "0"
                                                   << "1;3";
    // The first selected entry carries the new span. A span further along the run ends up as "-1"
    // like a plain cell.
    QTest::newRow("later spans are covered") << false << "0"
                                             << "1;2"
                                             << "1;3";
}

void TestTableCellEditing::mergeKeepsTheOtherSpan()
{
    QFETCH(bool, byColumn);
    QFETCH(QString, firstState);
    QFETCH(QString, coveredState);
    QFETCH(QString, merged);
    TableLayout layout = coloredTable();
    const Line line = byColumn ? Line::Column : Line::Row;
    // Entries 2 to 4 of column (or row) 2.
    layout.setCell(entryRow(line, 2, 2), entryColumn(line, 2, 2), cellText(firstState, "gold", "nowrap"));
    layout.setCell(entryRow(line, 2, 3), entryColumn(line, 2, 3), cellText(coveredState, "pink", "x=1"));
    mergeSelected(layout, line, 2, selection(".xxx."));
    QCOMPARE(layout.cell(entryRow(line, 2, 2), entryColumn(line, 2, 2)), cellText(merged, "gold", "nowrap"));
    QCOMPARE(layout.cell(entryRow(line, 2, 3), entryColumn(line, 2, 3)), cellText("-1", "pink", "x=1"));
    // Including the separator makes this match the whole state field, not just a state that begins
    // with -1.
    QVERIFY(layout.cell(entryRow(line, 2, 4), entryColumn(line, 2, 4)).startsWith("-1" + S));
}

void TestTableCellEditing::dissociate()
{
    TableLayout layout = coloredTable();
    // An attribute on a cell about to be covered shows that it survives both the merge and the
    // split.
    layout.setCell(2, 4, cellText("0", "c24", "nowrap"));
    mergeSelected(layout, Line::Row, 2, selection(".xxx."));
    QCOMPARE(layout.cell(2, 2), cellText("1;3", "c22"));

    // The spanning cell alone: its neighbours stay covered.
    dissociateSelected(layout, Line::Row, 2, selection(".x..."));
    QCOMPARE(layout.cell(2, 2), cellText("0", "c22"));
    QCOMPARE(layout.cell(2, 3), cellText("-1", "c23"));
    QCOMPARE(layout.cell(2, 4), cellText("-1", "c24", "nowrap"));

    // The whole run: the plain grid comes back with each cell's colour and attributes.
    dissociateSelected(layout, Line::Row, 2, selection("xxxxx"));
    // Selecting entries 1 and 5, which were never merged, does no harm: they stay plain.
    for (int c = 1; c <= 5; ++c)
        QCOMPARE(layout.cell(2, c), cellText("0", QString("c2%1").arg(c), c == 4 ? "nowrap" : "0"));
}

void TestTableCellEditing::details()
{
    TableLayout layout = coloredTable();
    layout.setCell(2, 4, cellText("2;2", "c42", "nowrap"));
    applyDetails(layout, Line::Column, 4, selection(".xx.."), "#ff0000", "class=a");
    QCOMPARE(layout.cell(1, 4), cellText("0", "c14"));
    // The span "2;2" outlives the edit, as only the colour and attribute fields are written.
    QCOMPARE(layout.cell(2, 4), cellText("2;2", "#ff0000", "class=a"));
    QCOMPARE(layout.cell(3, 4), cellText("0", "#ff0000", "class=a"));

    // Empty fields take the cell's own colour and attributes away.
    applyDetails(layout, Line::Column, 4, selection(".x..."), "", "");
    // Emptied fields are stored as "0", not as empty text, so the cell still has three fields.
    QCOMPARE(layout.cell(2, 4), cellText("2;2"));

    // A separator typed into a field cannot split the cell into more fields.
    applyDetails(layout, Line::Column, 4, selection("x...."), "bl" + S + "ue", S);
    // The separator is removed from the input: "bl", separator, "ue" becomes "blue". Attributes
    // consisting of the separator alone become empty and are therefore stored as "0".
    QCOMPARE(layout.cell(1, 4), cellText("0", "blue", "0"));
}

void TestTableCellEditing::damagedGrid()
{
    TableLayout layout;
    // Leaves a cell list far too short for the grid. The merge has to bring it to full size before
    // it writes, and the cells it adds read as plain.
    layout.cells.resize(4);
    mergeSelected(layout, Line::Column, 7, selection(".xx"));
    QCOMPARE(layout.cells.size(), TableLayout::kMaxRows * TableLayout::kMaxColumns);
    QCOMPARE(layout.cell(2, 7), cellText("2;2"));
    QCOMPARE(layout.cell(3, 7), cellText("-1"));
}

void TestTableCellEditing::statePictures_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("picture");
    // The kind in front of the first semicolon picks the picture, whatever the span. A covered
    // cell has picture 4, and an unknown kind falls back to the plain one.
    QTest::newRow("plain") << "0" << 0;
    QTest::newRow("columns") << "1;2" << 1;
    QTest::newRow("rows") << "2;3" << 2;
    QTest::newRow("both") << "3;2;2" << 3;
    QTest::newRow("covered") << "-1" << 4;
    QTest::newRow("unknown") << "9" << 0;
}

void TestTableCellEditing::statePictures()
{
    QFETCH(QString, state);
    QFETCH(int, picture);
    QCOMPARE(statePicture(state), picture);
}

QTEST_GUILESS_MAIN(TestTableCellEditing)
#include "test_TableCellEditing.moc"
