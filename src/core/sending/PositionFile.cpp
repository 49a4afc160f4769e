#include "sending/PositionFile.h"

#include "common/ProgramFolder.h"

#include <QFile>

namespace lw {

QString positionFilePath(const QDate& day)
{
    return programFile(QStringLiteral("CurrentPos_") + day.toString(QStringLiteral("ddMM")) +
                       QStringLiteral(".log"));
}

bool writePositionFile(const QString& path, qint32 processed, QString* error)
{
    ensureProgramFolder();
    // Written after every record of a run, so it must not wait on the disk (a rename or a sync
    // would). The line is rewritten in place with one write: a crash of the program leaves
    // either the old line or the new one. A shorter line first cuts the file down to nothing.
    const QByteArray line = "Current position in database is : " + QByteArray::number(processed) + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || (file.size() > line.size() && !file.resize(0)) ||
        file.write(line) != line.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace lw
