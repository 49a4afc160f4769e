#include "settings/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lw {
namespace {

const QString kProgramKey = QStringLiteral("Software\\Brenwick\\Letterwind\\");

struct ValueLocation
{
    QString section;
    QString name;
};

// Splits "Software\Brenwick\Letterwind\<section>\<value>". Only the current user's keys below
// the program key are kept; anything else has no place to live here.
std::optional<ValueLocation> locate(int root, const QString& path)
{
    if (root != kRootCurrentUser)
        return std::nullopt;
    if (!path.startsWith(kProgramKey, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = path.mid(kProgramKey.size());
    const qsizetype slash = rest.lastIndexOf('\\');
    if (slash <= 0 || slash == rest.size() - 1)
        return std::nullopt;
    ValueLocation loc{rest.left(slash), rest.mid(slash + 1)};
    if (loc.section.contains('\\'))
        return std::nullopt;
    return loc;
}

QString findIgnoringCase(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names) {
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    }
    return {};
}

QString variantText(const QVariant& v)
{
    // An INI value written by another tool as "a, b" comes back as a list; keep its text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(", ");
    return v.toString();
}

RegistryWriteObserver& writeObserver()
{
    static RegistryWriteObserver observer;
    return observer;
}

// The program writes a few kilobytes there; nothing near this is a settings file of its own.
constexpr qint64 kSettingsFileLimit = 1024 * 1024;

// The session's settings when the file cannot be used: kept in memory until the program ends,
// and the file itself left as it is.
struct SessionSettings
{
    QString refusedPath; // the settings file refused this session; empty: the file is used
    QString refusal;
    QMap<QString, QMap<QString, QString>> values; // section, then value name, both case-folded
};

QMutex& sessionLock()
{
    static QMutex lock;
    return lock;
}

SessionSettings& session()
{
    static SessionSettings settings;
    return settings;
}

// Why the file at the path cannot be the settings file, naming it; empty when it can (nothing
// there yet included). QSettings reads the whole file, whatever it is: a FIFO would hold the
// start for ever and a device or a huge file would fill the memory.
QString settingsFileRefusal(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info = {};
    QString why;
    if (::stat(encoded.constData(), &info) != 0) {
        const int error = errno;
        struct stat own = {};
        const bool isLink = ::lstat(encoded.constData(), &own) == 0 && S_ISLNK(own.st_mode);
        // Nothing there yet: the first write makes the file.
        if (error == ENOENT && !isLink)
            return {};
        // A link that leads nowhere would be written through, or replaced by a file of our own:
        // either way not what the user set up there.
        if (isLink && error == ELOOP)
            why = QStringLiteral("The settings file \"%1\" is a link that cannot be followed: it leads "
                                 "round in a loop.")
                      .arg(path);
        else if (isLink && error == ENOENT)
            why = QStringLiteral("The settings file \"%1\" is a link to \"%2\", which does not exist.")
                      .arg(path, QFileInfo(path).symLinkTarget());
        else
            why = QStringLiteral("The settings file \"%1\" cannot be reached: %2.")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    } else if (S_ISDIR(info.st_mode))
        why = QStringLiteral("The settings file \"%1\" is a folder, not a file.").arg(path);
    else if (!S_ISREG(info.st_mode))
        why = QStringLiteral(
                  "The settings file \"%1\" is not a regular file (it is a pipe, a device or another "
                  "special file).")
                  .arg(path);
    else if (info.st_size > kSettingsFileLimit)
        why = QStringLiteral("The settings file \"%1\" is larger than a settings file can be (%2 MB).")
                  .arg(path)
                  .arg(kSettingsFileLimit / (1024 * 1024));
    else
        return {};
    return why + QStringLiteral(" Letterwind goes on without it: the settings of this session are kept in "
                                "memory only, and the file is left as it is.");
}

// The session's values in memory when the settings file was refused (checked at each access
// until it is: from then on, for the rest of the session). Null while the file is used. Call
// with sessionLock() held.
SessionSettings* refusedSession()
{
    const QString path = registryFilePath();
    SessionSettings& settings = session();
    if (settings.refusedPath == path)
        return &settings;
    const QString refusal = settingsFileRefusal(path);
    if (refusal.isEmpty())
        return nullptr;
    settings = SessionSettings{path, refusal, {}};
    return &settings;
}

} // namespace

QString registryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Brenwick/Letterwind.conf";
}

QString regRoot(int root)
{
    switch (root) {
    case kRootClassesRoot:
        return QStringLiteral("HKCR\\");
    case kRootLocalMachine:
        return QStringLiteral("HKLM\\");
    case kRootCurrentUser:
        return QStringLiteral("HKCU\\");
    default:
        return {};
    }
}

QString regKeyPath(const QString& section)
{
    return kProgramKey + section + "\\";
}

QString regValue(int root, const QString& path)
{
    const auto loc = locate(root, path);
    if (!loc)
        return {};
    {
        QMutexLocker lock(&sessionLock());
        if (const SessionSettings* memory = refusedSession())
            return memory->values.value(loc->section.toCaseFolded()).value(loc->name.toCaseFolded());
    }
    QSettings store(registryFilePath(), QSettings::IniFormat);
    const QString group = findIgnoringCase(store.childGroups(), loc->section);
    if (group.isEmpty())
        return {};
    store.beginGroup(group);
    const QString key = findIgnoringCase(store.childKeys(), loc->name);
    if (key.isEmpty())
        return {};
    return variantText(store.value(key));
}

bool setRegValue(int root, const QString& path, const QString& value)
{
    const auto loc = locate(root, path);
    if (!loc)
        return false;
    bool inMemory = false;
    {
        QMutexLocker lock(&sessionLock());
        if (SessionSettings* memory = refusedSession()) {
            memory->values[loc->section.toCaseFolded()][loc->name.toCaseFolded()] = value;
            inMemory = true;
        }
    }
    if (inMemory) {
        if (writeObserver())
            writeObserver()(path, value);
        return true;
    }
    QSettings store(registryFilePath(), QSettings::IniFormat);
    if (store.status() != QSettings::NoError)
        return false;
    QString group = findIgnoringCase(store.childGroups(), loc->section);
    if (group.isEmpty())
        group = loc->section;
    store.beginGroup(group);
    QString key = findIgnoringCase(store.childKeys(), loc->name);
    if (key.isEmpty())
        key = loc->name;
    store.setValue(key, value);
    store.endGroup();
    store.sync();
    if (store.status() != QSettings::NoError)
        return false;
    if (writeObserver())
        writeObserver()(path, value);
    return true;
}

QString refusedSettingsFile()
{
    QMutexLocker lock(&sessionLock());
    const SessionSettings* memory = refusedSession();
    return memory ? memory->refusal : QString();
}

void setRegistryWriteObserver(RegistryWriteObserver observer)
{
    writeObserver() = std::move(observer);
}

} // namespace lw
