/*
 * Starts the desktop program: a widget prompter is installed before the main window is built, the
 * window's start-up may end the run early with code 0, and otherwise the event loop decides the
 * exit code.
 */
#include "common/WidgetPrompter.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // The HTML preview shares one GL context across windows; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Letterwind"));
    QApplication::setOrganizationName(QStringLiteral("Brenwick"));
    QApplication::setQuitOnLastWindowClosed(true);

    lw::WidgetPrompter prompter;
    lw::Prompter::setInstance(&prompter);

    lw::MainWindow window;
    if (!window.startUp(QCoreApplication::arguments()))
        return 0;
    window.show();
    const int code = QApplication::exec();
    // The prompter is a local object, so the global pointer must not outlive it.
    lw::Prompter::setInstance(nullptr);
    return code;
}
