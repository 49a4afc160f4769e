#pragma once

#include "htmltools/TableLayout.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace lw {

// The user's named table layouts, the table LibTable of Config.zk, and the ".zklb" files that
// carry one layout between installations. Names are matched without regard to case, as the
// database compares texts, and need not be unique: an import always adds a row, so the list
// may show a name twice; load, save and remove then act on every row of that name (load takes
// the first).
//
// Every operation opens the database for itself and creates the table when an older file
// lacks it. A failed operation changes nothing and leaves its reason in lastError().
class TableLayoutLibrary
{
public:
    // The longest name the table's name column holds.
    static constexpr int kMaxNameLength = 50;

    // `programVersion` goes into the files written and decides which files are accepted; an
    // empty database path stands for Config.zk in the program folder.
    explicit TableLayoutLibrary(QString programVersion, QString databasePath = QString());

    // Every stored name, sorted without regard to case; names that differ only in case keep
    // the order they were stored in. Empty when the table cannot be read.
    QStringList names();

    // The first layout stored under the name, with its cell grid rebuilt. Nothing when no row
    // has that name or the table cannot be read. An alignment or position outside 0..2 in the
    // row is read as 0.
    std::optional<TableLayout> load(const QString& name);

    // Updates every row whose name matches the layout's (the stored name keeps its letters),
    // or adds a row when none does. The numeric fields are stored as whole numbers, read as
    // the user's locale writes them or with a decimal point. An empty name does nothing.
    bool save(const TableLayout& layout);

    // Deletes every row of that name.
    bool remove(const QString& name);

    // Writes the layout as a library file, replacing any file of that path. Whether an
    // existing file may be replaced is the caller's question. A layout the file cannot carry
    // is refused and nothing is written.
    bool exportFile(const TableLayout& layout, const QString& path);

    // Adds the layout of a library file as a new row, even when its name is taken, and returns
    // the name. Nothing when the file is refused (lastError() is then the message to show) or
    // the row cannot be added.
    std::optional<QString> importFile(const QString& path);

    QString lastError() const { return m_lastError; }

private:
    QString m_programVersion;
    QString m_databasePath;
    QString m_lastError;
};

} // namespace lw
