#pragma once

#include <QApplication>

namespace lw {

// Shows the wait cursor over the whole program for as long as it lives, so that every way out
// of a long operation puts the normal cursor back.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace lw
