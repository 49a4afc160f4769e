#pragma once

#include <QIcon>
#include <QString>

namespace lw {

// An icon of the desktop's theme by its freedesktop name, or, where the theme has none, the
// copy of it that the program carries in its resources.
QIcon themeIcon(const QString& name);

// The program's own icon, for its windows.
QIcon programIcon();

} // namespace lw
