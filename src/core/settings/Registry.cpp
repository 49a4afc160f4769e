#include "settings/Registry.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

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

void setRegistryWriteObserver(RegistryWriteObserver observer)
{
    writeObserver() = std::move(observer);
}

} // namespace lw
