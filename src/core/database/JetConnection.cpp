#include "database/JetConnection.h"

#include "common/SafeFile.h"
#include "database/JetSql.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

namespace lw {
namespace {

QAtomicInteger<quint64> g_connectionCounter;

QString describe(const QSqlError& e)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return text;
}

// Text comparison without regard to case, for every script (see jet::kNoCaseCollation).
int compareNoCase(void*, int lenA, const void* a, int lenB, const void* b)
{
    const QString sa = QString::fromUtf8(static_cast<const char*>(a), lenA);
    const QString sb = QString::fromUtf8(static_cast<const char*>(b), lenB);
    const int c = sa.compare(sb, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// LIKE with % and _ wildcards, folding case for every script.
bool likeMatch(const QString& pattern, qsizetype p, const QString& text, qsizetype s, QChar escape)
{
    while (p < pattern.size()) {
        QChar pc = pattern[p];
        if (!escape.isNull() && pc == escape && p + 1 < pattern.size()) {
            if (s >= text.size() || pattern[p + 1].toCaseFolded() != text[s].toCaseFolded())
                return false;
            p += 2;
            ++s;
            continue;
        }
        if (pc == '%') {
            while (p < pattern.size() && pattern[p] == '%')
                ++p;
            if (p == pattern.size())
                return true;
            for (qsizetype k = s; k <= text.size(); ++k) {
                if (likeMatch(pattern, p, text, k, escape))
                    return true;
            }
            return false;
        }
        if (s >= text.size())
            return false;
        if (pc != '_' && pc.toCaseFolded() != text[s].toCaseFolded())
            return false;
        ++p;
        ++s;
    }
    return s == text.size();
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* pat = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* txt = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!pat || !txt) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar escape;
    if (argc == 3) {
        const auto* esc = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        const QString e = esc ? QString::fromUtf8(esc) : QString();
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(QString::fromUtf8(pat), 0, QString::fromUtf8(txt), 0, escape) ? 1 : 0);
}

// YesNo(x): -1 when x is yes, 0 otherwise (Null included).
void yesNoFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QVariant value;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
        value = QVariant(qlonglong(sqlite3_value_int64(argv[0])));
        break;
    case SQLITE_FLOAT:
        value = QVariant(sqlite3_value_double(argv[0]));
        break;
    case SQLITE_TEXT:
        value = QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                           sqlite3_value_bytes(argv[0])));
        break;
    default: // Null, and bytes that are no yes/no value
        break;
    }
    sqlite3_result_int(ctx, jet::isYes(value) ? -1 : 0);
}

// The engine's primary result code of an error (its extended codes keep it in the low byte).
int primaryCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool isLockedError(const QSqlError& e)
{
    const int code = primaryCode(e);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// A database in WAL mode is read through two files beside it, "-wal" and "-shm", which the
// engine makes when they are missing, even to read: in a folder that cannot be written it
// cannot open them, and says the database is read-only or cannot be opened. The file header
// names the mode (bytes 18 and 19 are 2 in WAL mode).
bool isWalInReadOnlyFolder(const QString& path, const QSqlError& e)
{
    const int code = primaryCode(e);
    if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.at(18) == 2 && head.at(19) == 2;
}

// The name QSQLITE opens: a file: address in which the engine may read and write the file but
// never create it, whatever the path holds (spaces, "?", "#", "%", letters of any script).
QString openName(const QString& absolutePath)
{
    return QString::fromLatin1(QUrl::fromLocalFile(absolutePath).toEncoded()) + QStringLiteral("?mode=rw");
}

bool looksLikeSqlite(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The database \"%1\" cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() == 0) {
        // The engine would take it for a new database and write one into it.
        if (error)
            *error = QStringLiteral("The file \"%1\" is empty: it is not a database this program can open.")
                         .arg(path);
        return false;
    }
    const QByteArray head = f.read(16);
    if (head != QByteArray("SQLite format 3\0", 16)) {
        if (error)
            *error = QStringLiteral("The file \"%1\" is not a database this program can open "
                                    "(it is not an SQLite database).")
                         .arg(path);
        return false;
    }
    return true;
}

// A database in the program's own folder (Config.zk) is never reached through a link or taken
// from a special file: the engine would write wherever the link leads. False, with the reason,
// when the path is refused.
bool isUsablePath(const QString& path, QString* error)
{
    if (!isInProgramFolder(path))
        return true;
    const QString refusal = ownFileWriteRefusal(path);
    if (!refusal.isEmpty() && error)
        *error = refusal;
    return refusal.isEmpty();
}

} // namespace

JetConnection::JetConnection(QString connectionName, QString path)
    : m_connectionName(std::move(connectionName))
    , m_path(std::move(path))
{
}

JetConnection::~JetConnection()
{
    m_statements.clear(); // the statements go before their connection
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase JetConnection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

std::unique_ptr<JetConnection> JetConnection::open(const QString& path, QString* error)
{
    if (!isUsablePath(path, error))
        return nullptr;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        if (error)
            *error = QStringLiteral("The database \"%1\" does not exist.").arg(path);
        return nullptr;
    }
    if (!looksLikeSqlite(path, error))
        return nullptr;
    return connect(path, error);
}

std::unique_ptr<JetConnection> JetConnection::connect(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral("lw-db-%1").arg(++g_connectionCounter);
    std::unique_ptr<JetConnection> conn(new JetConnection(name, info.absoluteFilePath()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(openName(info.absoluteFilePath()));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("The database \"%1\" cannot be opened: %2")
                         .arg(path, describe(db.lastError()));
        return nullptr;
    }
    // The header check lets through files that only start like a database; make the engine
    // read the schema now so a damaged file fails here rather than at the first statement.
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            if (error) {
                if (isLockedError(probe.lastError()))
                    *error = QStringLiteral("The database \"%1\" is in use by another program, which does "
                                            "not let it be read now. Close it there, or wait until it is "
                                            "done, and try again. (%2)")
                                 .arg(path, describe(probe.lastError()));
                else if (isWalInReadOnlyFolder(path, probe.lastError()))
                    *error = QStringLiteral(
                                 "The database \"%1\" is in WAL mode and its folder \"%2\" is read-only: "
                                 "the files \"%3-wal\" and \"%3-shm\" it needs beside it cannot be "
                                 "made there. Copy the database into a folder you can write to, or make "
                                 "that folder writable, and try again. (%4)")
                                 .arg(path, QDir::toNativeSeparators(info.absolutePath()), info.fileName(),
                                      describe(probe.lastError()));
                else
                    *error = QStringLiteral("The database \"%1\" is damaged or not a database: %2")
                                 .arg(path, describe(probe.lastError()));
            }
            return nullptr;
        }
    }
    // The engine refuses to replace a collation while a statement is still open.
    if (!conn->installTextRules()) {
        if (error)
            *error = QStringLiteral("The database \"%1\" cannot be prepared for use.").arg(path);
        return nullptr;
    }
    return conn;
}

std::unique_ptr<JetConnection> JetConnection::create(const QString& path, QString* error)
{
    if (!isUsablePath(path, error))
        return nullptr;
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("The database \"%1\" exists already.").arg(path);
        return nullptr;
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (error)
                *error = QStringLiteral("The database \"%1\" cannot be created: %2").arg(path, f.errorString());
            return nullptr;
        }
    }
    auto conn = connect(path, error);
    // The engine writes nothing into a new file until something is stored; the header is
    // written now, so the file is a database even when nothing else ever is.
    if (conn && !conn->exec(QStringLiteral("PRAGMA user_version = 0"))) {
        if (error)
            *error = QStringLiteral("The database \"%1\" cannot be created: %2").arg(path, conn->lastError());
        conn.reset();
    }
    if (!conn)
        QFile::remove(path);
    return conn;
}

bool JetConnection::installTextRules()
{
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* raw = *static_cast<sqlite3* const*>(handle.data());
    if (!raw)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_collation(raw, jet::kNoCaseCollation, SQLITE_UTF8, nullptr, compareNoCase) ==
               SQLITE_OK &&
           sqlite3_create_function(raw, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(raw, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(raw, jet::kYesNoFunction, 1, flags, nullptr, yesNoFunction, nullptr,
                                   nullptr) == SQLITE_OK;
}

void JetConnection::setBusyTimeout(int milliseconds)
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3* raw = *static_cast<sqlite3* const*>(handle.data()))
        sqlite3_busy_timeout(raw, milliseconds);
}

bool JetConnection::beginWrite()
{
    return execDirect(QStringLiteral("BEGIN IMMEDIATE"));
}

bool JetConnection::commit()
{
    return execDirect(QStringLiteral("COMMIT"));
}

bool JetConnection::execDirect(const QString& sql)
{
    QSqlQuery q(database());
    if (!q.exec(sql)) {
        m_lastError = describe(q.lastError());
        return false;
    }
    return true;
}

void JetConnection::rollback()
{
    const QVariant handle = database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3* raw = *static_cast<sqlite3* const*>(handle.data()); raw && sqlite3_get_autocommit(raw))
            return;
    }
    QSqlQuery q(database());
    q.exec(QStringLiteral("ROLLBACK"));
}

bool JetConnection::prepare(QSqlQuery& query, const QString& jetSql, const QVariantList& params)
{
    const jet::Translation t = jet::translate(jetSql);
    if (!t.ok()) {
        m_lastError = t.error;
        return false;
    }
    if (!query.prepare(t.sql)) {
        m_lastError = describe(query.lastError());
        return false;
    }
    for (qsizetype i = 0; i < params.size(); ++i)
        query.bindValue(int(i), params[i]);
    return true;
}

bool JetConnection::exec(const QString& jetSql, const QVariantList& params)
{
    QSqlQuery query(database());
    if (!prepare(query, jetSql, params))
        return false;
    if (!query.exec()) {
        m_lastError = describe(query.lastError());
        return false;
    }
    m_lastError.clear();
    return true;
}

std::optional<QSqlQuery> JetConnection::select(const QString& jetSql, const QVariantList& params)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!prepare(query, jetSql, params))
        return std::nullopt;
    if (!query.exec()) {
        m_lastError = describe(query.lastError());
        return std::nullopt;
    }
    m_lastError.clear();
    return query;
}

QStringList JetConnection::tables() const
{
    QStringList names = database().tables(QSql::Tables);
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); });
    return names;
}

QStringList JetConnection::views() const
{
    return database().tables(QSql::Views);
}

bool JetConnection::hasTable(const QString& name) const
{
    const QStringList names = tables();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

QList<JetField> JetConnection::fields(const QString& tableOrView) const
{
    QList<JetField> result;
    const auto quoted = jet::bracket(tableOrView);
    if (!quoted)
        return result;
    QSqlQuery q(database());
    // table_info answers for tables and views alike, with each column's declared type.
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(*quoted)))
        return result;
    while (q.next())
        result.append({q.value(1).toString(), jet::typeCode(q.value(2).toString())});
    return result;
}

bool JetConnection::updateField(const QString& table, qint64 rowId, const QString& column, const QVariant& value)
{
    return updateFields(table, rowId, {{column, value}});
}

bool JetConnection::updateFields(const QString& table, qint64 rowId,
                                 const QList<std::pair<QString, QVariant>>& values)
{
    return writeRow(table, {QStringLiteral("rowid")}, {rowId}, values);
}

bool JetConnection::updateFieldsByKey(const QString& table, const QVariantList& key,
                                      const QList<std::pair<QString, QVariant>>& values)
{
    const auto columns = rowKey(table);
    return columns && writeRow(table, *columns, key, values);
}

bool JetConnection::writeRow(const QString& table, const QStringList& columns, const QVariantList& values,
                             const QList<std::pair<QString, QVariant>>& changes)
{
    const auto t = jet::bracket(table);
    if (!t || changes.isEmpty() || columns.isEmpty() || columns.size() != values.size()) {
        m_lastError = QStringLiteral("unsafe table name or no column");
        return false;
    }
    const QString where = columns.join(QStringLiteral(" = ? AND ")) + QStringLiteral(" = ?");
    QStringList assignments;
    for (const auto& [column, value] : changes) {
        const auto c = jet::bracket(column);
        if (!c) {
            m_lastError = QStringLiteral("unsafe column name");
            return false;
        }
        assignments << *c + QStringLiteral(" = ?");
    }
    QSqlQuery* q = cachedStatement(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(*t, assignments.join(QStringLiteral(", ")), where));
    if (!q)
        return false;
    int i = 0;
    for (const auto& entry : changes)
        q->bindValue(i++, entry.second);
    for (const QVariant& value : values)
        q->bindValue(i++, value);
    bool ok = q->exec();
    if (!ok) {
        m_lastError = describe(q->lastError());
    } else if (q->numRowsAffected() < 1) {
        // The statement ran and changed nothing: the row is gone, holds another value now, or a
        // trigger of the table ignored the change.
        m_lastError = QStringLiteral("no row of \"%1\" was changed (the row is no longer there, or a "
                                     "trigger of the table keeps it as it is)")
                          .arg(table);
        ok = false;
    }
    q->finish();
    return ok;
}

void JetConnection::markYesNoFields(const QString& tableOrView, QSqlRecord& row)
{
    auto columns = m_yesNoColumns.find(tableOrView);
    if (columns == m_yesNoColumns.end()) {
        QStringList names;
        for (const JetField& f : fields(tableOrView)) {
            if (f.type == jet::kBoolean)
                names << f.name;
        }
        columns = m_yesNoColumns.insert(tableOrView, names);
    }
    for (const QString& name : std::as_const(*columns)) {
        const int index = row.indexOf(name);
        if (index < 0)
            continue;
        QSqlField field = row.field(index);
        field.setMetaType(QMetaType(QMetaType::Bool));
        row.replace(index, field);
    }
}

std::optional<QSqlRecord> JetConnection::rowById(const QString& table, qint64 rowId)
{
    return readRow(table, {QStringLiteral("rowid")}, {rowId});
}

std::optional<QSqlRecord> JetConnection::rowByKey(const QString& table, const QVariantList& key)
{
    const auto columns = rowKey(table);
    if (!columns)
        return std::nullopt;
    return readRow(table, *columns, key);
}

std::optional<QSqlRecord> JetConnection::rowByKey(const QString& table, const QVariantList& key,
                                                  const QString& condition, const QVariantList& params)
{
    const auto columns = rowKey(table);
    if (!columns)
        return std::nullopt;
    return readRow(table, *columns, key, condition, params);
}

std::optional<QSqlRecord> JetConnection::readRow(const QString& table, const QStringList& columns,
                                                 const QVariantList& values, const QString& condition,
                                                 const QVariantList& params)
{
    const auto t = jet::bracket(table);
    if (!t || columns.isEmpty() || columns.size() != values.size()) {
        m_lastError = QStringLiteral("unsafe table name");
        return std::nullopt;
    }
    QString select = QStringLiteral("SELECT * FROM %1 WHERE ").arg(*t);
    if (!condition.isEmpty()) {
        // The condition is in the program's dialect; the key is not, so that a text key is
        // compared exactly, never without regard to case as the dialect compares texts.
        const QString jetSql = select + QLatin1Char('(') + condition + QLatin1Char(')');
        auto known = m_translated.constFind(jetSql);
        if (known == m_translated.cend()) {
            const jet::Translation translation = jet::translate(jetSql);
            if (!translation.ok()) {
                m_lastError = translation.error;
                return std::nullopt;
            }
            known = m_translated.insert(jetSql, translation.sql);
        }
        select = *known + QStringLiteral(" AND ");
    }
    QSqlQuery* q =
        cachedStatement(select + columns.join(QStringLiteral(" = ? AND ")) + QStringLiteral(" = ?"));
    if (!q)
        return std::nullopt;
    int bound = 0;
    for (const QVariant& param : params)
        q->bindValue(bound++, param);
    for (const QVariant& value : values)
        q->bindValue(bound++, value);
    if (!q->exec()) {
        m_lastError = describe(q->lastError());
        return std::nullopt;
    }
    QSqlRecord row;
    if (q->next()) {
        row = q->record();
        markYesNoFields(table, row);
    } else if (q->lastError().isValid()) {
        m_lastError = describe(q->lastError());
        return std::nullopt;
    }
    // Ends the read, so the statement holds no lock on the file between two rows.
    q->finish();
    return row;
}

std::optional<QStringList> JetConnection::rowKey(const QString& table)
{
    if (const auto known = m_rowKeys.constFind(table); known != m_rowKeys.cend())
        return *known;
    const auto t = jet::bracket(table);
    if (!t) {
        m_lastError = QStringLiteral("unsafe table name");
        return std::nullopt;
    }
    QSqlQuery q(database());
    // table_list tells a table WITHOUT ROWID by its "wr" column.
    if (!q.exec(QStringLiteral("PRAGMA table_list(%1)").arg(*t)) || !q.next()) {
        m_lastError = q.lastError().isValid() ? describe(q.lastError()) : QStringLiteral("no such table: ") + table;
        return std::nullopt;
    }
    const bool withoutRowId = q.value(q.record().indexOf(QStringLiteral("wr"))).toInt() != 0;
    q.finish();
    // table_info's "pk" is a column's place in the primary key, from 1; 0 outside it.
    QStringList names;
    QMap<int, QString> places;
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(*t))) {
        m_lastError = describe(q.lastError());
        return std::nullopt;
    }
    while (q.next()) {
        names << q.value(1).toString();
        if (const int place = q.value(5).toInt(); place > 0)
            places.insert(place, q.value(1).toString());
    }
    QStringList key;
    if (!withoutRowId) {
        // The row id answers to three names, unless a column of the table has taken one: the
        // name then means that column, whose values need not tell the rows apart.
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            if (!names.contains(QLatin1String(alias), Qt::CaseInsensitive)) {
                key << QLatin1String(alias);
                break;
            }
        }
    }
    if (key.isEmpty()) {
        // A table WITHOUT ROWID, or one whose columns take every name of its row id: its
        // primary key (an INTEGER PRIMARY KEY is the row id itself).
        for (const QString& column : std::as_const(places)) {
            const auto c = jet::bracket(column);
            if (!c) {
                m_lastError = QStringLiteral("unsafe column name");
                return std::nullopt;
            }
            key << *c;
        }
    }
    if (key.isEmpty()) {
        m_lastError =
            QStringLiteral("The rows of the table \"%1\" cannot be told apart: its columns rowid, _rowid_ "
                           "and oid take every name of its row id, and it has no primary key. Rename "
                           "one of these columns, or give the table a primary key.")
                .arg(table);
        return std::nullopt;
    }
    m_rowKeys.insert(table, key);
    return key;
}

QSqlQuery* JetConnection::cachedStatement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            m_lastError = describe(q.lastError());
            return nullptr;
        }
        it = m_statements.insert(sql, q);
    }
    return &it.value();
}

void JetConnection::commitWithoutFullSync()
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return;
    q.finish();
    // Of this connection only; NORMAL waits on the disk when the log is copied back.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

} // namespace lw
