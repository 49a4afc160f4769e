#pragma once

#include <QList>
#include <QString>

namespace lw {

struct TableLayout;

// The editor's commands on the cells of one row or one column. The editor lists that row's
// cells (one entry per column) or that column's cells (one entry per row); `selected[k]` says
// whether entry k + 1 is selected, so it stands for column k + 1 or row k + 1.
namespace tablecells {

enum class Line
{
    Row,    // the entries are the cells of one row
    Column, // the entries are the cells of one column
};

// Row and column of entry `entry` (from 1) of the given row or column.
int entryRow(Line line, int lineNumber, int entry);
int entryColumn(Line line, int lineNumber, int entry);

// Joins every run of consecutive selected entries into the run's first cell: it spans the run
// (keeping a span it had the other way), and the other cells of the run are covered. A
// selected entry standing alone changes nothing. Colours and attributes stay with each cell.
void mergeSelected(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected);

// Makes every selected cell a plain cell again, with its colour and attributes. Cells that a
// selected cell covered stay covered unless they are selected too.
void dissociateSelected(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected);

// Gives every selected cell this colour and these attributes; an empty text removes the cell's
// own colour or attributes.
void applyDetails(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected,
                  const QString& color, const QString& attributes);

// A colour or attributes text a cell can keep: the stored grid separates a cell's parts with
// "§" and its cells with "µ", and has no escape for either.
bool isStorableDetail(const QString& text);

// Which of the list's five state pictures a cell state shows: 0 plain, 1 spans columns,
// 2 spans rows, 3 spans both, 4 covered; other states show the plain picture.
int statePicture(const QString& state);

} // namespace tablecells
} // namespace lw
