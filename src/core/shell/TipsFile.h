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

// A tips file holds a few kilobytes. Reading stops far above that, so a file that is no tips
// file (a log, a disk image, one endless line) cannot hold up the start.
constexpr qint64 kTipsFileReadLimit = 256 * 1024; // bytes
constexpr qsizetype kTipLengthLimit = 2000;       // characters of one tip
constexpr int kTipCountLimit = 32767;             // the tip position is a 16-bit number

// The tips of the file, one per line (CR LF, CR or LF end a line), within the limits above. A
// missing or empty file is written with the program's own tips first. A link or special file in
// its place is neither written nor read: the program's own tips stand in for it. `notice` says
// why, or what was left unread; it is empty when the whole file was read.
QStringList loadTips(const QString& path, int language, QString* notice = nullptr);

// A tip as it is shown: each "|" becomes a line break.
QString tipDisplayText(const QString& tip);

} // namespace lw
