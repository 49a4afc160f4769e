#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

namespace lw {

// A column of a table or view, with its type code (see jet::TypeCode).
struct JetField
{
    QString name;
    int type = 0;
};

// One open database file, opened for one operation and closed when the object goes. Every
// statement is written in the program's own (desktop-database) dialect and translated on its
// way in; values from users travel as bound parameters, never inside the statement text.
class JetConnection
{
public:
    ~JetConnection();
    JetConnection(const JetConnection&) = delete;
    JetConnection& operator=(const JetConnection&) = delete;

    // Opens an existing database file. Opening never creates or changes a file: a missing file
    // is not created, and an empty file or one that is not an SQLite database is refused. A
    // database that another program keeps locked is reported as in use. The error names the
    // file.
    static std::unique_ptr<JetConnection> open(const QString& path, QString* error = nullptr);
    // Creates a new, empty database file; fails when the file exists already.
    static std::unique_ptr<JetConnection> create(const QString& path, QString* error = nullptr);

    // Runs a statement that returns no rows. False with lastError() on failure.
    bool exec(const QString& jetSql, const QVariantList& params = {});
    // Runs a query; the rows are read from the returned query. Nothing on failure.
    std::optional<QSqlQuery> select(const QString& jetSql, const QVariantList& params = {});

    // Tables and views, as the schema lists them (internal tables left out).
    QStringList tables() const;
    QStringList views() const;
    bool hasTable(const QString& name) const;
    // The columns of a table, or of a view when no table has that name. Empty when neither exists.
    QList<JetField> fields(const QString& tableOrView) const;

    // Writes one column of the row with this row id. False when the names are unsafe or the
    // write fails.
    bool updateField(const QString& table, qint64 rowId, const QString& column, const QVariant& value);
    // Writes several columns of that row in one statement, so they change together or not at
    // all. False when a name is unsafe, no column is given, the write fails or changes no row.
    bool updateFields(const QString& table, qint64 rowId, const QList<std::pair<QString, QVariant>>& values);
    // Every column of the row with this row id; an empty record when there is no such row,
    // nothing when the table name is unsafe or the read fails. Made for reading many rows one
    // at a time: the statement is prepared once per table. Yes/no columns come as Bool fields
    // whatever name their declared type has (BOOLEAN, YESNO, BIT...).
    std::optional<QSqlRecord> rowById(const QString& table, qint64 rowId);

    // What finds a row of a table again: the row id, by the first of its names "rowid",
    // "_rowid_" and "oid" that no column of the table has taken; or, for a table WITHOUT ROWID
    // and one whose columns take all three names, the columns of its primary key in the key's
    // order (bracketed). Nothing, with lastError(), when the table cannot be read, a key
    // column's name cannot be used, or the table has no such key (the error names it).
    std::optional<QStringList> rowKey(const QString& table);
    // The same as rowById() and updateFields(), the row named by the values of rowKey()'s
    // columns, in that order. A write that changes no row (the row is gone, or a trigger
    // ignores the change) fails.
    std::optional<QSqlRecord> rowByKey(const QString& table, const QVariantList& key);
    bool updateFieldsByKey(const QString& table, const QVariantList& key,
                           const QList<std::pair<QString, QVariant>>& values);
    // The row named by the key, only while it meets the condition (what follows WHERE, in the
    // program's dialect, with its parameters): an empty record when it does not, or is gone.
    std::optional<QSqlRecord> rowByKey(const QString& table, const QVariantList& key,
                                       const QString& condition, const QVariantList& params);
    // Marks the fields of a record read from a table or saved query that are yes/no columns
    // there (YESNO, BIT, BOOLEAN...), so the merge prints their truth whatever number they hold.
    void markYesNoFields(const QString& tableOrView, QSqlRecord& row);

    // A transaction that holds the file's write lock from its start, waiting for another
    // program's (see setBusyTimeout()): what it reads cannot change before it writes. False, with
    // lastError(), when the lock is not had or the file cannot be written.
    bool beginWrite();
    bool commit();
    // Takes back what the transaction wrote; nothing when none is open.
    void rollback();

    // When the file keeps a write-ahead log (the user's choice, left as it is), a commit on this
    // connection returns without waiting for the disk: it survives a crash of the program (the
    // log is in the system's hands), and a crash of the machine can only lose the last commits,
    // never damage the file. In a rollback-journal mode every commit still waits for the disk,
    // which keeps that file safe. Nothing of the file itself changes.
    void commitWithoutFullSync();

    // How long a statement waits for another program's lock on the file before it fails.
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    void setBusyTimeout(int milliseconds);

    QString lastError() const { return m_lastError; }
    QString path() const { return m_path; }
    QSqlDatabase database() const;

private:
    JetConnection(QString connectionName, QString path);
    // Opens the existing file at path (an empty one too) without creating it.
    static std::unique_ptr<JetConnection> connect(const QString& path, QString* error);
    bool prepare(QSqlQuery& query, const QString& jetSql, const QVariantList& params);
    // Runs a statement of SQLite's own, not of the program's dialect.
    bool execDirect(const QString& sql);
    bool installTextRules();
    // A statement of the layer's own, prepared on its first use and kept while the file is open.
    QSqlQuery* cachedStatement(const QString& sql);
    // The row of the table where the columns hold these values (and that meets the condition,
    // when one is given).
    std::optional<QSqlRecord> readRow(const QString& table, const QStringList& columns,
                                      const QVariantList& values, const QString& condition = QString(),
                                      const QVariantList& params = {});
    bool writeRow(const QString& table, const QStringList& columns, const QVariantList& values,
                  const QList<std::pair<QString, QVariant>>& changes);

    QString m_connectionName;
    QString m_path;
    QString m_lastError;
    QHash<QString, QSqlQuery> m_statements;
    // Statements of the program's dialect translated so far, by their text.
    QHash<QString, QString> m_translated;
    // The yes/no columns of each table or saved query read so far.
    QHash<QString, QStringList> m_yesNoColumns;
    // The rowKey() of each table asked for so far.
    QHash<QString, QStringList> m_rowKeys;
};

} // namespace lw
