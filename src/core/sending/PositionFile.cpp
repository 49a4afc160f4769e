#include "sending/PositionFile.h"

#include "common/ProgramFolder.h"
#include "document/DocumentTextFile.h"

namespace lw {

QString positionFilePath(const QDate& day)
{
    return programFile(QStringLiteral("CurrentPos_") + day.toString(QStringLiteral("ddMM")) +
                       QStringLiteral(".log"));
}

bool writePositionFile(const QString& path, qint32 processed, QString* error)
{
    ensureProgramFolder();
    return writeTextFile(path,
                         QStringLiteral("Current position in database is : ") + QString::number(processed) +
                             QStringLiteral("\r\n"),
                         error);
}

} // namespace lw
