#pragma once

#include <QIcon>
#include <QString>

namespace lw {

// Pictures of the table tools: the theme's icon where the desktop has one, else the picture
// bundled with the program.

// A button of the main window's table toolbar, by its key ("cmdTableVAlign0" ...).
QIcon tableToolbarIcon(const QString& key);
// The cell list's picture of a cell state (0 plain, 1 spans columns, 2 spans rows, 3 spans
// both, 4 covered).
QIcon cellStateIcon(int picture);
// The buttons that open the colour picker.
QIcon colorChoiceIcon();
// The table editor's window icon.
QIcon tableEditorIcon();

} // namespace lw
