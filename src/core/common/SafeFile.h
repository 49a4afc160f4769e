#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

class QFile;

// Writing a file without being led astray by what already stands in its place. The program's
// own files (everything in its folder, and the key file beside the settings) are written only
// as regular files and never through a link: a link planted there would otherwise make the
// program replace or fill a file elsewhere, a device even when it runs as root. A file the user
// chose in a save dialog may lie behind a link, since where it goes is the user's choice, but
// the link must end at a regular file or at nothing yet.
namespace lw {

// True when the path is the folder or lies inside it; both are compared as written, so callers
// give them cleaned (or canonical) alike.
bool isWithin(const QString& path, const QString& folder);

// True when the path lies inside the program's own folder, however that folder is reached.
bool isInProgramFolder(const QString& path);

// Why nothing may be written at the path, or an empty text when it may: a path inside the
// program folder follows the rule of the program's own files, any other path the rule of a
// file the user chose. Each reason names the file.
QString writeRefusal(const QString& path);
// The rule of the program's own files, wherever the file lies: no link, nothing but a regular
// file (or no file yet), and inside the program folder no folder on the way that is a link
// leading out of it.
QString ownFileWriteRefusal(const QString& path);

// Why a file at the path would leave the program folder through a link: a folder of the
// program's own on the way (TempHtmFile, Sign...) that leads elsewhere. Empty when it would not.
QString folderLinkRefusal(const QString& path);

// Opens one of the program's own files for appending or for writing in place (logs, the
// position file), creating it when it is missing. A link in its place is never followed
// (O_NOFOLLOW) and anything but a regular file is refused before a byte is written. False,
// with a reason that names the file, when the file was not opened.
bool openOwnFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error = nullptr);

// Reads at most `limit` bytes of a regular file; `cut` tells whether it holds more. Anything but
// a regular file is refused: a FIFO would hold the read for ever and a device may never end.
// No value, with a reason that names the file, when nothing was read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, bool* cut = nullptr,
                                          QString* error = nullptr);

} // namespace lw
