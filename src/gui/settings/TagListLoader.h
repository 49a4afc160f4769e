#pragma once

#include <QString>

class QWidget;

namespace lw {

// Fills the tag list ("lstTag", a two-column tree: the tag, then its comment) of any window
// that has one from the tag library. False, with the error, when the library cannot be read;
// the list is then empty. Nothing happens without a window or without such a list.
bool loadTagLibrary(QWidget* window, QString* error = nullptr);

} // namespace lw
