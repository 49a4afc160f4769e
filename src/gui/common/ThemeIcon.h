#pragma once

#include <QIcon>
#include <QString>

namespace lw {

// A picture the program carries in its resources, by its path under ":/icons" without the
// ".png" ("table/cell-plain"); a name found in the 24x24 and 48x48 folders gives both sizes.
QIcon bundledIcon(const QString& name);

// An icon of the desktop's theme by its freedesktop name, or, where the theme has none, the
// picture the program carries: under the same name, or under its own.
QIcon themeIcon(const QString& name);
QIcon themeIcon(const QString& themeName, const QString& bundledName);

// The program's own icon, for its windows.
QIcon programIcon();

} // namespace lw
