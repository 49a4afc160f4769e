#pragma once

#include <QString>

namespace lw {

struct TableLayout;

// The HTML that the table editor inserts, copies and previews, written from a TableLayout.
namespace tablehtml {

// The three fields of a cell text ("state§colour§attributes"). "0" in a field means: plain cell,
// no colour, no attributes of its own.
struct CellParts
{
    QString state = QStringLiteral("0");
    QString color = QStringLiteral("0");
    QString attributes = QStringLiteral("0");
};

// Splits a cell text at "§". A damaged text (fewer than three fields) has "0" for each
// missing field, so it reads as a plain part instead of stopping anything.
CellParts splitCell(const QString& cellText);
QString joinCell(const CellParts& parts);

// The merge kind of a state: its first character as a digit (0 plain, 1 spans columns, 2 spans
// rows, 3 both); any other first character gives 0.
int stateKind(const QString& state);
// A state beginning with "-1": the cell is covered by a spanning neighbour and writes nothing.
bool isCovered(const QString& state);
// The span count of a "1;n" or "2;n" state (its second ";" field as a whole number); 0 when
// there is none.
int spanCount(const QString& state);

// Spreadsheet column names: 1 "A" .. 26 "Z", 27 "AA" .. 156 "EZ"; empty outside 1..156.
QString columnLabel(int column);
// A cell's name: its column label followed by its row ("B3").
QString cellName(int row, int column);

// Alignment keywords by index 0..2; an index outside that range counts as 0.
QString horizontalKeyword(int index);
QString verticalKeyword(int index);

// The row count, column count and border as the generator uses them: the typed text as a
// whole 16-bit number. The counts are held within the grid (1..100).
int rowCount(const TableLayout& layout);
int columnCount(const TableLayout& layout);
int borderWidth(const TableLayout& layout);

// The text of a cell; an empty text outside the grid, or where a damaged layout's grid is
// shorter than it should be.
QString cellText(const TableLayout& layout, int row, int column);
// Brings a damaged layout's grid back to the full 100 x 100 cells (missing cells are empty).
void ensureFullGrid(TableLayout& layout);

// Gives every never-filled cell inside the current counts the plain text "0§0§0".
void fillEmptyCells(TableLayout& layout);

// One cell as "<td ...>NAME</td>" CR LF, or an empty text for a covered cell. A cell with
// attributes of its own uses them instead of `defaultAttributes`.
QString cellHtml(const TableLayout& layout, int row, int column, const QString& defaultAttributes);

// The whole table: it starts with CR LF and ends with "</table>".
QString tableHtml(const TableLayout& layout);

// The page the editor previews: the table on the document's background colour, with the
// view's context menu blocked.
QString previewPage(const QString& table, const QString& bodyColor);

} // namespace tablehtml
} // namespace lw
