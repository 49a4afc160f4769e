/*
 * Ties each value's section and name to one path and passes reads and writes to the registry
 * store, with the current user as the fixed root.
 */
#include "settings/RegistryValues.h"

#include "settings/Registry.h"

namespace lw {

QString RegValue::path() const
{
    return regKeyPath(QString::fromLatin1(section)) + QString::fromLatin1(name);
}

QString RegValue::read() const
{
    return regValue(kRootCurrentUser, path());
}

bool RegValue::write(const QString& value) const
{
    return setRegValue(kRootCurrentUser, path(), value);
}

QString reg::recentFileName(int index)
{
    // The stored names count from 1, so index 0 is "File1"; signatures count from "Sign0".
    return QStringLiteral("File%1").arg(index + 1);
}

QString reg::signName(int index)
{
    return QStringLiteral("Sign%1").arg(index);
}

QString readRegValue(const QString& section, const QString& name)
{
    return regValue(kRootCurrentUser, regKeyPath(section) + name);
}

bool writeRegValue(const QString& section, const QString& name, const QString& value)
{
    return setRegValue(kRootCurrentUser, regKeyPath(section) + name, value);
}

} // namespace lw
