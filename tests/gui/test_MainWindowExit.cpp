// The program's way out: File › Exit or closing the main window ends the process within moments,
// whatever the status bar's probe is still waiting for.
#include "shell/MainWindow.h"

#include "settings/RegistryValues.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "StalledLookup.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace lw;

namespace {

// The test program started again with this argument and "exit" or "close" runs the program as
// its main() does, with that server, and leaves it that way once the probe is looking it up.
constexpr char kQuitWhileLookingUp[] = "--quit-while-looking-up";

int quitWhileLookingUp(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    text::setCurrentLanguage(text::Language::English);
    const QString how = QString::fromLocal8Bit(argv[2]);

    ScriptedPrompter prompter;
    prompter.answerText(QString::fromLatin1(kStalledLookupName)); // the first start asks for the server
    MainWindow window;
    if (!window.startUp({QStringLiteral("letterwind")}))
        return 3;
    window.show();
    if (!waitForStalledLookup(15000))
        return 2;
    QTimer::singleShot(100, &window, [&window, how] {
        if (how == QLatin1String("exit"))
            window.findChild<QAction*>(QStringLiteral("mnuEnd"))->trigger();
        else
            window.close();
    });
    return QApplication::exec();
}

} // namespace

class TestMainWindowExit : public QObject
{
    Q_OBJECT

private slots:
    void quittingDoesNotWaitForTheServersLookup_data();
    void quittingDoesNotWaitForTheServersLookup();
};

void TestMainWindowExit::quittingDoesNotWaitForTheServersLookup_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("File, Exit") << "exit";
    QTest::newRow("closing the main window") << "close";
}

void TestMainWindowExit::quittingDoesNotWaitForTheServersLookup()
{
    // A name server that never answers holds a lookup for minutes.
    QFETCH(QString, how);
    TestEnvironment env; // the program's folders, for the process started below too
    const EndAfterLookup end =
        runUntilEndAfterLookup({QString::fromLatin1(kQuitWhileLookingUp), how}, 30000, 15000);
    QVERIFY(end.saidLookingUp);
    QVERIFY2(end.ended && end.milliseconds < 5000, qPrintable(QString::number(end.milliseconds)));
    QCOMPARE(end.status, QProcess::NormalExit);
    QCOMPARE(end.exitCode, 0);
    // What the program wrote is kept.
    QCOMPARE(reg::sSMTP.read(), QString::fromLatin1(kStalledLookupName));
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], kQuitWhileLookingUp) == 0)
        return quitWhileLookingUp(argc, argv);
    QApplication app(argc, argv);
    TestMainWindowExit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_MainWindowExit.moc"
