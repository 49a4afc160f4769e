#include "common/WindowStacking.h"

#include <QWidget>

namespace lw {

namespace {

void setStaysOnTop(QWidget* window, bool onTop)
{
    if (!window)
        return;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) {
        if (onTop && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    // Changing a window flag re-creates the native window and hides it; put it back where it
    // was, at the size it had.
    const bool wasVisible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        window->setGeometry(geometry);
        window->show();
        window->raise();
        window->activateWindow();
    }
}

} // namespace

void setWindowOnTop(QWidget* window)
{
    setStaysOnTop(window, true);
}

void setWindowNotOnTop(QWidget* window)
{
    setStaysOnTop(window, false);
}

bool isWindowOnTop(const QWidget* window)
{
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace lw
