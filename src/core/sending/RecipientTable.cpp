#include "sending/RecipientTable.h"

#include "common/Numbers.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "text/TextTable.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlField>
#include <algorithm>
#include <cstring>
#include <vector>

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

// Adds a value as stored to a digest: its type and its exact bytes, so that values sameStoredValue()
// tells apart give other digests (but for a chance of one in 2^64).
void addToDigest(QCryptographicHash& hash, const QVariant& value)
{
    if (value.isNull()) {
        hash.addData(QByteArrayView("N", 1));
        return;
    }
    const int type = value.metaType().id();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&type), sizeof type));
    QByteArray bytes;
    switch (type) {
    case QMetaType::QString: {
        const QString text = value.toString();
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        break;
    }
    case QMetaType::QByteArray:
        bytes = value.toByteArray();
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        bytes = QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
        break;
    }
    default: {
        const qlonglong n = value.toLongLong();
        bytes = QByteArray(reinterpret_cast<const char*>(&n), sizeof n) + value.toString().toUtf8();
        break;
    }
    }
    const qsizetype size = bytes.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(bytes);
}

quint64 digestValue(QCryptographicHash& hash)
{
    const QByteArray result = hash.result();
    quint64 digest = 0;
    std::memcpy(&digest, result.constData(), sizeof digest);
    hash.reset();
    // 0 stands for a row kept without a digest.
    return digest == 0 ? 1 : digest;
}

// A digest of a row's values from its field from on, the status columns left out (a mailing
// writes them; another program may too).
quint64 rowDigest(QCryptographicHash& hash, const QSqlRecord& row, int from = 0)
{
    for (int i = from; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        if (RecipientTable::isStatusColumn(name))
            continue;
        hash.addData(name.toUtf8());
        addToDigest(hash, row.value(i));
    }
    return digestValue(hash);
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
    if (!statusColumns)
        return select(error) ? Start::Ready : Start::Unreadable;
    // The write lock is taken first, waiting for another program's write: a transaction that
    // read first could no longer write once that program committed (its snapshot would be
    // older than the file), nor wait for it.
    QString reason;
    if (!m_db->beginWrite()) {
        // Still locked after the wait, or a file that cannot be written: said as such, unless
        // the recipients cannot even be read.
        reason = m_db->lastError();
        if (!select(error))
            return Start::Unreadable;
        // A saved query has no status to write, and an empty table none to try.
        if (!m_isTable || count() == 0)
            return Start::Ready;
    } else {
        addStatusColumns();
        if (!select(error)) {
            m_db->rollback();
            return Start::Unreadable;
        }
        // A saved query has no status to write, and an empty table none to try.
        if (m_isTable && count() > 0) {
            reason = m_statusColumnsError;
            if (reason.isEmpty())
                reason = firstStatusRefusal(now);
        }
        if (reason.isEmpty() && m_db->commit())
            return Start::Ready;
        if (reason.isEmpty())
            reason = m_db->lastError();
        m_db->rollback();
    }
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
    // Of a table, every value of each row as well: rows that share an address are told apart by
    // them.
    query = (isTable ? QStringLiteral("Select ") + key->join(QStringLiteral(", ")) + QStringLiteral(", ") +
                           *field + QStringLiteral(", * from ")
                     : QStringLiteral("Select * from ")) +
            *table + m_condition.boundSql;
    auto records = m_db->select(query, m_condition.params);
    if (!records) {
        *error = m_db->lastError() + QStringLiteral("\r\n") + query;
        return false;
    }
    release();
    m_keyWidth = isTable ? key->size() : 0;
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    // Of each row, a digest of its address and one of all its values, until the rows that share
    // an address are known; only theirs are kept.
    QList<quint64> addressDigests;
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
            const QVariant address = records->value(m_keyWidth);
            appendAddress(address);
            addToDigest(hash, address);
            addressDigests.append(digestValue(hash));
            m_rowDigests.append(rowDigest(hash, records->record(), int(m_keyWidth) + 1));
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
    if (isTable)
        findSharedAddresses(addressDigests);
    return true;
}

void RecipientTable::findSharedAddresses(const QList<quint64>& addressDigests)
{
    // Sorted by digest, rows that share an address stand side by side (two addresses that share
    // a digest only make their rows compared more closely).
    std::vector<std::pair<quint64, quint32>> order;
    order.reserve(std::size_t(addressDigests.size()));
    for (qsizetype i = 0; i < addressDigests.size(); ++i)
        order.emplace_back(addressDigests.at(i), quint32(i));
    std::sort(order.begin(), order.end());
    m_sharedAddress = QBitArray(addressDigests.size());
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (order[i].first == order[i - 1].first) {
            m_sharedAddress.setBit(order[i].second);
            m_sharedAddress.setBit(order[i - 1].second);
        }
    }
    for (qsizetype i = 0; i < m_rowDigests.size(); ++i) {
        if (!m_sharedAddress.testBit(i))
            m_rowDigests[i] = 0;
    }
}

bool RecipientTable::isPersonTaken(qsizetype index, const QSqlRecord& row) const
{
    if (!sameStoredValue(row.value(m_field), addressAt(index)))
        return false;
    if (index >= m_sharedAddress.size() || !m_sharedAddress.testBit(index))
        return true;
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    return rowDigest(hash, row) == m_rowDigests.at(index);
}

bool RecipientTable::isStatusColumn(const QString& name)
{
    for (const QString& column : kStatusColumns) {
        if (name.compare(QStringView(column).left(column.indexOf(QLatin1Char(' '))), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void RecipientTable::release()
{
    m_records.clear();
    m_keys.clear();
    m_addressText.clear();
    m_addressEnds.clear();
    m_otherAddresses.clear();
    m_sharedAddress.clear();
    m_rowDigests.clear();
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
    // decides again, and the address (with the other values, where rows share it) tells
    // whether the key still names the same person.
    const QString condition = conditionBody(m_condition.boundSql);
    auto row = m_db->rowByKey(m_table, keyAt(index), condition, m_condition.params);
    if (!row) {
        if (error)
            *error = m_db->lastError();
        return std::nullopt;
    }
    if (!row->isEmpty()) {
        if (isPersonTaken(index, *row))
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
    if (!same->isEmpty() && isPersonTaken(index, *same))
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
    // The run holds the write lock since it took the keys: the row is the one taken.
    if (!m_db->updateFieldsByKey(m_table, keyAt(0), statusValues(1, now)))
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

bool RecipientTable::writeStatus(const QVariantList& key, const QSqlRecord& record, const StatusValues& values,
                                 int busyTimeoutMs, QString* error)
{
    if (!m_db)
        return false;
    m_db->setBusyTimeout(busyTimeoutMs);
    // The row is read and written under one write lock: nothing can change it in between.
    QString reason;
    bool written = m_db->beginWrite();
    if (!written)
        reason = m_db->lastError();
    else if (!(written = writeStatusOfRow(key, record, values, &reason) && m_db->commit()) && reason.isEmpty())
        reason = m_db->lastError();
    if (!written)
        m_db->rollback();
    m_db->setBusyTimeout(JetConnection::kDefaultBusyTimeoutMs);
    if (!written && error)
        *error = reason;
    return written;
}

bool RecipientTable::writeStatusOfRow(const QVariantList& key, const QSqlRecord& record,
                                      const StatusValues& values, QString* error)
{
    if (record.isEmpty()) {
        *error = QStringLiteral("the values its message was made from are not known");
        return false;
    }
    const auto row = m_db->rowByKey(m_table, key);
    if (!row) {
        *error = m_db->lastError();
        return false;
    }
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (isStatusColumn(name))
            continue;
        const int at = row->indexOf(name);
        if (at < 0 || !sameStoredValue(row->value(at), record.value(i))) {
            *error = row->isEmpty()
                         ? QStringLiteral("no row of \"%1\" was changed: the row is no longer there").arg(m_table)
                         : QStringLiteral("no row of \"%1\" was changed: another program has changed or "
                                          "replaced the row (its field %2 no longer holds what the message "
                                          "was made from)")
                               .arg(m_table, name);
            return false;
        }
    }
    if (!m_db->updateFieldsByKey(m_table, key, values)) {
        *error = m_db->lastError();
        return false;
    }
    return true;
}

} // namespace lw
