/*
 * Works out the per-user paths afresh on each call, so a change to LETTERWIND_HOME applies to the
 * next path asked for.
 */
#include "common/ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace lw {

QString programFolder()
{
    const QString home = qEnvironmentVariable("LETTERWIND_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           "/letterwind");
}

bool ensureProgramFolder()
{
    // Missing parent folders are created too, and an existing folder counts as success.
    return QDir().mkpath(programFolder());
}

QString programFile(const QString& name)
{
    return programFolder() + "/" + name;
}

QString tempHtmFolder()
{
    return programFile("TempHtmFile");
}

} // namespace lw
