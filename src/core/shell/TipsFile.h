#pragma once

#include <QString>
#include <QStringList>

// The tips of the day: "TipOfDay.txt" in the program folder holds one tip per line, and a "|"
// inside a tip stands for a line break. The program writes its own tips there when the file is
// missing, so a user may edit, add or remove tips.
namespace lw {

// Where the tips file lives.
QString tipFilePath();

// The program's own tips in a text language (1 English, 0 French); none for another language.
QStringList builtInTips(int language);

// Creates or replaces the file with the program's own tips of the language, one per CR LF
// line. A language without tips writes nothing. False with a reason when nothing was written.
bool writeTipFile(const QString& path, int language, QString* error = nullptr);

// The tips of the file, one per line (CR LF, CR or LF end a line). A missing or empty file is
// written with the program's own tips first.
QStringList loadTips(const QString& path, int language);

// A tip as it is shown: each "|" becomes a line break.
QString tipDisplayText(const QString& tip);

} // namespace lw
