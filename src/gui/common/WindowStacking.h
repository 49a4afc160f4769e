#pragma once

class QWidget;

namespace lw {

// Tool windows that must stay visible over the document they work on (find and replace, the
// link-style editor, the tip window, the data-source dialog) are put above every ordinary
// window and taken back down with these. Position and size stay as they are; a visible window
// stays visible and is activated.
void setWindowOnTop(QWidget* window);
void setWindowNotOnTop(QWidget* window);

// Whether the window is currently kept above ordinary windows.
bool isWindowOnTop(const QWidget* window);

} // namespace lw
