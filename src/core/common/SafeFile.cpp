#include "common/SafeFile.h"

#include "common/ProgramFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {
namespace {

QString linkRefusal(const QString& path)
{
    return QStringLiteral(
               "\"%1\" is a link. Letterwind writes its own files only as regular files and never "
               "through a link, so nothing was written and the file the link leads to is unchanged. "
               "Delete the link to let the program write this file again.")
        .arg(path);
}

QString specialFileRefusal(const QString& path)
{
    return QStringLiteral(
               "\"%1\" is not a regular file (it is a folder, a device or another special file), so "
               "nothing was written to it.")
        .arg(path);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool isWithin(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

bool isInProgramFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(programFolder()).absoluteFilePath());
    const QFileInfo file(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (isWithin(file.absoluteFilePath(), folder))
        return true;
    // The same folder reached another way: through a link above it, or the other way round.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalParent = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !canonicalParent.isEmpty() && isWithin(canonicalParent, canonicalFolder);
}

QString folderLinkRefusal(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(programFolder()).absoluteFilePath());
    const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).absolutePath();
    if (!isWithin(parent, folder))
        return {};
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    if (canonicalParent.isEmpty() || isWithin(canonicalParent, QFileInfo(folder).canonicalFilePath()))
        return {};
    return QStringLiteral(
               "\"%1\" leads out of the program's folder through a link, so Letterwind writes nothing "
               "in it. Delete the link to let the program make the folder again.")
        .arg(parent);
}

QString ownFileWriteRefusal(const QString& path)
{
    struct stat st = {};
    // Nothing there yet is fine; a folder that cannot be looked into fails the write itself.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return linkRefusal(path);
        if (!S_ISREG(st.st_mode))
            return specialFileRefusal(path);
    }
    return folderLinkRefusal(path);
}

QString writeRefusal(const QString& path)
{
    if (isInProgramFolder(path))
        return ownFileWriteRefusal(path);
    // Where a link the user chose leads is the user's choice, as long as it ends at a regular
    // file or at nothing yet.
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return specialFileRefusal(path);
    return {};
}

bool openOwnFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (const QString refusal = ownFileWriteRefusal(path); !refusal.isEmpty())
        return fail(refusal);

    // O_NONBLOCK keeps a special file that slipped in since the check above from holding the
    // open; it is refused below and the flag is dropped for the regular file.
    int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return fail(errno == ELOOP ? linkRefusal(path)
                                   : QStringLiteral("\"%1\": %2").arg(path, systemReason(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(specialFileRefusal(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("\"%1\": %2").arg(path, file.errorString()));
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, bool* cut, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO to read would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(QStringLiteral("\"%1\" cannot be read: %2").arg(path, systemReason(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(
            QStringLiteral("\"%1\" is not a regular file (it is a folder, a device or another special "
                           "file), so it was not read.")
                .arg(path));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()));
    }
    // In pieces: asking for the whole limit at once would set that much memory aside first.
    QByteArray bytes;
    while (bytes.size() <= limit) {
        const QByteArray piece = file.read(qMin<qint64>(64 * 1024, limit + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()));
    if (cut)
        *cut = bytes.size() > limit;
    return bytes.left(limit);
}

} // namespace lw
