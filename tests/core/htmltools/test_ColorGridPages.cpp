/*
 * Checks the two HTML pages that show 460 numbered colours as table cells, and the reading of the
 * status texts those cells produce. Hovering over a cell sets the window status to its number and
 * clicking sets it to "Choose=" and the number; readColorGridStatus turns such a text back into a
 * kind and a number. The page bytes are compared with text rebuilt here from a head, cells, row
 * breaks and a tail, then written to a folder and removed again.
 */
#include "htmltools/ColorGridPages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using Kind = lw::ColorGridStatus::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {

// Opens the table and its first row, so the first cell follows directly. kTail closes the last
// row, and kRowBreak therefore stands only between rows.
const QByteArray kHead = "<html><header>\r\n"
                         "\r\n"
                         "<script language=\"JavaScript\">\r\n"
                         "<!--\r\n"
                         "function BlockRightClick()\r\n"
                         "{\r\n"
                         "return false;\r\n"
                         "}\r\n"
                         "// -->\r\n"
                         "</script></header>\r\n"
                         "<body oncontextmenu=\"return BlockRightClick();\" topmargin=\"0\"  bottommargin=\"0\" "
                         "leftmargin=\"0\" rightmargin=\"0\">\r\n"
                         "\r\n"
                         "<table border=\"1\" width=\"10\" height=\"20\" cellspacing=\"0\" cellpadding=\"0\"><tr>\r\n"
                         "\r\n";
const QByteArray kTail = "</tr></table>\r\n"
                         "\r\n"
                         "</body></html>\r\n";
const QByteArray kRowBreak = "</tr><tr>\r\n\r\n";

// Rebuilds one cell exactly as the page must hold it. The number appears twice, plain for hovering
// and after "Choose=" for clicking, and the colour is written without quotes, so the blank before
// width is what ends it.
QByteArray cell(int number, const char* code)
{
    const QByteArray n = QByteArray::number(number);
    return "<td style=\"cursor:hand\" onmouseover=\"window.status='" + n + "';return true;\" "
           "onclick=\"window.status='Choose=" + n + "';return true;\" bgcolor=" + code +
           " width=\"10%\" height=\"5%\">&nbsp;&nbsp;&nbsp;&nbsp;</td>\r\n\r\n";
}

// The numbers in the cells' hover handlers, in page order.
QList<int> cellNumbers(const QByteArray& page)
{
    // Only the hover handler is matched, so each cell gives one number even though its click
    // handler holds the same one.
    static const QRegularExpression hover(QStringLiteral("onmouseover=\"window.status='(\\d+)'"));
    QList<int> numbers;
    for (const auto& m : hover.globalMatch(QString::fromLatin1(page)))
        numbers << m.captured(1).toInt();
    return numbers;
}

// The page cut at its row breaks.
QList<QByteArray> rowsOf(const QByteArray& page)
{
    // Each pass adds the text between two breaks and moves past the second. The rest after the
    // last break is added at the end, so six breaks give seven rows, and a page without a break
    // still gives one.
    QList<QByteArray> rows;
    qsizetype from = 0;
    for (qsizetype at = page.indexOf(kRowBreak); at >= 0; at = page.indexOf(kRowBreak, from)) {
        rows << page.mid(from, at - from);
        from = at + kRowBreak.size();
    }
    rows << page.mid(from);
    return rows;
}

} // namespace

class TestColorGridPages : public QObject
{
    Q_OBJECT

private slots:
    void pageShape_data();
    void pageShape();
    void exactBytes_data();
    void exactBytes();
    void onlyCrLfLineEnds();
    void noThirdPage();
    void writeAndRemove();
    void writeIntoMissingFolderFails();
    void statusText_data();
    void statusText();
    void hoveredText();
};

void TestColorGridPages::pageShape_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cellsPerRow");
    QTest::newRow("first page") << 1 << 1 << 140 << 7 << 20;
    // Numbering runs on from the first page: 7 rows of 20 make 140 cells, and 10 rows of 32 make
    // the 320 cells from 141 to 460.
    QTest::newRow("second page") << 2 << 141 << 460 << 10 << 32;
}

void TestColorGridPages::pageShape()
{
    QFETCH(int, page);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, rows);
    QFETCH(int, cellsPerRow);

    const QByteArray bytes = lw::colorGridPageBytes(page);
    QList<int> expected;
    for (int n = first; n <= last; ++n)
        expected << n;
    // Comparing the whole list in page order catches a missing, repeated or misplaced number,
    // which a count alone would not.
    QCOMPARE(cellNumbers(bytes), expected);
    QCOMPARE(bytes.count("<td "), last - first + 1);
    QCOMPARE(bytes.count("onclick=\"window.status='Choose="), last - first + 1);

    const QList<QByteArray> rowTexts = rowsOf(bytes);
    QCOMPARE(rowTexts.size(), rows);
    for (const QByteArray& row : rowTexts)
        QCOMPARE(row.count("<td "), cellsPerRow);
}

void TestColorGridPages::exactBytes_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("inside");
    QTest::addColumn<QByteArray>("end");

    // The middle sample spans a row break, fixing where the first row ends: cell 20 closes it and
    // cell 21 opens the next. On the second page the break falls after cell 172, as 141 + 32 - 1 =
    // 172.
    QTest::newRow("first page")
        << 1 << QByteArray(kHead + cell(1, "aqua") + cell(2, "fuchsia"))
        << QByteArray(cell(19, "#fffaf0") + cell(20, "#ffdab9") + kRowBreak + cell(21, "#ffdead"))
        << QByteArray(cell(140, "#8b8989") + kTail);
    QTest::newRow("second page")
        << 2 << QByteArray(kHead + cell(141, "#fff5ee"))
        << QByteArray(cell(172, "#8b8b83") + kRowBreak + cell(173, "#f0fff0") + cell(174, "#e0eee0"))
        << QByteArray(cell(459, "#8b0000") + cell(460, "#90ee90") + kTail);
}

void TestColorGridPages::exactBytes()
{
    QFETCH(int, page);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, inside);
    QFETCH(QByteArray, end);

    const QByteArray bytes = lw::colorGridPageBytes(page);
    QCOMPARE(bytes.left(start.size()), start);
    QVERIFY(bytes.contains(inside));
    QCOMPARE(bytes.right(end.size()), end);
    QVERIFY(bytes.contains(cell(page == 1 ? 19 : 284, page == 1 ? "#fffaf0" : "#45b000")));
}

void TestColorGridPages::onlyCrLfLineEnds()
{
    for (int page = 1; page <= lw::kColorGridPageCount; ++page) {
        const QByteArray bytes = lw::colorGridPageBytes(page);
        // Without this check an empty page would pass, since the loop below would have nothing to
        // look at.
        QVERIFY(!bytes.isEmpty());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            // The cast matters where char is signed: a byte of 0x80 or above would then be
            // negative and pass the comparison.
            QVERIFY2(uchar(c) < 0x80, "single-byte text");
            // Both directions are needed: this one rejects a lone CR and the next a lone LF. The
            // index tests keep a CR at the very end or an LF at the very start from reading
            // outside the array.
            if (c == '\r')
                QVERIFY(i + 1 < bytes.size() && bytes.at(i + 1) == '\n');
            if (c == '\n')
                QVERIFY(i > 0 && bytes.at(i - 1) == '\r');
        }
    }
}

void TestColorGridPages::noThirdPage()
{
    // Page numbers start at 1. A number outside the range gives an empty array, not one of the
    // real pages.
    QVERIFY(lw::colorGridPageBytes(0).isEmpty());
    QVERIFY(lw::colorGridPageBytes(3).isEmpty());
}

void TestColorGridPages::writeAndRemove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("ColorCode1.htm");
    const QString second = dir.filePath("ColorCode2.htm");
    {
        QFile stale(first);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Much longer than the first page, whose 140 cells take about 200 bytes each. If writing
        // did not cut the old file short, leftover "x" bytes would show in the comparison. The
        // block closes the file before the pages are written over it.
        stale.write(QByteArray(100000, 'x'));
    }

    QString error;
    QVERIFY2(lw::writeColorGridPages(dir.path(), &error), qPrintable(error));
    for (const auto& [path, page] : {std::pair{first, 1}, std::pair{second, 2}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), lw::colorGridPageBytes(page));
    }

    lw::removeColorGridPages(dir.path());
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
    lw::removeColorGridPages(dir.path()); // nothing left to delete: no failure
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestColorGridPages::writeIntoMissingFolderFails()
{
    QTemporaryDir dir;
    QString error;
    // The folder is not created on demand: the write fails at the first page, and the error names
    // that file.
    QVERIFY(!lw::writeColorGridPages(dir.filePath("TempHtmFile"), &error));
    QVERIFY2(error.contains("ColorCode1.htm"), qPrintable(error));
}

void TestColorGridPages::statusText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("number");

    QTest::newRow("hover first") << "1" << Kind::Hover << 1;
    QTest::newRow("hover last") << "460" << Kind::Hover << 460;
    QTest::newRow("pick first") << "Choose=1" << Kind::Pick << 1;
    QTest::newRow("pick last") << "Choose=460" << Kind::Pick << 460;
    // The number is read from the start of the text, past leading blanks and up to the first
    // character that does not fit. A fraction is rounded, so "19.6" gives 20.
    QTest::newRow("leading blanks") << "  19" << Kind::Hover << 19;
    QTest::newRow("text after the number") << "12abc" << Kind::Hover << 12;
    QTest::newRow("fraction rounds") << "19.6" << Kind::Hover << 20;
    // Every "Choose=" is taken out before the number is read, wherever it stands, and its presence
    // makes the text a pick. "320Choose=" is thus a pick of 320.
    QTest::newRow("every Choose= goes") << "Choose=Choose=284" << Kind::Pick << 284;
    QTest::newRow("Choose= after the number") << "320Choose=" << Kind::Pick << 320;
    QTest::newRow("empty") << "" << Kind::Nothing << 0;
    QTest::newRow("progress message") << "Done" << Kind::Nothing << 0;
    QTest::newRow("page address") << "file:///tmp/ColorCode1.htm" << Kind::Nothing << 0;
    // Only 1 to 460 are valid. Zero, 461 and negative numbers count as nothing, with or without
    // "Choose=".
    QTest::newRow("zero") << "0" << Kind::Nothing << 0;
    QTest::newRow("past the end") << "461" << Kind::Nothing << 0;
    QTest::newRow("pick past the end") << "Choose=461" << Kind::Nothing << 0;
    QTest::newRow("pick of nothing") << "Choose=" << Kind::Nothing << 0;
    QTest::newRow("negative") << "Choose=-3" << Kind::Nothing << 0;
    // The match is case-sensitive, so "choose=" stays in the text, which then does not start with
    // a number.
    QTest::newRow("other case is not a pick") << "choose=5" << Kind::Nothing << 0;
}

void TestColorGridPages::statusText()
{
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    QFETCH(int, number);

    const lw::ColorGridStatus status = lw::readColorGridStatus(text);
    QCOMPARE(status.kind, kind);
    // For texts that mean nothing only the kind is checked; the 0 in those rows just fills the
    // column.
    if (kind != Kind::Nothing)
        QCOMPARE(status.number, number);
}

void TestColorGridPages::hoveredText()
{
    // The result of namedColor is dereferenced, so it takes numbers that have a colour, here the
    // first and the last. The first has the same word as code and name; the last shows that the
    // two are separate values.
    QCOMPARE(lw::hoveredColorText(*lw::namedColor(1)), QString("Color Code : aqua\r\nColor Name : aqua"));
    QCOMPARE(lw::hoveredColorText(*lw::namedColor(460)),
             QString("Color Code : #90ee90\r\nColor Name : LightGreen"));
}

// Runs without an application object, which is enough here because no test needs an event loop.
QTEST_APPLESS_MAIN(TestColorGridPages)
#include "test_ColorGridPages.moc"
