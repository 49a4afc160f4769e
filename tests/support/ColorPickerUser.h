#pragma once

// Plays the user at the colour picker: waits until the modal picker is up with both its pages
// loaded, then points at and clicks its cells with the mouse as a user would. Header only: the
// shared support library carries no widgets.

#include "htmltools/ColorPicker.h"
#include "htmltools/ColorPickerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace lw {
namespace pickerplay {

using Act = std::function<void(ColorPickerWindow*)>;

// Waits inside a scripted user's act, where a failed check cannot stop the test: the checks
// after the picker has closed tell what went wrong.
template <typename Condition>
inline void waitUntil(Condition condition, int timeout = 10000)
{
    if (!QTest::qWaitFor(condition, timeout))
        qWarning("gave up waiting");
}

// Plays the user at the picker that pickColor() shows: once it is up with both pages loaded,
// `act` runs on it. A picker still open long after is cancelled, so no test waits forever.
inline std::optional<PickedColor> pickAs(const QString& caption, const Act& act)
{
    bool acted = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<ColorPickerWindow*>(QApplication::activeModalWidget());
        if (acted || !picker || !picker->isVisible() || !picker->pagesLoaded())
            return;
        acted = true;
        act(picker);
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (auto* picker = qobject_cast<ColorPickerWindow*>(QApplication::activeModalWidget()))
            picker->reject();
    });
    user.start();
    giveUp.start(15000);
    const auto picked = pickColor(nullptr, caption);
    if (!acted)
        qWarning("the picker never came up with its pages");
    return picked;
}

inline QWebEngineView* gridView(ColorPickerWindow* picker, int page)
{
    return picker->findChild<QWebEngineView*>(page == 1 ? "wbFirstColor" : "wbSecondColor");
}

inline QVariant runScript(QWebEngineView* view, const QString& script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

// The middle of a colour's cell in its view, as the page lays it out.
inline QPoint cellCentre(QWebEngineView* view, int number)
{
    const int index = number <= 140 ? number - 1 : number - 141;
    const QVariantList r = runScript(view, QStringLiteral("(function () {"
                                                          " var r = document.getElementsByTagName('td')[%1]"
                                                          "         .getBoundingClientRect();"
                                                          " return [r.left, r.top, r.width, r.height,"
                                                          "         window.innerWidth]; })()")
                                               .arg(index))
                               .toList();
    if (r.size() != 5 || r[4].toDouble() <= 0)
        return {};
    const double zoom = view->width() / r[4].toDouble(); // the scale the page is drawn at
    return QPoint(int((r[0].toDouble() + r[2].toDouble() / 2) * zoom),
                  int((r[1].toDouble() + r[3].toDouble() / 2) * zoom));
}

// What the mouse hits in a view: the widget the engine draws the page into.
inline QWidget* pageSurface(QWebEngineView* view)
{
    waitUntil([&] { return view->focusProxy() && view->focusProxy()->isVisible(); }, 10000);
    return view->focusProxy() ? view->focusProxy() : view;
}

inline void moveMouseOver(QWebEngineView* view, int number)
{
    const QPoint at = cellCentre(view, number);
    QWidget* surface = pageSurface(view);
    QTest::mouseMove(surface, at - QPoint(3, 3));
    QTest::mouseMove(surface, at);
}

inline void clickCell(QWebEngineView* view, int number)
{
    const QPoint at = cellCentre(view, number);
    QWidget* surface = pageSurface(view);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
}

inline void showSecondGrid(ColorPickerWindow* picker)
{
    if (!picker->isWide())
        QTest::mouseClick(picker->findChild<QPushButton*>("cmdMore"), Qt::LeftButton);
    QWebEngineView* second = gridView(picker, 2);
    waitUntil([&] { return second->isVisible() && second->focusProxy(); }, 10000);
    QTest::qWait(300); // the engine paints the page that has just come into view
}

} // namespace pickerplay

// While it lives, answers the picker that a click in the window under test opens: runs `act` on
// it once it is ready, and cancels a picker still open long after, so no test waits forever.
class ScriptedColorPicker
{
public:
    using Act = pickerplay::Act;

    explicit ScriptedColorPicker(Act act)
        : m_act(std::move(act))
    {
        m_user.setInterval(20);
        QObject::connect(&m_user, &QTimer::timeout, [this] {
            auto* picker = qobject_cast<ColorPickerWindow*>(QApplication::activeModalWidget());
            if (!picker || !picker->isVisible())
                return;
            if (!m_shownSince.isValid())
                m_shownSince.start();
            if (m_shownSince.elapsed() > 15000) {
                picker->reject();
                return;
            }
            if (m_acted || !picker->pagesLoaded())
                return;
            m_acted = true;
            m_act(picker);
        });
        m_user.start();
    }

    bool acted() const { return m_acted; }

    // Acts: click the cell of colour `number` (1..460), or cancel.
    static Act clickColor(int number)
    {
        return [number](ColorPickerWindow* picker) {
            if (number > 140)
                pickerplay::showSecondGrid(picker);
            pickerplay::clickCell(pickerplay::gridView(picker, number <= 140 ? 1 : 2), number);
        };
    }
    static Act cancel()
    {
        return [](ColorPickerWindow* picker) {
            QTest::mouseClick(picker->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
        };
    }

private:
    Act m_act;
    QTimer m_user;
    QElapsedTimer m_shownSince;
    bool m_acted = false;
};

} // namespace lw
