/*
 * Checks the HTML text generated from a table layout, from one cell tag up to the whole table and
 * the page that previews it. Tests set counts, sizes and cell texts on a layout, fill its empty
 * cells where needed, then compare the generated text with literals, down to blanks and line
 * breaks. Cell texts carry merges: the first cell of a merged block holds the span, and the cells
 * it hides are marked as covered and give no tag. Later tests take counts, indexes and grids out
 * of their normal range and expect plain defaults in place of a failure. The tests share no state,
 * since each builds its own layout.
 */
#include "htmltools/TableHtml.h"
#include "htmltools/TableLayout.h"

#include <QtTest>

using lw::TableLayout;
using namespace lw::tablehtml;

namespace {

// Separates the three fields of a cell text: state, colour and attributes. A "0" as colour means
// no bgcolor, and a "0" as attributes means that the table's default cell attributes apply.
const QString S = QString(QChar(0x00A7));

// A freshly opened editor's table: 2 x 2, every cell plain.
TableLayout defaultLayout()
{
    // The counts are left at their defaults, and filling must come after any change of counts,
    // because it covers just the rows and columns the layout has at that moment.
    TableLayout layout;
    fillEmptyCells(layout);
    return layout;
}

// The table tag line (the generated text starts with a line break).
QString tableTagOf(const TableLayout& layout)
{
    const QString html = tableHtml(layout);
    // Position 2 is the first character after the leading "\r\n". Searching from there finds the
    // break that ends the tag line, and taking 2 off that position turns it into a length. A
    // search from 0 would find the leading break itself.
    return html.mid(2, html.indexOf("\r\n", 2) - 2);
}

} // namespace

// Qt Test pairs a slot with its "_data" slot by name and runs the test once for each row, so the
// two must be renamed together.
class TestTableHtml : public QObject
{
    Q_OBJECT

private slots:
    void defaultTable();
    void mergedFirstRow();
    void tableTag_data();
    void tableTag();
    void rowAndCellAttributes();
    void cell_data();
    void cell();
    void runOfThreeInSecondRow();
    void columnLabels_data();
    void columnLabels();
    void cellsOutsideTheCountsAreKept();
    void fillingLeavesFilledCells();
    void alignmentIndexesOutsideTheMenus();
    void damagedGridIsNeverReadPastItsEnd();
    void spanCounts_data();
    void spanCounts();
    void previewPage();
};

void TestTableHtml::defaultTable()
{
    // The two blanks in "<td  align" are expected: one follows the tag name and the other begins
    // the default attribute text. Width and height are absent because the default sizes count as
    // zero, while spacing and padding are written even when they are "0".
    QCOMPARE(tableHtml(defaultLayout()), QString("\r\n"
                                                 "<table cellspacing=\"0\" cellpadding=\"0\" align=\"left\" "
                                                 "valign=\"top\" border=\"1\" bgcolor=\"#ffffff\">\r\n"
                                                 "\r\n"
                                                 "<!--Ligne 1-->\r\n"
                                                 "<tr>\r\n"
                                                 "<td  align=\"left\" valign=\"top\">A1</td>\r\n"
                                                 "<td  align=\"left\" valign=\"top\">B1</td>\r\n"
                                                 "</tr>\r\n"
                                                 "\r\n"
                                                 "<!--Ligne 2-->\r\n"
                                                 "<tr>\r\n"
                                                 "<td  align=\"left\" valign=\"top\">A2</td>\r\n"
                                                 "<td  align=\"left\" valign=\"top\">B2</td>\r\n"
                                                 "</tr>\r\n"
                                                 "</table>"));
}

void TestTableHtml::mergedFirstRow()
{
    TableLayout layout = defaultLayout();
    // State "1;2" reads as a merge along the row over 2 columns. The covered neighbour needs its
    // own "-1" below; without it the row would hold a colspan of 2 and a B1 cell as well, three
    // columns wide in a table of two.
    layout.setCell(1, 1, "1;2" + S + "0" + S + "0");
    layout.setCell(1, 2, "-1" + S + "0" + S + "0");
    const QStringList lines = tableHtml(layout).split("\r\n");
    const QStringList expected = {
        "",
        "<table cellspacing=\"0\" cellpadding=\"0\" align=\"left\" valign=\"top\" border=\"1\" "
        "bgcolor=\"#ffffff\">",
        "",
        "<!--Ligne 1-->",
        "<tr>",
        "<td colspan=\"2\"  align=\"left\" valign=\"top\">A1</td>",
        "</tr>",
        "",
        "<!--Ligne 2-->",
        "<tr>",
        "<td  align=\"left\" valign=\"top\">A2</td>",
        "<td  align=\"left\" valign=\"top\">B2</td>",
        "</tr>",
        "</table>",
    };
    // Comparing line by line makes a failure report the first differing index rather than two long
    // strings. The empty first entry comes from the leading line break.
    QCOMPARE(lines, expected);
}

void TestTableHtml::tableTag_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QString>("padding");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("expected");

    // The part of the tag that stays the same while sizes vary. It contains border="1", so rows
    // that expect another border spell out the whole tag.
    const QString tail = " align=\"left\" valign=\"top\" border=\"1\" bgcolor=\"#ffffff\">";
    // Width is tested by value, not by spelling: "00" here and "0.0" below are both zero, so the
    // attribute is left out.
    QTest::newRow("width 00") << "00"
                              << "0"
                              << "0"
                              << "0"
                              << "1"
                              << "<table cellspacing=\"0\" cellpadding=\"0\"" + tail;
    QTest::newRow("width 0.0") << "0.0"
                               << "0"
                               << "0"
                               << "0"
                               << "1"
                               << "<table cellspacing=\"0\" cellpadding=\"0\"" + tail;
    QTest::newRow("height only") << "0"
                                 << "50"
                                 << "0"
                                 << "0"
                                 << "1"
                                 << "<table height=\"50%\" cellspacing=\"0\" cellpadding=\"0\"" + tail;
    QTest::newRow("width only") << "80"
                                << "0"
                                << "0"
                                << "0"
                                << "1"
                                << "<table width=\"80%\" cellspacing=\"0\" cellpadding=\"0\"" + tail;
    // Just zero suppresses the attribute. A negative number is written with its sign and a percent
    // sign, exactly as it was entered.
    QTest::newRow("negative width as typed")
        << "-5"
        << "0"
        << "0"
        << "0"
        << "1"
        << "<table width=\"-5%\" cellspacing=\"0\" cellpadding=\"0\"" + tail;
    // Spacing and padding are copied as text, so the blank in " 3" survives inside the quotes.
    // Border is treated differently, as the next rows show.
    QTest::newRow("padding keeps its blank") << "0"
                                             << "0"
                                             << "4"
                                             << " 3"
                                             << "1"
                                             << "<table cellspacing=\"4\" cellpadding=\" 3\"" + tail;
    // Border goes through a number before it is written, so "01" comes out as 1.
    QTest::newRow("border as its value") << "0"
                                         << "0"
                                         << "0"
                                         << "0"
                                         << "01"
                                         << "<table cellspacing=\"0\" cellpadding=\"0\"" + tail;
    QTest::newRow("border 0") << "0"
                              << "0"
                              << "0"
                              << "0"
                              << "0"
                              << "<table cellspacing=\"0\" cellpadding=\"0\" align=\"left\" valign=\"top\" "
                                 "border=\"0\" bgcolor=\"#ffffff\">";
    // A border of 2.5 gives 2, not 3, so a half is not simply rounded up. A change to another
    // rounding function would show here first.
    QTest::newRow("border rounded") << "0"
                                    << "0"
                                    << "0"
                                    << "0"
                                    << "2.5"
                                    << "<table cellspacing=\"0\" cellpadding=\"0\" align=\"left\" "
                                       "valign=\"top\" border=\"2\" bgcolor=\"#ffffff\">";
}

void TestTableHtml::tableTag()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, spacing);
    QFETCH(QString, padding);
    QFETCH(QString, border);
    QFETCH(QString, expected);
    TableLayout layout = defaultLayout();
    layout.width = width;
    layout.height = height;
    layout.cellSpacing = spacing;
    layout.cellPadding = padding;
    layout.border = border;
    QCOMPARE(tableTagOf(layout), expected);
}

void TestTableHtml::rowAndCellAttributes()
{
    TableLayout layout = defaultLayout();
    layout.width = "100";
    layout.height = "50";
    layout.cellSpacing = "2";
    layout.cellPadding = "3";
    // The alignment fields are menu indexes. Horizontally 1 gives center and 2 gives right;
    // vertically 1 gives center and 2 gives bottom, as the expected text shows.
    layout.tableHorizontal = 1;
    layout.tableVertical = 1;
    layout.textHorizontal = 2;
    layout.textVertical = 2;
    layout.border = "0";
    layout.backgroundColor = "red";
    // The free attribute texts go in unquoted and unchanged at the end of their tags: "id=t" ends
    // the table tag, "height=20" the row tags and "class=c" the cells that use the defaults.
    layout.tableAttributes = "id=t";
    layout.rowAttributes = "height=20";
    layout.cellAttributes = "class=c";
    // The third field replaces the whole default set, not just part of it: A2 gets "nowrap" and
    // loses align, valign and class=c. B2 has the same colour but "0" there, so it keeps them.
    layout.setCell(2, 1, "0" + S + "#ff0000" + S + "nowrap");
    layout.setCell(2, 2, "0" + S + "#ff0000" + S + "0");
    QCOMPARE(tableHtml(layout),
             QString("\r\n"
                     "<table width=\"100%\" height=\"50%\" cellspacing=\"2\" cellpadding=\"3\" "
                     "align=\"center\" valign=\"center\" border=\"0\" bgcolor=\"red\" id=t>\r\n"
                     "\r\n"
                     "<!--Ligne 1-->\r\n"
                     "<tr height=20>\r\n"
                     "<td  align=\"right\" valign=\"bottom\" class=c>A1</td>\r\n"
                     "<td  align=\"right\" valign=\"bottom\" class=c>B1</td>\r\n"
                     "</tr>\r\n"
                     "\r\n"
                     "<!--Ligne 2-->\r\n"
                     "<tr height=20>\r\n"
                     "<td bgcolor=\"#ff0000\" nowrap>A2</td>\r\n"
                     "<td bgcolor=\"#ff0000\"  align=\"right\" valign=\"bottom\" class=c>B2</td>\r\n"
                     "</tr>\r\n"
                     "</table>"));
}

void TestTableHtml::cell_data()
{
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "0" + S + "0" + S + "0"
                           << "<td  align=\"left\" valign=\"top\">C4</td>\r\n";
    // With attributes of the cell's own there is a single blank before them, since the second
    // blank in other rows belongs to the default text.
    QTest::newRow("own attributes replace the defaults") << "0" + S + "#ff0000" + S + "nowrap"
                                                         << "<td bgcolor=\"#ff0000\" nowrap>C4</td>\r\n";
    QTest::newRow("colour with defaults")
        << "0" + S + "navy" + S + "0"
        << "<td bgcolor=\"navy\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    QTest::newRow("spans columns") << "1;3" + S + "0" + S + "0"
                                   << "<td colspan=\"3\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    // State 2 merges down the column, so the number becomes a rowspan. The attributes "x=1" push
    // out the defaults here too.
    QTest::newRow("spans rows") << "2;4" + S + "0" + S + "x=1"
                                << "<td rowspan=\"4\" x=1>C4</td>\r\n";
    // A span in one direction is read as a number and rounded, so 2.6 becomes 3.
    QTest::newRow("span rounded") << "1;2.6" + S + "0" + S + "0"
                                  << "<td colspan=\"3\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    // State 3 merges both ways and carries two numbers, columns before rows.
    QTest::newRow("spans both, columns first")
        << "3;2;2" + S + "0" + S + "0"
        << "<td colspan=\"2\" rowspan=\"2\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    // Unlike a one-way span, the two numbers of state 3 are copied as text: "04" keeps its zero,
    // and a rowspan of 1 is written although it merges nothing.
    QTest::newRow("spans both, fields as they stand")
        << "3;04;1" + S + "#00ff00" + S + "0"
        << "<td colspan=\"04\" rowspan=\"1\" bgcolor=\"#00ff00\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    // A covered cell gives an empty string, whatever colour and attributes it still holds.
    QTest::newRow("covered") << "-1" + S + "red" + S + "nowrap"
                             << "";
    // An unknown state digit is treated as no span; the 2 behind it is ignored and the cell is
    // still written.
    QTest::newRow("unknown state digit") << "7;2" + S + "0" + S + "0"
                                         << "<td  align=\"left\" valign=\"top\">C4</td>\r\n";
    // With no separator the whole text is taken as the state, which matches no span, and the two
    // absent fields act like "0".
    QTest::newRow("damaged: one field") << "garbage"
                                        << "<td  align=\"left\" valign=\"top\">C4</td>\r\n";
    QTest::newRow("damaged: two fields")
        << "1;2" + S + "blue"
        << "<td colspan=\"2\" bgcolor=\"blue\"  align=\"left\" valign=\"top\">C4</td>\r\n";
    // State 3 with no numbers still writes both span attributes, with empty values. The absent
    // parts are read as empty strings.
    QTest::newRow("damaged: both-ways span without fields")
        << "3" + S + "0" + S + "0"
        << "<td colspan=\"\" rowspan=\"\"  align=\"left\" valign=\"top\">C4</td>\r\n";
}

void TestTableHtml::cell()
{
    QFETCH(QString, cellText);
    QFETCH(QString, expected);
    TableLayout layout;
    layout.setCell(4, 3, cellText);
    // Row 4, column 3 lies outside the default 2 x 2 counts and is still written, so cellHtml does
    // not look at the counts. Its last argument is the default attribute text, and its leading
    // blank makes the double blank in the results.
    QCOMPARE(cellHtml(layout, 4, 3, " align=\"left\" valign=\"top\""), expected);
}

void TestTableHtml::runOfThreeInSecondRow()
{
    TableLayout layout;
    layout.rows = "2";
    layout.columns = "4";
    // Filling follows the new counts; the merge is then written over the plain cells of row 2.
    fillEmptyCells(layout);
    layout.setCell(2, 2, "1;3" + S + "0" + S + "0");
    layout.setCell(2, 3, "-1" + S + "0" + S + "0");
    layout.setCell(2, 4, "-1" + S + "0" + S + "0");
    const QString html = tableHtml(layout);
    QVERIFY(html.endsWith("\r\n<!--Ligne 2-->\r\n<tr>\r\n"
                          "<td  align=\"left\" valign=\"top\">A2</td>\r\n"
                          "<td colspan=\"3\"  align=\"left\" valign=\"top\">B2</td>\r\n"
                          "</tr>\r\n</table>"));

    // A row whose cells are all covered still has its comment and its row tags.
    layout.setCell(2, 1, "-1" + S + "0" + S + "0");
    // B2 held the span until now. Once it is covered too, with C2 and D2 covered from before, row
    // 2 has no cell left to write.
    layout.setCell(2, 2, "-1" + S + "0" + S + "0");
    QVERIFY(tableHtml(layout).endsWith("\r\n<!--Ligne 2-->\r\n<tr>\r\n</tr>\r\n</table>"));
}

void TestTableHtml::columnLabels_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("label");
    QTest::newRow("1") << 1 << "A";
    QTest::newRow("26") << 26 << "Z";
    QTest::newRow("27") << 27 << "AA";
    // Labels run from A to Z for 1 to 26, then get a leading letter for each further block of 26.
    // Column 52 ends the A block as AZ, and 53 starts the B block as BA.
    QTest::newRow("52") << 52 << "AZ";
    QTest::newRow("53") << 53 << "BA";
    QTest::newRow("57") << 57 << "BE";
    QTest::newRow("83") << 83 << "CE";
    QTest::newRow("100") << 100 << "CV";
    QTest::newRow("156") << 156 << "EZ";
    // Labels stop at EZ, which is 26 + 5 x 26 = 156. Numbers on either side of 1 to 156 give an
    // empty string.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("157") << 157 << "";
}

void TestTableHtml::columnLabels()
{
    QFETCH(int, column);
    QFETCH(QString, label);
    QCOMPARE(columnLabel(column), label);
    // The name is the label followed by the row, although the row is passed first: row 12 in
    // column 27 gives AA12. Columns without a label are left out of this check.
    if (!label.isEmpty())
        QCOMPARE(cellName(12, column), label + "12");
}

void TestTableHtml::cellsOutsideTheCountsAreKept()
{
    TableLayout layout = defaultLayout();
    layout.rows = "3";
    layout.columns = "3";
    fillEmptyCells(layout);
    layout.setCell(3, 3, "0" + S + "yellow" + S + "0");
    // Rows 1 and 2 of column C are merged, and C3 is coloured. These are exactly the cells that
    // drop out of view when the counts shrink to 2.
    layout.setCell(1, 3, "2;2" + S + "0" + S + "0");
    layout.setCell(2, 3, "-1" + S + "0" + S + "0");

    layout.rows = "2";
    layout.columns = "2";
    // Filling again at the smaller size must not clear what lies beyond it, or the checks after
    // the counts grow back would fail.
    fillEmptyCells(layout);
    QCOMPARE(tableHtml(layout), tableHtml(defaultLayout()));

    layout.rows = "3";
    layout.columns = "3";
    // The counts grow back without another fill, so the cells seen now are the ones stored
    // earlier.
    const QString html = tableHtml(layout);
    QVERIFY(html.contains("<td rowspan=\"2\"  align=\"left\" valign=\"top\">C1</td>"));
    QVERIFY(!html.contains("C2"));
    QVERIFY(html.contains("<td bgcolor=\"yellow\"  align=\"left\" valign=\"top\">C3</td>"));
}

void TestTableHtml::fillingLeavesFilledCells()
{
    TableLayout layout;
    layout.rows = "3";
    layout.columns = "2";
    layout.setCell(2, 2, "1;2" + S + "red" + S + "0");
    // Just empty cells inside the 3 x 2 counts become plain; B2 keeps its merge, while row 4 and
    // column 3 stay empty strings.
    fillEmptyCells(layout);
    QCOMPARE(layout.cell(1, 1), TableLayout::kPlainCell);
    QCOMPARE(layout.cell(3, 2), TableLayout::kPlainCell);
    QCOMPARE(layout.cell(2, 2), "1;2" + S + "red" + S + "0");
    QCOMPARE(layout.cell(4, 1), QString());
    QCOMPARE(layout.cell(1, 3), QString());

    // Counts that are not numbers of the grid never reach past it.
    layout.rows = "32767";
    // Counts are limited to the grid: 32767 rows act as 100 and -4 columns as 0. The table then
    // has 100 row comments and no cell at all.
    layout.columns = "-4";
    fillEmptyCells(layout);
    QCOMPARE(rowCount(layout), 100);
    QCOMPARE(columnCount(layout), 0);
    QCOMPARE(tableHtml(layout).count("<!--Ligne "), 100);
    QVERIFY(!tableHtml(layout).contains("<td"));
}

void TestTableHtml::alignmentIndexesOutsideTheMenus()
{
    TableLayout layout = defaultLayout();
    // An index with no menu entry falls back to the first one, left or top. Each index is judged
    // alone: the text's vertical 2 is valid and still gives bottom beside a horizontal 1000.
    layout.tableHorizontal = 3;
    layout.tableVertical = -1;
    layout.textHorizontal = 1000;
    layout.textVertical = 2;
    QCOMPARE(tableTagOf(layout),
             QString("<table cellspacing=\"0\" cellpadding=\"0\" align=\"left\" valign=\"top\" "
                     "border=\"1\" bgcolor=\"#ffffff\">"));
    QVERIFY(tableHtml(layout).contains("<td  align=\"left\" valign=\"bottom\">A1</td>"));
}

void TestTableHtml::damagedGridIsNeverReadPastItsEnd()
{
    TableLayout layout;
    layout.rows = "2";
    layout.columns = "3";
    // This replaces the full grid with a list of two entries, A1 and B1, so reads of C1 and of row
    // 2 go past its end.
    layout.cells = {"1;2" + S + "0" + S + "0", "-1" + S + "0" + S + "0"};
    QCOMPARE(cellText(layout, 1, 1), "1;2" + S + "0" + S + "0");
    // A position past the end reads as an empty string, and tableHtml then writes such a cell as a
    // plain one.
    QCOMPARE(cellText(layout, 2, 3), QString());
    const QString html = tableHtml(layout);
    QVERIFY(html.contains("<tr>\r\n<td colspan=\"2\"  align=\"left\" valign=\"top\">A1</td>\r\n"
                          "<td  align=\"left\" valign=\"top\">C1</td>\r\n</tr>"));
    QVERIFY(html.contains("<td  align=\"left\" valign=\"top\">C2</td>"));

    // Filling also restores the list to its full 100 x 100 entries and keeps the two that were
    // there.
    fillEmptyCells(layout);
    QCOMPARE(layout.cells.size(), TableLayout::kMaxRows * TableLayout::kMaxColumns);
    QCOMPARE(layout.cell(2, 3), TableLayout::kPlainCell);
    QCOMPARE(layout.cell(1, 2), "-1" + S + "0" + S + "0");
}

void TestTableHtml::spanCounts_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("count");
    // spanCount takes the state field alone, not the whole cell text, and returns the number
    // behind the semicolon. Without a readable number it returns 0.
    QTest::newRow("columns") << "1;4" << 4;
    QTest::newRow("rows") << "2;12" << 12;
    QTest::newRow("plain") << "0" << 0;
    QTest::newRow("no number") << "1;x" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestTableHtml::spanCounts()
{
    QFETCH(QString, state);
    QFETCH(int, count);
    QCOMPARE(spanCount(state), count);
}

void TestTableHtml::previewPage()
{
    // The namespace is spelled out because the test method has the same name and would hide the
    // function here. The table text goes into the body unchanged, and the colour becomes the
    // body's bgcolor.
    QCOMPARE(lw::tablehtml::previewPage("\r\n<table>X</table>", "#000080"),
             QString("<html>\r\n"
                     "<head>\r\n<title>Letterwind - Create Table</title>\r\n"
                     "<script language=\"Javascript\">\r\n"
                     "function BlockRightClick()\r\n"
                     "{\r\nreturn false;\r\n}\r\n"
                     "</script>\r\n</head>\r\n"
                     "<body bgcolor=\"#000080\" oncontextmenu=\"return BlockRightClick();\">\r\n\r\n"
                     "\r\n<table>X</table>\r\n"
                     "</body>\r\n"
                     "</html>\r\n"));
}

// Runs the tests with a core application object, so no display is needed.
QTEST_GUILESS_MAIN(TestTableHtml)
#include "test_TableHtml.moc"
