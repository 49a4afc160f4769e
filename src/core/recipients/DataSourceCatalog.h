#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What a recipients database offers as a data source: its tables and saved queries and their
// columns, and how a chosen source is described to the user.
namespace lw::datasource {

// File name patterns of the files offered as recipients databases: the desktop engine's own
// extensions, then SQLite's usual ones.
QStringList databaseFilePatterns();

// Whether a file name matches one of databaseFilePatterns() (letter case ignored).
bool isDatabaseFileName(const QString& fileName);

// The tables, then the views (saved queries), of a database file, in the order the database
// keeps them. The database's own tables are left out, and so is every name that begins with
// "MSys" (the desktop engine's system tables, kept by files converted from it). Nothing, with
// the error, when the file cannot be opened or its schema cannot be read.
std::optional<QStringList> recipientTables(const QString& dbPath, QString* error = nullptr);

// The column names of a table or view, in the order the database keeps them. Nothing, with the
// error, when the file cannot be opened or no table or view of that name can be read.
std::optional<QStringList> recipientFields(const QString& dbPath, const QString& table,
                                           QString* error = nullptr);

// The description of a data source: source file name (without its folder), table and e-mail
// field, one per line, each behind its label.
QString dataSourceCaption(const QString& dbPath, const QString& table, const QString& field);

} // namespace lw::datasource
