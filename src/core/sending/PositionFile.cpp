#include "sending/PositionFile.h"

#include "common/ProgramFolder.h"
#include "common/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lw {

QString positionFilePath(const QDate& day)
{
    return programFile(QStringLiteral("CurrentPos_") + day.toString(QStringLiteral("ddMM")) +
                       QStringLiteral(".log"));
}

QString unusedPositionFilePath(const QDate& day)
{
    const QString first = positionFilePath(day);
    const auto isFree = [](const QString& path) {
        const QFileInfo file(path);
        return !file.exists() && !file.isSymLink();
    };
    if (isFree(first))
        return first;
    const QString stem = first.chopped(4); // ".log"
    for (int n = 2;; ++n) {
        const QString path = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".log");
        if (isFree(path))
            return path;
    }
}

bool writePositionFile(const QString& path, qint32 processed, QString* error)
{
    PositionFile file(path);
    return file.write(processed, error);
}

bool PositionFile::write(qint32 processed, QString* error)
{
    // Written after every record of a run, so it must not wait on the disk (a rename or a sync
    // would). The line is rewritten in place with one write. A shorter line first cuts the file
    // down to nothing.
    const QByteArray line = "Current position in database is : " + QByteArray::number(processed) + "\r\n";
    if (!m_file.isOpen()) {
        ensureProgramFolder();
        if (!openOwnFile(m_file, m_path, QIODevice::ReadWrite | QIODevice::Unbuffered, error))
            return false;
        m_length = m_file.size();
    }
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        m_file.close(); // opened again by the next write
        return false;
    };
    const bool cut = m_length > line.size();
    if (cut && !m_file.resize(0))
        return fail(m_file.errorString());
    if (::pwrite(m_file.handle(), line.constData(), size_t(line.size()), 0) != line.size())
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_length = cut ? line.size() : qMax<qint64>(m_length, line.size());
    return true;
}

} // namespace lw
