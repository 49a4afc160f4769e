#pragma once

#include <QDate>
#include <QFile>
#include <QString>

// The position file of a run: how many recipient records the run has taken, so that a run cut
// short can be followed up by hand.
namespace lw {

// The program folder's "CurrentPos_" + the day as ddMM + ".log".
QString positionFilePath(const QDate& day);
// The name of a new run's position file: positionFilePath(day), or when a file of that name is
// there (an earlier run's position, kept) the first free of "CurrentPos_ddMM_2.log", "_3"...
QString unusedPositionFilePath(const QDate& day);

// Rewrites the file whole with its one line, "Current position in database is : " and the
// number, ended by CR LF. False, with the reason, when it was not written.
bool writePositionFile(const QString& path, qint32 processed, QString* error = nullptr);

// The position file of one run, kept open from its first write until the object goes, so that
// the line written after every record costs one write in place.
class PositionFile
{
public:
    explicit PositionFile(QString path) : m_path(std::move(path)) {}
    PositionFile(const PositionFile&) = delete;
    PositionFile& operator=(const PositionFile&) = delete;

    // As writePositionFile(). A crash of the program leaves either the old line or the new one.
    bool write(qint32 processed, QString* error = nullptr);
    QString path() const { return m_path; }

private:
    QString m_path;
    QFile m_file;
    qint64 m_length = -1; // of the file as last written; -1 before the first write
};

} // namespace lw
