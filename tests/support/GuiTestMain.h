#pragma once

#include <QApplication>
#include <QTest>

// main() of a test that shows windows: the HTML preview needs its GL contexts shared before
// the application object exists, and a fresh temporary runtime folder for its profile.
#define LW_GUI_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                   \
    {                                                                                                 \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                   \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                  \
        QApplication app(argc, argv);                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                      \
        TestObject tc;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                    \
        return QTest::qExec(&tc, argc, argv);                                                         \
    }
