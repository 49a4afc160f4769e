#include "document/WorkingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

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
    const QString day = today.toString(QStringLiteral("MMdd"));
    int deleted = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : entries) {
        const QString name = f.fileName();
        if (!name.startsWith(QLatin1String("temp~")) || name.mid(5, 4) == day)
            continue;
        // A document opened before midnight still owns its copy and twin.
        bool open = isReserved(f.absoluteFilePath());
        for (const QString& reserved : std::as_const(reservations())) {
            if (emlTwin(reserved) == f.absoluteFilePath())
                open = true;
        }
        if (open)
            continue;
        QFile file(f.absoluteFilePath());
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        if (file.remove())
            ++deleted;
    }
    return deleted;
}

} // namespace lw::workingcopy
