#include "settings/RegistryValues.h"

#include "settings/Registry.h"

namespace lw {

QString RegValue::path() const
{
    return GetRegKeyPath(QString::fromLatin1(section)) + QString::fromLatin1(name);
}

QString RegValue::read() const
{
    return GetRegValue(kRootCurrentUser, path());
}

bool RegValue::write(const QString& value) const
{
    return SetRegValue(kRootCurrentUser, path(), value);
}

QString reg::recentFileName(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

QString reg::signName(int index)
{
    return QStringLiteral("Sign%1").arg(index);
}

QString readRegValue(const QString& section, const QString& name)
{
    return GetRegValue(kRootCurrentUser, GetRegKeyPath(section) + name);
}

bool writeRegValue(const QString& section, const QString& name, const QString& value)
{
    return SetRegValue(kRootCurrentUser, GetRegKeyPath(section) + name, value);
}

} // namespace lw
