#pragma once

#include <QString>

namespace lw {

// The program's own folder: Config.zk, TipOfDay.txt, Sign/, TempHtmFile/, the logs and the
// help file live here. $LETTERWIND_HOME when set, else $XDG_DATA_HOME/letterwind. An installed
// program's own folder is read-only on Linux, so this is a per-user folder instead.
QString programFolder();

// Creates the program folder when it is missing; false when it cannot be created.
bool ensureProgramFolder();

// A file or folder name inside the program folder.
QString programFile(const QString& name);

// The folder of working copies, preview pages and merged attachments.
QString tempHtmFolder();

} // namespace lw
