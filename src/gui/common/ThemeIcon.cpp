#include "common/ThemeIcon.h"

#include <QFile>

// The resources live in a static library: nothing would pull them into the program unless they
// are registered by name, and the registration must stand outside any namespace.
static void registerIconResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace lw {

QIcon bundledIcon(const QString& name)
{
    registerIconResources();
    QIcon icon;
    for (const char* size : {"24x24", "48x48"}) {
        const QString file = QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), name);
        if (QFile::exists(file))
            icon.addFile(file);
    }
    const QString single = QStringLiteral(":/icons/%1.png").arg(name);
    if (icon.isNull() && QFile::exists(single))
        icon.addFile(single);
    return icon;
}

QIcon themeIcon(const QString& name)
{
    return themeIcon(name, name);
}

QIcon themeIcon(const QString& themeName, const QString& bundledName)
{
    // A theme may hold the icon only in a format this system cannot draw (SVG without its
    // image plug-in): such an icon is not null but draws nothing, so the bundled one then.
    const QIcon themed = QIcon::fromTheme(themeName);
    if (!themed.isNull() && !themed.pixmap(24, 24).isNull())
        return themed;
    return bundledIcon(bundledName);
}

QIcon programIcon()
{
    return bundledIcon(QStringLiteral("letterwind"));
}

} // namespace lw
