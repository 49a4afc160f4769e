/*
 * Generates the HTML of a table from its layout, and defines how one cell is packed into a text.
 * tableHtml works out the row and column counts, writes the table tag and calls cellHtml for each
 * cell, which unpacks the cell with splitCell and turns its state into spans. previewPage wraps
 * the finished table in a page. Settings are held as typed text, so counts and the border pass
 * through wholeNumber, while sizes and spacing are written as they stand.
 */
#include "htmltools/TableHtml.h"

#include "common/Numbers.h"
#include "htmltools/TableLayout.h"

#include <QStringList>
#include <QtGlobal>

namespace lw::tablehtml {

namespace {

const QChar kFieldSeparator(0x00a7); // "§"
const QLatin1String kCrLf("\r\n");

// A typed number as the whole number the generator writes: read as the user's locale reads it
// (so "2,0" is two where a comma is the decimal mark), else its leading number; 0 when even
// that does not fit.
int wholeNumber(const QString& text)
{
    if (const std::optional<double> strict = strictNumber(text)) {
        if (const std::optional<qint16> value = toInt16(*strict))
            return *value;
    }
    return toInt16(leadingNumber(text)).value_or(0);
}

} // namespace

CellParts splitCell(const QString& cellText)
{
    // Fields that are missing leave the defaults of CellParts, and so does an empty state.
    // "1;3§red" sets the state "1;3" and the colour "red" and leaves the attributes at their
    // default; a fourth field is dropped.
    const QStringList fields = cellText.split(kFieldSeparator);
    CellParts parts;
    if (fields.size() > 0 && !fields.at(0).isEmpty())
        parts.state = fields.at(0);
    if (fields.size() > 1)
        parts.color = fields.at(1);
    if (fields.size() > 2)
        parts.attributes = fields.at(2);
    return parts;
}

QString joinCell(const CellParts& parts)
{
    // Both separators are written even around empty parts, because splitCell tells the parts by
    // position.
    return parts.state + kFieldSeparator + parts.color + kFieldSeparator + parts.attributes;
}

int stateKind(const QString& state)
{
    if (state.isEmpty())
        return 0;
    // The minus sign of a covered cell is no digit and gives 0, the same as a plain cell, so
    // callers that must tell them apart check for covered cells first.
    const int digit = state.at(0).digitValue();
    return digit < 0 ? 0 : digit;
}

bool isCovered(const QString& state)
{
    return state.startsWith(QLatin1String("-1"));
}

int spanCount(const QString& state)
{
    // Reads the field after the first ";": "2;4" gives 4, and "3;2;5" gives 2, its column count.
    const QStringList fields = state.split(QLatin1Char(';'));
    return fields.size() > 1 ? wholeNumber(fields.at(1)) : 0;
}

QString columnLabel(int column)
{
    // 156 is 26 single letters plus five groups of 26, so the labels end at EZ. Column 28 has
    // index 27, where 27 / 26 = 1 gives "A" and 27 % 26 = 1 gives "B": "AB".
    if (column < 1 || column > 156)
        return {};
    const int index = column - 1;
    const QChar last(QLatin1Char(char('A' + index % 26)));
    if (index < 26)
        return QString(last);
    return QString(QLatin1Char(char('A' + index / 26 - 1))) + last;
}

QString cellName(int row, int column)
{
    return columnLabel(column) + QString::number(row);
}

QString horizontalKeyword(int index)
{
    static const char* const keywords[] = {"left", "center", "right"};
    return QString::fromLatin1(keywords[index >= 0 && index <= 2 ? index : 0]);
}

QString verticalKeyword(int index)
{
    static const char* const keywords[] = {"top", "center", "bottom"};
    return QString::fromLatin1(keywords[index >= 0 && index <= 2 ? index : 0]);
}

int rowCount(const TableLayout& layout)
{
    // A text without a usable number counts as 0 and a negative one is raised to 0, so the table
    // then has no rows.
    return qBound(0, wholeNumber(layout.rows), TableLayout::kMaxRows);
}

int columnCount(const TableLayout& layout)
{
    return qBound(0, wholeNumber(layout.columns), TableLayout::kMaxColumns);
}

int borderWidth(const TableLayout& layout)
{
    return wholeNumber(layout.border);
}

QString cellText(const TableLayout& layout, int row, int column)
{
    if (!TableLayout::isInGrid(row, column))
        return {};
    // Cells lie row after row with kMaxColumns slots per row, whatever the table's current column
    // count, so changing that count moves no cell. Row 2, column 3 is at kMaxColumns + 2.
    const qsizetype index = qsizetype(row - 1) * TableLayout::kMaxColumns + (column - 1);
    return index < layout.cells.size() ? layout.cells.at(index) : QString();
}

void ensureFullGrid(TableLayout& layout)
{
    // A shorter list gains empty cells at its end; entries past the grid are cut off.
    layout.cells.resize(TableLayout::kMaxRows * TableLayout::kMaxColumns);
}

void fillEmptyCells(TableLayout& layout)
{
    // The grid must be complete before cells are set. Cells outside the current rows and columns
    // are left as they are.
    ensureFullGrid(layout);
    const int rows = rowCount(layout);
    const int columns = columnCount(layout);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (layout.cell(r, c).isEmpty())
                layout.setCell(r, c, TableLayout::kPlainCell);
        }
    }
}

QString cellHtml(const TableLayout& layout, int row, int column, const QString& defaultAttributes)
{
    const CellParts cell = splitCell(cellText(layout, row, column));
    // A covered cell writes nothing, since the spanning cell takes its place; a tag here would
    // push the rest of the row to the right.
    if (isCovered(cell.state))
        return {};

    QString span;
    switch (stateKind(cell.state)) {
    case 1:
    case 2: {
        // Skips the kind digit and the ";", so "1;3" leaves "3" and gives colspan="3".
        const int count = toInt32(leadingNumber(cell.state.mid(2))).value_or(0);
        span = (stateKind(cell.state) == 1 ? QLatin1String(" colspan=\"") : QLatin1String(" rowspan=\"")) +
               QString::number(count) + QLatin1Char('"');
        break;
    }
    case 3: {
        // value() gives an empty text for a missing field, where at() would require it to exist.
        // "3;2;4" gives colspan="2" and rowspan="4".
        const QStringList fields = cell.state.split(QLatin1Char(';'));
        span = QLatin1String(" colspan=\"") + fields.value(1) + QLatin1String("\" rowspan=\"") +
               fields.value(2) + QLatin1Char('"');
        break;
    }
    default:
        break;
    }

    const QString color = cell.color == QLatin1String("0")
                              ? QString()
                              : QLatin1String(" bgcolor=\"") + cell.color + QLatin1Char('"');
    // A cell's own attributes replace the defaults as a whole, including the alignment that
    // tableHtml puts into them.
    const QString attributes = cell.attributes == QLatin1String("0") ? defaultAttributes : cell.attributes;
    return QLatin1String("<td") + span + color + QLatin1Char(' ') + attributes + QLatin1Char('>') +
           cellName(row, column) + QLatin1String("</td>") + kCrLf;
}

QString tableHtml(const TableLayout& layout)
{
    const int rows = rowCount(layout);
    const int columns = columnCount(layout);

    // The text starts with a space and each piece ends with one, so width or height can be left
    // out without attributes running together.
    QString size = QStringLiteral(" ");
    // A size whose leading number is 0 gets no attribute, which leaves it to the browser; "50"
    // gives width="50%".
    if (leadingNumber(layout.width) != 0)
        size += QLatin1String("width=\"") + layout.width + QLatin1String("%\" ");
    if (leadingNumber(layout.height) != 0)
        size += QLatin1String("height=\"") + layout.height + QLatin1String("%\" ");
    size += QLatin1String("cellspacing=\"") + layout.cellSpacing + QLatin1String("\" cellpadding=\"") +
            layout.cellPadding + QLatin1String("\" ");

    QString html = kCrLf + QLatin1String("<table") + size + QLatin1String("align=\"") +
                   horizontalKeyword(layout.tableHorizontal) + QLatin1String("\" valign=\"") +
                   verticalKeyword(layout.tableVertical) + QLatin1String("\" border=\"") +
                   QString::number(borderWidth(layout)) + QLatin1String("\" bgcolor=\"") +
                   layout.backgroundColor + QLatin1Char('"');
    if (!layout.tableAttributes.isEmpty())
        html += QLatin1Char(' ') + layout.tableAttributes;
    html += QLatin1Char('>') + kCrLf;

    QString defaultAttributes = QLatin1String(" align=\"") + horizontalKeyword(layout.textHorizontal) +
                                QLatin1String("\" valign=\"") + verticalKeyword(layout.textVertical) +
                                QLatin1Char('"');
    if (!layout.cellAttributes.isEmpty())
        defaultAttributes += QLatin1Char(' ') + layout.cellAttributes;
    const QString rowTag = layout.rowAttributes.isEmpty()
                               ? QStringLiteral("<tr>")
                               : QLatin1String("<tr ") + layout.rowAttributes + QLatin1Char('>');

    for (int r = 1; r <= rows; ++r) {
        html += kCrLf + QLatin1String("<!--Ligne ") + QString::number(r) + QLatin1String("-->") + kCrLf +
                rowTag + kCrLf;
        // The row tags are written even when all the row's cells are covered, because a rowspan
        // counts rows.
        for (int c = 1; c <= columns; ++c)
            html += cellHtml(layout, r, c, defaultAttributes);
        html += QLatin1String("</tr>") + kCrLf;
    }
    // No line end follows the closing tag; previewPage adds one after each piece.
    return html + QLatin1String("</table>");
}

QString previewPage(const QString& table, const QString& bodyColor)
{
    const QStringList pieces = {
        QStringLiteral("<html>"),
        QStringLiteral("<head>\r\n<title>Letterwind - Create Table</title>"),
        QStringLiteral("<script language=\"Javascript\">"),
        QStringLiteral("function BlockRightClick()"),
        QStringLiteral("{\r\nreturn false;\r\n}"),
        QStringLiteral("</script>\r\n</head>"),
        QLatin1String("<body bgcolor=\"") + bodyColor +
            QLatin1String("\" oncontextmenu=\"return BlockRightClick();\">\r\n"),
        table,
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    QString page;
    // The body tag's piece already ends in CR LF, so a blank line follows it.
    for (const QString& piece : pieces)
        page += piece + kCrLf;
    return page;
}

} // namespace lw::tablehtml
