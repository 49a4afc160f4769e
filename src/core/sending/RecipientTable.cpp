#include "sending/RecipientTable.h"

#include "common/Numbers.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "text/TextTable.h"

#include <QSqlError>
#include <algorithm>

namespace lw {
namespace {

const QString kStatusColumns[] = {
    QStringLiteral("TavIsSent YESNO"),
    QStringLiteral("TavDateSent DATE"),
    QStringLiteral("TavSendCount INTEGER DEFAULT 0"),
};

QString unusableName(const QString& name)
{
    return QStringLiteral("The name \"%1\" cannot be used in a statement.").arg(name);
}

// What follows WHERE in a condition's SQL form (" WHERE ..."); empty for no condition.
QString conditionBody(const QString& boundSql)
{
    const QString where = QStringLiteral(" WHERE");
    return boundSql.startsWith(where, Qt::CaseInsensitive) ? boundSql.mid(where.size()).trimmed()
                                                           : boundSql.trimmed();
}

// Whether two values of a field are the same as stored: of one type, letter for letter.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

RecipientTable::RecipientTable(QString path, QString table, QString field, SqlCondition condition,
                               QString conditionText)
    : m_path(std::move(path)), m_table(std::move(table)), m_field(std::move(field)),
      m_condition(std::move(condition)), m_conditionText(std::move(conditionText))
{
}

RecipientTable::~RecipientTable() = default;

bool RecipientTable::open(bool commitWithoutFullSync)
{
    m_db = JetConnection::open(m_path, &m_openError);
    // Each record's status columns are committed before its next message: where the user's
    // file allows it, without waiting on the disk each time.
    if (m_db && commitWithoutFullSync)
        m_db->commitWithoutFullSync();
    return bool(m_db);
}

void RecipientTable::close()
{
    release();
    m_db.reset();
}

void RecipientTable::addStatusColumns()
{
    const auto table = jet::bracket(m_table);
    if (!m_db || !table)
        return;
    // A column that exists already, a saved query or a read-only file refuses the change; a
    // table whose columns are missing then is said before its first message.
    for (const QString& column : kStatusColumns) {
        if (m_db->exec(QStringLiteral("Alter table ") + *table + QStringLiteral(" ADD COLUMN ") + column))
            continue;
        const QString name = column.section(QLatin1Char(' '), 0, 0);
        const QList<JetField> fields = m_db->fields(m_table);
        if (m_statusColumnsError.isEmpty() &&
            std::none_of(fields.cbegin(), fields.cend(), [&name](const JetField& f) {
                return f.name.compare(name, Qt::CaseInsensitive) == 0;
            }))
            m_statusColumnsError =
                QStringLiteral("The status columns TavIsSent, TavDateSent and TavSendCount "
                               "cannot be added to it : ") +
                m_db->lastError();
    }
    m_db->exec(QStringLiteral("UPDATE ") + *table +
               QStringLiteral(" SET [TavSendCount]=0 WHERE TavSendCount IS NULL"));
}

RecipientTable::Start RecipientTable::start(bool statusColumns, const QDateTime& now, QString* error)
{
    if (!m_db) {
        *error = m_openError;
        return Start::Unreadable;
    }
    QSqlDatabase db = m_db->database();
    const bool inTransaction = statusColumns && db.transaction();
    if (statusColumns)
        addStatusColumns();
    if (!select(error)) {
        if (inTransaction)
            db.rollback();
        return Start::Unreadable;
    }
    if (!statusColumns)
        return Start::Ready;
    // A saved query has no status to write, and an empty table none to try.
    QString reason;
    if (m_isTable && count() > 0) {
        reason = m_statusColumnsError;
        if (reason.isEmpty())
            reason = firstStatusRefusal(now);
    }
    if (reason.isEmpty() && (!inTransaction || db.commit()))
        return Start::Ready;
    if (reason.isEmpty())
        reason = db.lastError().databaseText();
    if (inTransaction)
        db.rollback();
    release();
    *error =
        QStringLiteral("The status of the recipients cannot be recorded in the table \"%1\" of \"%2\" : %3")
            .arg(m_table, m_db->path(), reason) +
        QStringLiteral("\r\nNothing has been sent. Make sure the database can be written (not read-only, "
                       "nor kept by another program), or untick \"%1\" in the options, and send again.")
            .arg(text::loadText(451));
    return Start::StatusNotRecorded;
}

bool RecipientTable::select(QString* error)
{
    if (!m_db) {
        *error = m_openError;
        return false;
    }
    const auto table = jet::bracket(m_table);
    if (!table) {
        *error = unusableName(m_table);
        return false;
    }
    const auto field = jet::bracket(m_field);
    if (!field) {
        *error = unusableName(m_field);
        return false;
    }
    if (!m_condition.canRun()) {
        *error = m_condition.error;
        return false;
    }
    // A condition shown to the user that has no form to run would widen the mailing to the
    // whole table.
    if (!m_conditionText.isEmpty() && m_condition.boundSql.isEmpty()) {
        *error = QStringLiteral("The condition of the mailing cannot be run :") + m_conditionText;
        return false;
    }

    QString query = QStringLiteral("SELECT Count(") + *table + '.' + *field +
                    QStringLiteral(") as MailCount FROM ") + *table + m_condition.boundSql;
    {
        auto count = m_db->select(query, m_condition.params);
        if (!count || !count->next()) {
            *error = m_db->lastError() + QStringLiteral("\r\n") + query;
            return false;
        }
        m_total = toInt32(count->value(0).toDouble()).value_or(0);
    }

    // A table gives each row's key (its row id, or its primary key in a table without row
    // ids), so each record's status columns can be written, and its address, which tells
    // whether the key still names the same person; a saved query has none.
    const bool isTable = m_db->hasTable(m_table);
    std::optional<QStringList> key;
    if (isTable) {
        key = m_db->rowKey(m_table);
        if (!key) {
            *error = m_db->lastError();
            return false;
        }
    }
    query = (isTable ? QStringLiteral("Select ") + key->join(QStringLiteral(", ")) + QStringLiteral(", ") +
                           *field + QStringLiteral(" from ")
                     : QStringLiteral("Select * from ")) +
            *table + m_condition.boundSql;
    auto records = m_db->select(query, m_condition.params);
    if (!records) {
        *error = m_db->lastError() + QStringLiteral("\r\n") + query;
        return false;
    }
    release();
    m_keyWidth = isTable ? key->size() : 0;
    while (records->next()) {
        if (isTable) {
            for (int i = 0; i < m_keyWidth; ++i) {
                // A primary key of a table with row ids may hold Null: that row cannot be found
                // again.
                if (records->value(i).isNull()) {
                    release();
                    *error = QStringLiteral("A row of the table \"%1\" has no value in its key (%2): its "
                                            "status could not be recorded.")
                                 .arg(m_table, key->join(QStringLiteral(", ")));
                    return false;
                }
                m_keys.append(records->value(i));
            }
            appendAddress(records->value(m_keyWidth));
        } else {
            QSqlRecord record = records->record();
            m_db->markYesNoFields(m_table, record);
            m_records.append(record);
        }
    }
    if (records->lastError().isValid()) {
        *error = records->lastError().text() + QStringLiteral("\r\n") + query;
        return false;
    }
    m_isTable = isTable;
    return true;
}

void RecipientTable::release()
{
    m_records.clear();
    m_keys.clear();
    m_addressText.clear();
    m_addressEnds.clear();
    m_otherAddresses.clear();
    m_current = QSqlRecord();
    m_currentIndex = -1;
}

qsizetype RecipientTable::count() const
{
    return m_isTable ? m_keys.size() / qMax<qsizetype>(m_keyWidth, 1) : m_records.size();
}

QVariantList RecipientTable::keyAt(qsizetype index) const
{
    return m_keys.mid(index * m_keyWidth, m_keyWidth);
}

void RecipientTable::appendAddress(const QVariant& address)
{
    // A text goes to UTF-8 and back unchanged, unless it holds a lone surrogate.
    if (address.metaType().id() == QMetaType::QString && !address.isNull() &&
        address.toString().isValidUtf16())
        m_addressText += address.toString().toUtf8();
    else
        m_otherAddresses.insert(m_addressEnds.size(), address);
    m_addressEnds.append(m_addressText.size());
}

QVariant RecipientTable::addressAt(qsizetype index) const
{
    if (!m_isTable || index < 0 || index >= m_addressEnds.size())
        return QVariant();
    if (const auto other = m_otherAddresses.constFind(index); other != m_otherAddresses.cend())
        return *other;
    const qsizetype begin = index == 0 ? 0 : m_addressEnds.at(index - 1);
    return QString::fromUtf8(m_addressText.constData() + begin, m_addressEnds.at(index) - begin);
}

const QSqlRecord* RecipientTable::recordAt(qsizetype index)
{
    if (!m_isTable)
        return &m_records.at(index);
    if (index != m_currentIndex) {
        m_currentIndex = index;
        m_readError.clear();
        m_missing = Missing::NotSelected;
        auto row = readRow(index, &m_missing, &m_readError);
        if (!row)
            m_missing = Missing::Unreadable;
        m_current = row ? std::move(*row) : QSqlRecord();
        m_currentFound = !m_current.isEmpty();
    }
    return m_currentFound ? &m_current : nullptr;
}

std::optional<QSqlRecord> RecipientTable::readRecord(qsizetype index)
{
    if (!m_isTable)
        return m_records.at(index);
    Missing missing = Missing::NotSelected;
    auto row = readRow(index, &missing, nullptr);
    if (!row || row->isEmpty())
        return std::nullopt;
    return row;
}

std::optional<QSqlRecord> RecipientTable::readRow(qsizetype index, Missing* missing, QString* error)
{
    if (!m_db) {
        if (error)
            *error = m_openError;
        return std::nullopt;
    }
    // The row ids were taken when the run began; another program may have deleted a row since
    // and added one that took its id, renumbered the rows, or changed one: the condition
    // decides again, and the address tells whether the key still names the same person.
    const QString condition = conditionBody(m_condition.boundSql);
    auto row = m_db->rowByKey(m_table, keyAt(index), condition, m_condition.params);
    if (!row) {
        if (error)
            *error = m_db->lastError();
        return std::nullopt;
    }
    if (!row->isEmpty()) {
        if (sameStoredValue(row->value(m_field), addressAt(index)))
            return row;
        *missing = Missing::OtherPerson;
        return QSqlRecord();
    }
    *missing = Missing::OtherPerson;
    if (condition.isEmpty())
        return row;
    // Left out either way; the user is told which. Only such rows are read a second time.
    const auto same = m_db->rowByKey(m_table, keyAt(index));
    if (!same) {
        if (error)
            *error = m_db->lastError();
        return std::nullopt;
    }
    if (!same->isEmpty() && sameStoredValue(same->value(m_field), addressAt(index)))
        *missing = Missing::NotSelected;
    return row;
}

void RecipientTable::takeRecord(qsizetype index, QSqlRecord record)
{
    if (!m_isTable)
        return;
    m_current = std::move(record);
    m_currentFound = true;
    m_currentIndex = index;
    m_readError.clear();
}

QString RecipientTable::firstStatusRefusal(const QDateTime& now)
{
    // The first record's mark, written and taken back: a file that cannot be written
    // (read-only or immutable, a folder where its journal cannot be made, a full disk) refuses
    // it as it would refuse every mark, and a trigger that ignores the change leaves it unmade.
    const QString savepoint = QStringLiteral("letterwind_first_status");
    if (!m_db->exec(QStringLiteral("SAVEPOINT ") + savepoint))
        return m_db->lastError();
    QString reason;
    if (!m_db->updateFieldsByKey(m_table, keyAt(0), {m_field, addressAt(0)}, statusValues(1, now)))
        reason = m_db->lastError();
    m_db->exec(QStringLiteral("ROLLBACK TO ") + savepoint);
    m_db->exec(QStringLiteral("RELEASE ") + savepoint);
    return reason;
}

RecipientTable::StatusValues RecipientTable::statusValues(qint16 count, const QDateTime& now)
{
    // 1 is the true of SQLite and of other tools' yes/no readers.
    return {{QStringLiteral("TavIsSent"), 1},
            {QStringLiteral("TavDateSent"), jet::dateText(now)},
            {QStringLiteral("TavSendCount"), count}};
}

bool RecipientTable::writeStatus(const QVariantList& key, const QVariant& address, const StatusValues& values,
                                 int busyTimeoutMs, QString* error)
{
    if (!m_db)
        return false;
    m_db->setBusyTimeout(busyTimeoutMs);
    const bool written = m_db->updateFieldsByKey(m_table, key, {m_field, address}, values);
    m_db->setBusyTimeout(JetConnection::kDefaultBusyTimeoutMs);
    if (!written && error)
        *error = m_db->lastError();
    return written;
}

} // namespace lw
