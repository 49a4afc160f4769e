/*
 * Turns a TableLayout into text and back, in two forms: the details text, which holds just the
 * filled cells, and the library file, whose single record ends with that details text. On writing,
 * fileBytes puts two header lines before the result of recordLine and chooses the encoding; it
 * checks no field, so unwritableReason has to be asked first. On reading, readFile undoes these
 * steps and passes the last field to setCellsFromDetails. The record carries no field names, so
 * writer and reader agree by position alone.
 */
#include "htmltools/TableLayoutFile.h"

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "htmltools/TableHtml.h"
#include "text/TextTable.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace lw::tablelayoutfile {
namespace {

const QChar kItemSeparator(0x00b5); // µ
const QChar kCellSeparator(0x00a7); // §
const QString kKindLine = QStringLiteral("[ZkLb Table]");
constexpr int kFieldCount = 17;

// Null when Qt has no such codec. Both users test for that: fileBytes falls back to Latin-1,
// firstUnwritable to looking for the separators alone.
QTextCodec* windows1252()
{
    return QTextCodec::codecForName("Windows-1252");
}

// The whole number at the start of a field, if the table's integer columns can hold it.
std::optional<qint16> fieldNumber(const QString& field)
{
    return toInt16(leadingNumber(field));
}

// An index such as 3 or -1 gives nothing and so refuses the whole file, while storedIndex turns
// the same value in a database row into 0.
std::optional<int> alignmentIndex(const QString& field)
{
    const auto n = fieldNumber(field);
    if (!n || *n < 0 || *n > 2)
        return std::nullopt;
    return *n;
}

ReadResult refused()
{
    return {std::nullopt, text::loadText(391)};
}

// The first character (a whole code point) of the text that the record cannot carry.
QString firstUnwritable(const QString& text)
{
    QTextCodec* codec = windows1252();
    // Steps by code point, so a character stored as a surrogate pair is tested and reported whole
    // instead of as two halves.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, length);
        if (c == QLatin1String("|") || c == QLatin1String("]") || (codec && !codec->canEncode(c)))
            return c;
        i += length;
    }
    return QString();
}

// A field as its label in the editor reads, without the colon: "Background color".
QString fieldLabel(int textId)
{
    QString label = text::loadText(textId).trimmed();
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return QStringLiteral("the field \"%1\"").arg(label.trimmed());
}

} // namespace

QString detailsText(const TableLayout& layout)
{
    QStringList items;
    for (int row = 1; row <= TableLayout::kMaxRows; ++row) {
        for (int column = 1; column <= TableLayout::kMaxColumns; ++column) {
            const QString cell = layout.cell(row, column);
            // Skipped cells come back as plain ones, so after a round trip a never-filled cell can
            // no longer be told from a plain one.
            if (cell.isEmpty() || cell == TableLayout::kPlainCell)
                continue;
            // Row 2, column 3 holding "1;2§0§0" becomes "2,3§1;2§0§0".
            items += QString::number(row) + QLatin1Char(',') + QString::number(column) + kCellSeparator + cell;
        }
    }
    return items.join(kItemSeparator);
}

void setCellsFromDetails(TableLayout& layout, const QString& details)
{
    // The size argument also resizes the list, so a grid of the wrong length has its full 10,000
    // cells before setCell indexes into it.
    layout.cells.fill(TableLayout::kPlainCell, TableLayout::kMaxRows * TableLayout::kMaxColumns);
    if (details.isEmpty())
        return;
    for (const QString& item : details.split(kItemSeparator)) {
        // Only the first "§" ends the position; the later ones belong to the cell text. In
        // "2,3§1;2§0§0" the position is "2,3" and the cell "1;2§0§0".
        const qsizetype cellAt = item.indexOf(kCellSeparator);
        if (cellAt < 0)
            continue;
        const QString position = item.left(cellAt);
        const qsizetype comma = position.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        const auto row = toInt32(leadingNumber(position.left(comma)));
        const auto column = toInt32(leadingNumber(position.mid(comma + 1)));
        // Positions outside the grid are dropped by setCell itself. When two items name the same
        // cell, the later one wins.
        if (row && column)
            layout.setCell(*row, *column, item.mid(cellAt + 1));
    }
}

QString recordLine(const TableLayout& layout)
{
    // The order is the file format: readFile fetches each field by its index here, so an entry
    // moved or inserted must be moved there too. Padding comes before spacing, and the details
    // text comes last.
    const QStringList fields{
        layout.name.trimmed(),
        layout.width,
        layout.height,
        layout.cellPadding,
        layout.cellSpacing,
        layout.border,
        layout.backgroundColor,
        layout.tableAttributes,
        QString::number(layout.tableHorizontal),
        QString::number(layout.tableVertical),
        layout.rows,
        layout.columns,
        layout.rowAttributes,
        layout.cellAttributes,
        QString::number(layout.textVertical),
        QString::number(layout.textHorizontal),
        detailsText(layout),
    };
    return fields.join(QLatin1Char('|'));
}

QByteArray fileBytes(const TableLayout& layout, const QString& programVersion)
{
    // The "]" closing each header line is also what readFile splits at, which leaves the record as
    // the third piece.
    const QString text = QStringLiteral("[Letterwind V") + programVersion + QStringLiteral("]\r\n") + kKindLine +
                         QStringLiteral("\r\n") + recordLine(layout) + QStringLiteral("\r\n");
    QTextCodec* codec = windows1252();
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    // Some runs of Windows-1252 letters are valid UTF-8 too ("É…" is C9 85, the UTF-8 of "Ʌ"), and
    // a file that is valid UTF-8 is read as such: the file would not read back as written. Such a
    // file is written in UTF-8, as a file edited on Linux would be.
    if (decodeTextFileBytes(bytes) != text)
        return text.toUtf8();
    return bytes;
}

QString unwritableReason(const TableLayout& layout)
{
    // Holds the values as recordLine writes them, hence the trimmed name. The four alignments are
    // missing because they are integers and cannot contain a forbidden character.
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("the name \"%1\"").arg(layout.name.trimmed()), layout.name.trimmed()},
        {fieldLabel(347), layout.width},
        {fieldLabel(348), layout.height},
        {fieldLabel(336), layout.cellPadding},
        {fieldLabel(337), layout.cellSpacing},
        {fieldLabel(335), layout.border},
        {fieldLabel(334), layout.backgroundColor},
        {fieldLabel(341), layout.tableAttributes},
        {fieldLabel(339), layout.rows},
        {fieldLabel(340), layout.columns},
        {fieldLabel(342), layout.rowAttributes},
        {fieldLabel(343), layout.cellAttributes},
    };
    // Covers the whole grid, not just the current row and column counts, because detailsText also
    // writes filled cells beyond them.
    for (int row = 1; row <= TableLayout::kMaxRows; ++row) {
        for (int column = 1; column <= TableLayout::kMaxColumns; ++column) {
            const QString cell = layout.cell(row, column);
            if (!cell.isEmpty() && cell != TableLayout::kPlainCell)
                fields.append({QStringLiteral("cell %1").arg(tablehtml::cellName(row, column)), cell});
        }
    }
    for (const auto& [name, value] : fields) {
        const QString c = firstUnwritable(value);
        if (c.isEmpty())
            continue;
        if (c == QLatin1String("|") || c == QLatin1String("]"))
            return QStringLiteral("This layout cannot be exported: %1 holds \"%2\", which separates the parts "
                                  "of a library file.")
                .arg(name, c);
        return QStringLiteral("This layout cannot be exported: %1 holds \"%2\", a character the library "
                              "file's code page (Windows-1252) does not have.")
            .arg(name, c);
    }
    return QString();
}

QStringList acceptedVersionLines(const QString& programVersion)
{
    // The entries have no closing "]" because readFile compares them with the text before the
    // first one. The match is exact, so a longer version number does not pass as one of these.
    return {QStringLiteral("[Letterwind V") + programVersion, QStringLiteral("[Letterwind V4.4.1"),
            QStringLiteral("[Letterwind V4.1")};
}

ReadResult readFile(const QByteArray& bytes, const QString& programVersion)
{
    // Files of other installations are in Windows-1252; one written or edited on Linux is in
    // UTF-8. Windows-1252 text with letters beyond ASCII is almost never valid UTF-8.
    QString text = decodeTextFileBytes(bytes);
    // Line by line, joined by one blank; a break at the very end closes the last line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // The pattern tries CR LF first, so such a pair counts as one break and not as two with an
    // empty line between them.
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A record broken over several lines becomes one again. The blanks also land before the kind
    // line and the record, which is why those pieces, and later the name, are trimmed.
    text = lines.join(QLatin1Char(' '));

    const QStringList pieces = text.split(QLatin1Char(']'));
    if (pieces.size() < 3 || pieces.at(1).trimmed() != QStringLiteral("[ZkLb Table") ||
        !acceptedVersionLines(programVersion).contains(pieces.at(0).trimmed()))
        return refused();

    // Anything after a third "]" is ignored, and so are fields beyond the seventeenth.
    const QStringList fields = pieces.at(2).split(QLatin1Char('|'));
    if (fields.size() < kFieldCount)
        return refused();

    // Fields 2-6, 9-12, 15 and 16 are numbers; the others are kept as written.
    int numbers[kFieldCount] = {};
    // Indexes count from 0: width, height, padding, spacing and border, then the row and column
    // counts. One bad number refuses the file before any layout is built.
    for (int i : {1, 2, 3, 4, 5, 10, 11}) {
        const auto n = fieldNumber(fields.at(i));
        if (!n)
            return refused();
        numbers[i] = *n;
    }
    for (int i : {8, 9, 14, 15}) {
        const auto n = alignmentIndex(fields.at(i));
        if (!n)
            return refused();
        numbers[i] = *n;
    }

    TableLayout layout;
    layout.name = fields.at(0).trimmed();
    // Numeric fields are written anew from the parsed values, so other text in such a field does
    // not reach the layout.
    layout.width = QString::number(numbers[1]);
    layout.height = QString::number(numbers[2]);
    layout.cellPadding = QString::number(numbers[3]);
    layout.cellSpacing = QString::number(numbers[4]);
    layout.border = QString::number(numbers[5]);
    layout.backgroundColor = fields.at(6);
    layout.tableAttributes = fields.at(7);
    layout.tableHorizontal = numbers[8];
    layout.tableVertical = numbers[9];
    layout.rows = QString::number(numbers[10]);
    layout.columns = QString::number(numbers[11]);
    layout.rowAttributes = fields.at(12);
    layout.cellAttributes = fields.at(13);
    // Crosswise as in recordLine: index 14 is the vertical alignment and 15 the horizontal.
    // Swapping them on one side alone would exchange the two on every round trip.
    layout.textVertical = numbers[14];
    layout.textHorizontal = numbers[15];
    setCellsFromDetails(layout, fields.at(16));
    return {layout, QString()};
}

} // namespace lw::tablelayoutfile
