#include "document/WorkingCopy.h"

#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::workingcopy {
namespace {

QSet<QString>& reservations()
{
    static QSet<QString> paths;
    return paths;
}

QString key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

bool isFree(const QString& path)
{
    if (reservations().contains(key(path)))
        return false;
    // A link or special file is never taken for a leftover copy: the copy is written there.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return false;
    return !info.exists() || info.size() == 0;
}

} // namespace

QString reserve(const QString& folder, const QDate& day)
{
    const QString stem = folder + "/temp~" + day.toString(QStringLiteral("MMdd"));
    QString candidate = stem + ".htm";
    for (int n = 0; n <= 1000; ++n) {
        if (n > 0)
            candidate = stem + "_" + QString::number(n) + ".htm";
        if (isFree(candidate)) {
            reservations().insert(key(candidate));
            return candidate;
        }
    }
    return {};
}

void release(const QString& path)
{
    if (!path.isEmpty())
        reservations().remove(key(path));
}

bool isReserved(const QString& path)
{
    return reservations().contains(key(path));
}

QString emlTwin(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    const qsizetype cut = path.size() - name.size();
    return path.left(cut) + base + ".eml";
}

int deleteOldFiles(const QString& folder, const QDate& today)
{
    // The folder itself is opened without following a link, and only if no folder of the
    // program's own on the way leads out of it: a link there would have the old copies of
    // another folder deleted.
    if (!folderLinkRefusal(folder + QStringLiteral("/temp~")).isEmpty())
        return 0;
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const QString day = today.toString(QStringLiteral("MMdd"));
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    int deleted = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1String("temp~")) || name.mid(5, 4) == day)
            continue;
        // Only the program's own copies: regular files, never a link (whatever it leads to), a
        // folder or a special file.
        struct stat info = {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A document opened before midnight still owns its copy and twin.
        const QString path = prefix + name;
        bool open = isReserved(path);
        for (const QString& reserved : std::as_const(reservations())) {
            if (emlTwin(reserved) == path)
                open = true;
        }
        if (open)
            continue;
        // A read-only copy goes too: removing a name asks nothing of the file's own mode, so
        // the mode is left alone (changing it would reach through a link swapped in meanwhile).
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++deleted;
    }
    ::closedir(dir);
    return deleted;
}

} // namespace lw::workingcopy
