#pragma once

// Plays the user through the X server itself: the pointer is moved and its button pressed with
// the XTEST extension, so a click goes through the same path as a person's (window system,
// pointer grabs, pop-ups closing) instead of being handed to a widget. Header only: the shared
// support library carries no widgets. Only under the xcb platform (the GUI tests' Xvfb).

#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <dlfcn.h>

namespace lw::xuser {

struct XTest
{
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using Button = int (*)(void*, unsigned int, int, unsigned long);
    using Flush = int (*)(void*);

    void* display = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
    Flush flush = nullptr;

    bool isUsable() const { return display && motion && button && flush; }
};

// The XTEST calls, looked up at run time: the machine has the library but not its headers.
inline const XTest& xtest()
{
    static const XTest loaded = [] {
        XTest x;
        auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!native)
            return x;
        x.display = native->display();
        void* tst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (!tst || !x11)
            return x;
        x.motion = reinterpret_cast<XTest::Motion>(dlsym(tst, "XTestFakeMotionEvent"));
        x.button = reinterpret_cast<XTest::Button>(dlsym(tst, "XTestFakeButtonEvent"));
        x.flush = reinterpret_cast<XTest::Flush>(dlsym(x11, "XFlush"));
        return x;
    }();
    return loaded;
}

inline bool isAvailable()
{
    return xtest().isUsable();
}

// Moves the pointer to a point of the screen, presses and releases the left button there, and
// lets the program take the events in, as a person's click leaves it time to.
inline void clickAt(const QPoint& global, int settleMs = 150)
{
    const XTest& x = xtest();
    if (!x.isUsable())
        return;
    x.motion(x.display, -1, global.x(), global.y(), 0);
    x.flush(x.display);
    QTest::qWait(40);
    x.button(x.display, 1, 1, 0);
    x.flush(x.display);
    QTest::qWait(60);
    x.button(x.display, 1, 0, 0);
    x.flush(x.display);
    QTest::qWait(settleMs);
}

// A click in the middle of a widget, or of a rectangle of it.
inline void click(QWidget* widget, QRect area = QRect())
{
    if (area.isNull())
        area = widget->rect();
    clickAt(widget->mapToGlobal(area.center()));
}

} // namespace lw::xuser
