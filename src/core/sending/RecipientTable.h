#pragma once

#include "recipients/SqlCondition.h"

#include <QBitArray>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <utility>

namespace lw {

class JetConnection;

// The recipients of a mass mailing as its data source holds them: the database opened for the
// run, the records its condition selects, and the status columns written for each recipient.
//
// Of a table only the row keys are taken when the run starts, each with the address its row held
// then, and each record is read again by its key when its turn comes, under the run's condition:
// a run of many recipients would otherwise hold the whole table in memory, and another program
// may change the table meanwhile. A row id names another row once a row is deleted and its id
// given to a new one, or once a VACUUM has renumbered a table without an INTEGER PRIMARY KEY: a
// row whose address is no longer the one taken is another person, never mailed nor marked under
// that key. Where several rows share an address (a family, an office), the address does not tell
// them apart: those rows are also known by a digest of all their values, and one whose values
// are no longer those taken is another person too. A status is written only to a row that still
// holds every value its message was made from. A saved query has no keys: its records are taken
// whole.
class RecipientTable
{
public:
    // The status columns of one record, in the order they are written.
    using StatusValues = QList<std::pair<QString, QVariant>>;

    // path, table, field: the document's data source; condition: the run's.
    RecipientTable(QString path, QString table, QString field, SqlCondition condition, QString conditionText);
    ~RecipientTable();
    RecipientTable(const RecipientTable&) = delete;
    RecipientTable& operator=(const RecipientTable&) = delete;

    // Opens the database for the run. False when it cannot be opened; the reason then comes
    // back from select().
    bool open(bool commitWithoutFullSync);
    bool isOpen() const { return bool(m_db); }
    JetConnection* connection() const { return m_db.get(); }
    // Lets the database go (the window's close).
    void close();

    enum class Start
    {
        Ready,
        Unreadable,        // the records cannot be read
        StatusNotRecorded, // the status columns of a table cannot be written
    };
    // Counts the addresses the condition selects and takes the records (or a table's row keys).
    // With statusColumns, the status columns TavIsSent, TavDateSent and TavSendCount are added
    // where they are missing, and a table's first record's status is written and taken back,
    // so that no message goes out whose status would be lost; all of it in one transaction, so
    // a run that cannot begin leaves the table as it was. That transaction takes the file's
    // write lock before it reads, waiting for another program's write as a status write does.
    // Anything but Ready comes with the reason for the user.
    Start start(bool statusColumns, const QDateTime& now, QString* error);
    // Forgets the records taken.
    void release();

    // The number of addresses the condition selected when the records were taken.
    qint32 total() const { return m_total; }
    qsizetype count() const;
    bool isTable() const { return m_isTable; }
    QVariantList keyAt(qsizetype index) const;
    // The value of a table row's address field when the run took its key (Null for a saved query).
    QVariant addressAt(qsizetype index) const;

    // Why recordAt() gave no record.
    enum class Missing
    {
        NotSelected,  // the same person, and the row no longer meets the run's condition
        OtherPerson,  // the key names no row, or one with another address (or, where rows share
                      // the address, other values): another program changed the table (a row
                      // deleted, its id given again, a VACUUM)
        Unreadable,   // readError() says why
    };
    // The record at index for its message. A table's row is read at its turn, and only while
    // it still meets the run's condition and is the person taken with its key; the last one
    // read is kept, so asking again costs nothing. Null otherwise, missing() saying why.
    const QSqlRecord* recordAt(qsizetype index);
    Missing missing() const { return m_missing; }
    QString readError() const { return m_readError; }
    // The same read now, for a message prepared in advance; nothing when it cannot be read, no
    // longer meets the condition or holds another address.
    std::optional<QSqlRecord> readRecord(qsizetype index);
    // The record read in advance becomes the one at index.
    void takeRecord(qsizetype index, QSqlRecord record);

    // The status columns of a record sent now that had been sent before count - 1 times.
    static StatusValues statusValues(qint16 count, const QDateTime& now);
    // Writes a record's status columns, waiting at most busyTimeoutMs for another program's
    // lock, only while the row named by key still holds every value of record (the one its
    // message was made from) but its status columns, compared exactly: a row that has taken
    // that key since, or been changed, is left as it is. False, with the reason.
    bool writeStatus(const QVariantList& key, const QSqlRecord& record, const StatusValues& values,
                     int busyTimeoutMs, QString* error);
    // Whether a column is one of the three status columns a mailing writes.
    static bool isStatusColumn(const QString& name);

private:
    void addStatusColumns();
    bool select(QString* error);
    // Why the first record's status cannot be written (empty when it can): it is written in a
    // savepoint and taken back.
    QString firstStatusRefusal(const QDateTime& now);
    // A table's row at index, under the run's condition and with the address taken: an empty
    // record, with why in *missing, when it is not that. Nothing when it cannot be read.
    std::optional<QSqlRecord> readRow(qsizetype index, Missing* missing, QString* error);
    void appendAddress(const QVariant& address);
    // Marks the rows whose address another row taken shares (addressDigests: one per row).
    void findSharedAddresses(const QList<quint64>& addressDigests);
    // Whether the row read for index is the person taken with its key.
    bool isPersonTaken(qsizetype index, const QSqlRecord& row) const;
    // The status write of writeStatus(), in the transaction it opened.
    bool writeStatusOfRow(const QVariantList& key, const QSqlRecord& record, const StatusValues& values,
                          QString* error);
    QString m_path;
    QString m_table;
    QString m_field;
    SqlCondition m_condition;
    QString m_conditionText;
    std::unique_ptr<JetConnection> m_db;
    QString m_openError;
    QString m_statusColumnsError; // why the status columns could not be added
    QString m_readError;          // why the record at m_currentIndex cannot be read

    bool m_isTable = false;
    qint32 m_total = 0;
    QList<QSqlRecord> m_records; // a saved query's records
    QVariantList m_keys; // a table's row keys, m_keyWidth values each
    qsizetype m_keyWidth = 0;
    // The address of each key's row, kept small for a run of many recipients: a text (the usual)
    // in UTF-8 in one buffer, ending at its m_addressEnds; anything else (Null, a number, bytes)
    // as it came, by its index.
    QByteArray m_addressText;
    QList<qsizetype> m_addressEnds;
    QHash<qsizetype, QVariant> m_otherAddresses;
    // Of each row, whether another row taken shares its address, and a digest of its values
    // but the status columns (kept for those rows only; 0 for the others).
    QBitArray m_sharedAddress;
    QList<quint64> m_rowDigests;
    QSqlRecord m_current; // the table's record at m_currentIndex
    bool m_currentFound = false;
    Missing m_missing = Missing::NotSelected; // why m_current was not found
    qsizetype m_currentIndex = -1;
};

} // namespace lw
