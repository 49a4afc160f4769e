/*
 * Checks that a window can be switched to stay on top and back without losing its position, size
 * or visibility, and that a hidden window is not shown by the switch. Each test works on a plain
 * QWidget of its own.
 */
#include "common/WindowStacking.h"

#include "GuiTestMain.h"

#include <QTest>
#include <QWidget>

using namespace lw;

class TestWindowStacking : public QObject
{
    Q_OBJECT

private slots:
    void onTopAndBackKeepsThePlace();
    void hiddenWindowStaysHidden();
};

void TestWindowStacking::onTopAndBackKeepsThePlace()
{
    QWidget window;
    window.setGeometry(120, 140, 320, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect geometry = window.geometry();
    QVERIFY(!isWindowOnTop(&window));

    setWindowOnTop(&window);
    QVERIFY(isWindowOnTop(&window));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());
    // Qt hides a widget when its window flags change, so visibility, exposure and geometry are
    // checked again after the switch.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), geometry);

    // A second call changes nothing.
    setWindowOnTop(&window);
    QVERIFY(isWindowOnTop(&window));
    QCOMPARE(window.geometry(), geometry);

    setWindowNotOnTop(&window);
    QVERIFY(!isWindowOnTop(&window));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), geometry);
}

void TestWindowStacking::hiddenWindowStaysHidden()
{
    QWidget window;
    window.resize(200, 100);
    // The window has never been shown here; the state must be recorded now and still hold after
    // show().
    setWindowOnTop(&window);
    QVERIFY(isWindowOnTop(&window));
    QVERIFY(!window.isVisible());
    // Shown later, it comes up on top.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(isWindowOnTop(&window));
    setWindowNotOnTop(&window);
    // Repeats the check for a window that was visible once and then hidden.
    window.hide();
    setWindowOnTop(&window);
    QVERIFY(!window.isVisible());
}

LW_GUI_TEST_MAIN(TestWindowStacking)
#include "test_WindowStacking.moc"
