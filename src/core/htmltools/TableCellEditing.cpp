/*
 * Changes the stored cells along one row or one column of a table layout. Each command walks the
 * selection, reads a cell as its parts through entryCell, alters some of them and writes the cell
 * back through setEntryCell, so the parts it leaves alone survive. A state is "0" for a plain
 * cell, "1;n" for n columns, "2;n" for n rows, "3;columns;rows" for both and "-1" for a covered
 * cell.
 */
#include "htmltools/TableCellEditing.h"

#include "htmltools/TableHtml.h"
#include "htmltools/TableLayout.h"

namespace lw::tablecells {

int entryRow(Line line, int lineNumber, int entry)
{
    return line == Line::Row ? lineNumber : entry;
}

int entryColumn(Line line, int lineNumber, int entry)
{
    return line == Line::Row ? entry : lineNumber;
}

namespace {

tablehtml::CellParts entryCell(const TableLayout& layout, Line line, int lineNumber, int entry)
{
    return tablehtml::splitCell(
        tablehtml::cellText(layout, entryRow(line, lineNumber, entry), entryColumn(line, lineNumber, entry)));
}

void setEntryCell(TableLayout& layout, Line line, int lineNumber, int entry,
                  const tablehtml::CellParts& parts)
{
    // The list may be shorter than the grid, so it is brought to full size before the write and
    // the cell has its slot.
    tablehtml::ensureFullGrid(layout);
    layout.setCell(entryRow(line, lineNumber, entry), entryColumn(line, lineNumber, entry),
                   tablehtml::joinCell(parts));
}

// The state of a run's first cell once it also spans `count` cells along the line.
QString mergedState(Line line, const QString& state, int count)
{
    // Columns come before rows in a double span. A "2;4" cell merged over 3 columns becomes
    // "3;3;4", and a "1;3" cell merged over 2 rows becomes "3;3;2".
    const QString n = QString::number(count);
    if (line == Line::Row) {
        if (tablehtml::stateKind(state) == 2)
            return QLatin1String("3;") + n + QLatin1Char(';') + QString::number(tablehtml::spanCount(state));
        return QLatin1String("1;") + n;
    }
    if (tablehtml::stateKind(state) == 1)
        return QLatin1String("3;") + QString::number(tablehtml::spanCount(state)) + QLatin1Char(';') + n;
    return QLatin1String("2;") + n;
}

} // namespace

void mergeSelected(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected)
{
    const int entries = int(selected.size());
    int entry = 1;
    while (entry <= entries) {
        if (!selected.at(entry - 1)) {
            ++entry;
            continue;
        }
        // Entries count from 1 but the list from 0, so selected.at(last) is the entry after last.
        // With entries 2 to 4 of 4 selected, last goes from 2 to 4 and the count is 3.
        int last = entry;
        while (last < entries && selected.at(last))
            ++last;
        const int count = last - entry + 1;
        if (count >= 2) {
            for (int covered = entry + 1; covered <= last; ++covered) {
                tablehtml::CellParts parts = entryCell(layout, line, lineNumber, covered);
                parts.state = QStringLiteral("-1");
                setEntryCell(layout, line, lineNumber, covered, parts);
            }
            // The first cell's old state is read before it is replaced, as mergedState needs it to
            // keep a span in the other direction.
            tablehtml::CellParts first = entryCell(layout, line, lineNumber, entry);
            first.state = mergedState(line, first.state, count);
            setEntryCell(layout, line, lineNumber, entry, first);
        }
        entry = last + 1;
    }
}

void dissociateSelected(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected)
{
    for (int entry = 1; entry <= int(selected.size()); ++entry) {
        if (!selected.at(entry - 1))
            continue;
        tablehtml::CellParts parts = entryCell(layout, line, lineNumber, entry);
        parts.state = QStringLiteral("0");
        setEntryCell(layout, line, lineNumber, entry, parts);
    }
}

void applyDetails(TableLayout& layout, Line line, int lineNumber, const QList<bool>& selected,
                  const QString& color, const QString& attributes)
{
    // "§" separates a cell's fields, so it cannot be part of one.
    const QChar separator(0x00a7);
    // "0" marks a cell without its own colour or attributes; cellHtml tests for exactly this text.
    // The emptiness checks below look at the text after the separators are removed, so a lone "§"
    // also becomes "0".
    const QString zero = QStringLiteral("0");
    const QString newColor = QString(color).remove(separator);
    const QString newAttributes = QString(attributes).remove(separator);
    for (int entry = 1; entry <= int(selected.size()); ++entry) {
        if (!selected.at(entry - 1))
            continue;
        tablehtml::CellParts parts = entryCell(layout, line, lineNumber, entry);
        parts.color = newColor.isEmpty() ? zero : newColor;
        parts.attributes = newAttributes.isEmpty() ? zero : newAttributes;
        setEntryCell(layout, line, lineNumber, entry, parts);
    }
}

bool isStorableDetail(const QString& text)
{
    return !text.contains(QChar(0x00a7)) && !text.contains(QChar(0x00b5));
}

int statePicture(const QString& state)
{
    // The minus sign must be tested first, because stateKind gives 0 for it and the cell would
    // show as plain.
    if (state.startsWith(QLatin1Char('-')))
        return 4;
    const int kind = tablehtml::stateKind(state);
    return kind >= 1 && kind <= 3 ? kind : 0;
}

} // namespace lw::tablecells
