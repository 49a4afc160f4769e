#pragma once

#include "htmltools/TableLayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The stored forms of a table layout: the one-text form of its cell grid that the layout
// library keeps, and the ".zklb" library file that carries one layout from one installation
// to another.
namespace lw::tablelayoutfile {

// The cell grid as "row,column§cell" items joined by "µ", row by row, for every cell of the
// whole grid that is neither plain nor empty. A grid of plain cells gives an empty text.
QString detailsText(const TableLayout& layout);

// Resets every cell of the grid to the plain cell, then applies the items of a details text.
// Items that are not "row,column§cell" with row and column in 1..100 are skipped.
void setCellsFromDetails(TableLayout& layout, const QString& details);

// The file's record: the 17 fields joined by "|", the name without blanks around it. The
// cell-text alignments go crosswise: field 15 is the vertical one, field 16 the horizontal.
QString recordLine(const TableLayout& layout);

// The whole file: version line, kind line and record, each ended by CR LF, in Windows-1252.
QByteArray fileBytes(const TableLayout& layout, const QString& programVersion);

// Why the file cannot carry the layout as it stands, naming the field (or cell) and the
// character: the record has no escapes, so a "|" or "]" would shift or cut it, and a character
// outside Windows-1252 would come back as "?". Empty when the layout can be written.
QString unwritableReason(const TableLayout& layout);

// What a library file holds, or why it is refused.
struct ReadResult
{
    std::optional<TableLayout> layout;
    QString error; // when refused: the message to show
};

// No layout file is larger: its record holds at most the 10,000 cells of the grid, and even
// 400 characters of colour and attributes in every one of them stay below 5 MB.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// The version lines a library file may carry for this program version.
QStringList acceptedVersionLines(const QString& programVersion);

// Reads a library file's bytes: Windows-1252, or UTF-8 when the bytes are valid UTF-8 (as a
// Linux editor writes them; a byte-order mark is dropped). Lines may end with CR LF or LF
// alone. Refused with the same message whatever is wrong: a header of another version or kind,
// fewer than 17 fields, a numeric field that does not fit the table's columns, an alignment or
// position index outside 0..2. Numbers are read from the start of their field and kept as whole numbers.
ReadResult readFile(const QByteArray& bytes, const QString& programVersion);

} // namespace lw::tablelayoutfile
