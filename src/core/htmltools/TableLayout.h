#pragma once

#include <QList>
#include <QString>

namespace lw {

// Everything the table editor designs, as its fields show it: the table settings as the user
// typed them, the four alignments and the cell grid. The HTML generator turns it into a table,
// the layout library stores it under its name.
struct TableLayout
{
    static constexpr int kMaxRows = 100;
    static constexpr int kMaxColumns = 100;
    // A cell without merge, colour or attributes of its own: state, colour and attributes
    // joined by "§".
    static inline const QString kPlainCell = QStringLiteral("0\u00a70\u00a70");

    QString name;

    // Settings fields, kept as typed (the editor checks them; the generator reads them).
    QString rows = QStringLiteral("2");
    QString columns = QStringLiteral("2");
    QString width = QStringLiteral("0");
    QString height = QStringLiteral("0");
    QString cellSpacing = QStringLiteral("0");
    QString cellPadding = QStringLiteral("0");
    QString border = QStringLiteral("1");
    QString backgroundColor = QStringLiteral("#ffffff");
    QString tableAttributes;
    QString rowAttributes;
    QString cellAttributes;

    // Alignment indexes 0..2: horizontal left/center/right, vertical top/center/bottom.
    int tableHorizontal = 0;
    int tableVertical = 0;
    int textHorizontal = 0;
    int textVertical = 0;

    // The 100 x 100 cell grid, row by row; an empty text is a cell never filled.
    QList<QString> cells = QList<QString>(kMaxRows * kMaxColumns);

    // Row and column count from 1; outside the grid a read gives an empty text and a write
    // does nothing.
    QString cell(int row, int column) const
    {
        return isInGrid(row, column) ? cells.at(index(row, column)) : QString();
    }
    void setCell(int row, int column, const QString& text)
    {
        if (isInGrid(row, column))
            cells[index(row, column)] = text;
    }

    static bool isInGrid(int row, int column)
    {
        return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
    }

private:
    static int index(int row, int column) { return (row - 1) * kMaxColumns + (column - 1); }
};

} // namespace lw
