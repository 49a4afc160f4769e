/*
 * Checks the text form of a table layout: the list of its non-plain cells, the one-line record and
 * the file of two header lines and a record. Layouts are turned into text or bytes and read back,
 * and are mostly compared through recordLine, which puts the fields and cells into one string. The
 * encoding cases matter because the reader has to tell Windows-1252 from UTF-8 by the bytes alone.
 * The last tests feed in files by hand, to fix what the reader tolerates and what it refuses with
 * a single message.
 */
#include "htmltools/TableLayoutFile.h"

#include "text/TextTable.h"

#include <QtTest>

// Lets a layout travel in a QVariant, which the addColumn and QFETCH calls below need. The macro
// has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(lw::TableLayout)

using namespace lw;
using namespace lw::tablelayoutfile;

namespace {

// Splits a cell's position from its text, and also the fields within that text.
const QString kS = QString(QChar(0x00a7)); // §
// Splits one cell from the next in the details list.
const QString kM = QString(QChar(0x00b5)); // µ

// A grid with cells set at the given "row,column" positions.
TableLayout withCells(const QList<std::tuple<int, int, QString>>& cells)
{
    TableLayout layout;
    // fill without a size keeps the list's length and overwrites its entries, so cells not listed
    // by the caller are plain rather than empty. Later entries for the same position overwrite
    // earlier ones.
    layout.cells.fill(TableLayout::kPlainCell);
    for (const auto& [row, column, text] : cells)
        layout.setCell(row, column, text);
    return layout;
}

// A layout as a user designs it: centre/bottom cell text, a two-column red cell and a cell
// far outside its 3 x 4 table.
TableLayout exampleLayout()
{
    // The red cell is in row 2, column 3 and spans two columns. The one at 100,100 lies in the
    // last corner of the grid, so losing cells beyond the counts would show.
    TableLayout layout = withCells({{2, 3, "1;2" + kS + "#ff0000" + kS + "0"},
                                    {100, 100, "0" + kS + "#00ff00" + kS + "0"}});
    // The blanks around the name are there to be trimmed: the record below starts directly with
    // the name.
    layout.name = "  Modèle prix ";
    layout.width = "80";
    layout.height = "0";
    layout.cellPadding = "2";
    layout.cellSpacing = "1";
    layout.border = "1";
    layout.backgroundColor = "#ffffff";
    layout.tableAttributes = "class=\"prix\"";
    layout.tableHorizontal = 1;
    layout.tableVertical = 0;
    layout.rows = "3";
    layout.columns = "4";
    layout.rowAttributes = "";
    layout.cellAttributes = "nowrap";
    // The two text alignments have different values on purpose. The record holds the vertical one
    // first, so 1 here and 2 below appear as "2|1", and a mix-up cannot go unnoticed.
    layout.textHorizontal = 1;
    layout.textVertical = 2;
    return layout;
}

// Seventeen fields in Windows-1252, where \xe8 is è, \xa7 is § and \xb5 is µ. The literal is
// broken after some escapes because a hex escape takes in any hex digits that follow: "\xa7" and
// "1" written together would be read as one number.
const QByteArray kExampleRecord = "Mod\xe8le prix|80|0|2|1|1|#ffffff|class=\"prix\"|1|0|3|4||nowrap|2|1|"
                                  "2,3\xa7" "1;2\xa7#ff0000\xa7" "0\xb5" "100,100\xa7" "0\xa7#00ff00\xa7" "0";

QStringList cellsOf(const TableLayout& layout)
{
    // Walks the whole grid instead of the layout's counts, so cells outside the table are compared
    // too. Empty and plain cells are both skipped, which makes an unfilled grid equal to a plain
    // one.
    QStringList list;
    for (int r = 1; r <= TableLayout::kMaxRows; ++r)
        for (int c = 1; c <= TableLayout::kMaxColumns; ++c)
            if (!layout.cell(r, c).isEmpty() && layout.cell(r, c) != TableLayout::kPlainCell)
                list += QString("%1,%2=%3").arg(r).arg(c).arg(layout.cell(r, c));
    return list;
}

} // namespace

class TestTableLayoutFile : public QObject
{
    Q_OBJECT

private slots:
    // Error texts are compared in English further down.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }

    void detailsFromGrid_data()
    {
        QTest::addColumn<TableLayout>("layout");
        QTest::addColumn<QString>("details");
        QTest::newRow("plain grid") << withCells({}) << "";
        QTest::newRow("never filled") << TableLayout() << "";
        QTest::newRow("one merged cell") << withCells({{2, 3, "1;2" + kS + "#ff0000" + kS + "0"}})
                                         << "2,3" + kS + "1;2" + kS + "#ff0000" + kS + "0";
        // The cells are given out of order and must come out sorted by row, then by column. Cell
        // 1,1 has a fourth part, which has to be carried along untouched.
        QTest::newRow("row by row, corners, plain cells skipped")
            << withCells({{100, 100, "2" + kS + "0" + kS + "0"},
                          {2, 1, TableLayout::kPlainCell},
                          {1, 57, "0" + kS + "red" + kS + "0"},
                          {2, 1, "0" + kS + "0" + kS + "nowrap"},
                          {1, 1, "0" + kS + "0" + kS + "x" + kS + "y"}})
            << "1,1" + kS + "0" + kS + "0" + kS + "x" + kS + "y" + kM + "1,57" + kS + "0" + kS + "red" + kS + "0" +
                   kM + "2,1" + kS + "0" + kS + "0" + kS + "nowrap" + kM + "100,100" + kS + "2" + kS + "0" + kS + "0";
    }
    void detailsFromGrid()
    {
        QFETCH(TableLayout, layout);
        QFETCH(QString, details);
        QCOMPARE(detailsText(layout), details);
        // And back: the same cells, every other one plain.
        TableLayout back = withCells({{5, 5, "1;3" + kS + "0" + kS + "0"}});
        // The target starts with a merged cell at 5,5. It has to be gone afterwards, since setting
        // the cells replaces the grid and does not add to it.
        setCellsFromDetails(back, details);
        QCOMPARE(cellsOf(back), cellsOf(layout));
    }

    void gridFromDetails_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("further § belong to the cell")
            << "3,4" + kS + "0" + kS + "0" + kS + "a" + kS + "b" << QStringList{"3,4=0" + kS + "0" + kS + "a" + kS + "b"};
        // In turn: no separator, a position without a comma, row 101, row 0, column -1, an empty
        // item, and a row too large for an int. Just 1,2 is valid, and the bad items around it do
        // not stop the reading.
        QTest::newRow("malformed items skipped")
            << "x" + kM + "7" + kS + "0" + kS + "0" + kS + "0" + kM + "101,1" + kS + "bad" + kM + "0,5" + kS + "bad" +
                   kM + "5,-1" + kS + "bad" + kM + kM + "1,2" + kS + "1;2" + kS + "0" + kS + "0" + kM + "99999999999,1" +
                   kS + "bad"
            << QStringList{"1,2=1;2" + kS + "0" + kS + "0"};
        QTest::newRow("later item wins") << "1,1" + kS + "a" + kM + "1,1" + kS + "b" << QStringList{"1,1=b"};
    }
    void gridFromDetails()
    {
        TableLayout layout = withCells({{9, 9, "2;2" + kS + "0" + kS + "0"}});
        QFETCH(QString, details);
        setCellsFromDetails(layout, details);
        QFETCH(QStringList, cells);
        QCOMPARE(cellsOf(layout), cells);
        QCOMPARE(layout.cells.size(), TableLayout::kMaxRows * TableLayout::kMaxColumns);
    }

    void exportBytes()
    {
        // Both header lines and the record end with "\r\n", and the version passed in is the one
        // named in the first line.
        QCOMPARE(fileBytes(exampleLayout(), "5.0.0"),
                 QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n") + kExampleRecord + "\r\n");
    }

    void exportedFileReadsBack()
    {
        const ReadResult read = readFile(fileBytes(exampleLayout(), "5.0.0"), "5.0.0");
        QVERIFY2(read.layout, qPrintable(read.error));
        // The name is the one field that does not come back as it was set, because its outer
        // blanks are trimmed.
        TableLayout expected = exampleLayout();
        expected.name = "Modèle prix";
        QCOMPARE(recordLine(*read.layout), recordLine(expected));
        QCOMPARE(read.layout->textHorizontal, 1);
        QCOMPARE(read.layout->textVertical, 2);
        QCOMPARE(cellsOf(*read.layout), cellsOf(expected));
    }

    // Without cells of their own the file holds no "§" or "µ", and its Windows-1252 bytes may
    // be valid UTF-8 as well: what the file holds must still read back as the name written.
    void exportedNameReadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windows1252");
        // In Windows-1252 è is the byte E8, and the "l" after it cannot continue a UTF-8 sequence,
        // so the reader can tell the encoding.
        QTest::newRow("letters of the code page") << "Modèle prix" << true;
        QTest::newRow("ASCII") << "Prices" << true;
        // In Windows-1252 these two letters are the bytes C9 85, which also form one valid UTF-8
        // letter. Such a name has to be written as UTF-8, or it would come back as that other
        // letter.
        QTest::newRow("bytes that are UTF-8 too") << QString::fromUtf8("É…") << false;
        // As Windows-1252 this gives C3 A9 74 C3 A9, which is UTF-8 for "été". Writing it that way
        // would change the name on reading.
        QTest::newRow("a name already garbled once") << QString::fromUtf8("Ã©tÃ©") << false;
    }

    void exportedNameReadsBack()
    {
        QFETCH(QString, name);
        QFETCH(bool, windows1252);
        TableLayout layout = withCells({});
        const TableLayout example = exampleLayout();
        layout.rows = example.rows;
        layout.columns = example.columns;
        layout.name = name;
        const QByteArray bytes = fileBytes(layout, "5.0.0");
        // The UTF-8 bytes of the name are expected in two cases: when the file is written as
        // UTF-8, and for the ASCII name, whose bytes are the same in both encodings.
        QCOMPARE(bytes.contains(name.toUtf8()), !windows1252 || name == "Prices");
        const ReadResult read = readFile(bytes, "5.0.0");
        QVERIFY2(read.layout, qPrintable(read.error));
        QCOMPARE(read.layout->name, name);
        QCOMPARE(recordLine(*read.layout), recordLine(layout));
    }

    void importAccepted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("record"); // as recordLine gives it back
        const QByteArray rec = "T|10|20|3|4|5|red|id=\"t\"|2|1|6|7|tr|td|0|2|1,1\xa7" "1;1\xa7" "0\xa7" "0";
        const QString recText = "T|10|20|3|4|5|red|id=\"t\"|2|1|6|7|tr|td|0|2|1,1" + kS + "1;1" + kS + "0" + kS + "0";
        QTest::newRow("this version") << "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n" + rec + "\r\n" << recText;
        QTest::newRow("4.4.1") << "[Letterwind V4.4.1]\r\n[ZkLb Table]\r\n" + rec + "\r\n" << recText;
        QTest::newRow("4.1") << "[Letterwind V4.1]\r\n[ZkLb Table]\r\n" + rec + "\r\n" << recText;
        QTest::newRow("LF line ends") << "[Letterwind V5.0.0]\n[ZkLb Table]\n" + rec + "\n" << recText;
        QTest::newRow("no break after the record") << "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n" + rec << recText;
        QTest::newRow("blanks around the header lines")
            << "  [Letterwind V5.0.0]  \r\n [ZkLb Table]\r\n" + rec + "\r\n" << recText;
        QTest::newRow("18 fields, the last ignored")
            << "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n" + rec + "|extra\r\n" << recText;
        // Written or edited on Linux: UTF-8, with or without a byte-order mark.
        const QByteArray utf8 = "\xc3\x89t\xc3\xa9|10|20|3|4|5|#c0c0c0|title=\"\xc3\xa0 voir\"|2|1|6|7|||0|2|"
                                "1,1\xc2\xa7" "1;2\xc2\xa7" "0\xc2\xa7" "0\xc2\xb5" "2,2\xc2\xa7" "0\xc2\xa7#00ff00\xc2\xa7" "0";
        const QString utf8Text = "Été|10|20|3|4|5|#c0c0c0|title=\"à voir\"|2|1|6|7|||0|2|1,1" + kS + "1;2" + kS + "0" +
                                 kS + "0" + kM + "2,2" + kS + "0" + kS + "#00ff00" + kS + "0";
        QTest::newRow("UTF-8") << "[Letterwind V5.0.0]\n[ZkLb Table]\n" + utf8 + "\n" << utf8Text;
        QTest::newRow("UTF-8 with a byte-order mark")
            << "\xef\xbb\xbf[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n" + utf8 + "\r\n" << utf8Text;
        // Text after a number is dropped, so "12px" gives 12 and "100abc" gives 100. Fractions are
        // rounded, 2.6 to 3 and 2.4 to 2, "1e1" gives 10, and an empty number field becomes 0.
        QTest::newRow("numbers read from the start of their field")
            << QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n  N |  12px|2.6|||1e1|c|||1|100abc|-3|||2.4|0|\r\n")
            << "N|12|3|0|0|10|c||0|1|100|-3|||2|0|";
    }
    void importAccepted()
    {
        QFETCH(QByteArray, bytes);
        const ReadResult read = readFile(bytes, "5.0.0");
        QVERIFY2(read.layout, qPrintable(read.error));
        QFETCH(QString, record);
        QCOMPARE(recordLine(*read.layout), record);
    }

    void importRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray head = "[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n";
        const QByteArray rec = "T|10|20|3|4|5|red||2|1|6|7|||0|2|";
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("header lines only") << head;
        // 4.1 and 4.4.1 are accepted above while 4.2, which lies between them, is refused. The
        // versions are therefore matched one by one and not as a range.
        QTest::newRow("other version") << "[Letterwind V4.2]\r\n[ZkLb Table]\r\n" + rec + "\r\n";
        QTest::newRow("version in other case") << "[letterwind V5.0.0]\r\n[ZkLb Table]\r\n" + rec + "\r\n";
        QTest::newRow("other kind") << "[Letterwind V5.0.0]\r\n[ZkLb Tag]\r\n" + rec + "\r\n";
        QTest::newRow("kind line first") << "[ZkLb Table]\r\n[Letterwind V5.0.0]\r\n" + rec + "\r\n";
        // The record lacks the last "|". The details may be empty, but their field has to be
        // there.
        QTest::newRow("16 fields") << head + "T|10|20|3|4|5|red||2|1|6|7|||0|2\r\n";
        QTest::newRow("] in a field") << head + "T|10|20|3|4|5|red|a]b|2|1|6|7|||0|2|\r\n";
        // Alignments are checked on import and not replaced by a default: the file is refused as a
        // whole.
        QTest::newRow("table position 3") << head + "T|10|20|3|4|5|red||3|1|6|7|||0|2|\r\n";
        QTest::newRow("table vertical -1") << head + "T|10|20|3|4|5|red||2|-1|6|7|||0|2|\r\n";
        // The 9 stands in the vertical column, the 3 of the next row in the horizontal one, so
        // both columns are covered.
        QTest::newRow("text alignment 9") << head + "T|10|20|3|4|5|red||2|1|6|7|||9|2|\r\n";
        QTest::newRow("text alignment 3") << head + "T|10|20|3|4|5|red||2|1|6|7|||0|3|\r\n";
        QTest::newRow("number past the column") << head + "T|70000|20|3|4|5|red||2|1|6|7|||0|2|\r\n";
    }
    void importRefused()
    {
        QFETCH(QByteArray, bytes);
        const ReadResult read = readFile(bytes, "5.0.0");
        // A refusal has two signs that must agree: no layout, and the error text set.
        QVERIFY(!read.layout);
        QCOMPARE(read.error, "Don't available file.");
    }
};

QTEST_GUILESS_MAIN(TestTableLayoutFile)
#include "test_TableLayoutFile.moc"
