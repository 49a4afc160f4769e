// The program's way out: File › Exit or closing the main window ends the process within moments,
// whatever the status bar's probe is still waiting for.
#include "shell/MainWindow.h"

#include "settings/RegistryValues.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

using namespace lw;

namespace {

// A name whose lookup the system's resolver never answers, as a name server that has gone
// quiet does: the lookup below holds it for a minute, and no query leaves the machine.
constexpr char kStalledName[] = "lookup-stalls.test";
std::atomic_int stalledLookups{0};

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
    prompter.answerText(QString::fromLatin1(kStalledName)); // the first start asks for the server
    MainWindow window;
    if (!window.startUp({QStringLiteral("letterwind")}))
        return 3;
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (stalledLookups == 0 && waited.elapsed() < 15000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (stalledLookups == 0)
        return 2;
    std::puts("looking up");
    std::fflush(stdout);
    QTimer::singleShot(100, &window, [&window, how] {
        if (how == QLatin1String("exit"))
            window.findChild<QAction*>(QStringLiteral("mnuEnd"))->trigger();
        else
            window.close();
    });
    return QApplication::exec();
}

} // namespace

// Stands in for the C library's lookup in this test program; every other name goes to the
// real one.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (node && std::strcmp(node, kStalledName) == 0) {
        ++stalledLookups;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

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
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kQuitWhileLookingUp), how});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForReadyRead(30000));
    QCOMPARE(program.readAll().trimmed(), QByteArray("looking up"));
    QElapsedTimer clock;
    clock.start();
    const bool ended = program.waitForFinished(15000);
    const qint64 took = clock.elapsed();
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended && took < 5000, qPrintable(QString::number(took)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // What the program wrote is kept.
    QCOMPARE(reg::sSMTP.read(), QString::fromLatin1(kStalledName));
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
