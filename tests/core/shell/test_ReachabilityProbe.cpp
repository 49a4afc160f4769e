#include "shell/ReachabilityProbe.h"

#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "ListeningServer.h"
#include "ManualClock.h"
#include "ScriptedConnectionProbe.h"
#include "SmtpTestServer.h"
#include "StalledLookup.h"
#include "sending/SendingClock.h"
#include "sending/TcpConnectionProbe.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace lw;

using Picture = ReachabilityProbe::Picture;
Q_DECLARE_METATYPE(ReachabilityProbe::Picture)

namespace {

// The test program started again with this argument quits while the probe looks up the
// server's name.
constexpr char kQuitWhileLookingUp[] = "--quit-while-looking-up";

QString letter(Picture picture)
{
    switch (picture) {
    case Picture::Resting:
        return QStringLiteral("R");
    case Picture::Connected:
        return QStringLiteral("C");
    case Picture::NotConnected:
        return QStringLiteral("N");
    }
    return QStringLiteral("?");
}

// The program's way out, in a process of its own: the probe of the main window waits for the
// server's name, the event loop ends, the probe goes with the window and the application
// object after it. Says "looking up" once the lookup is under way.
int quitWhileLookingUp(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    appSettings().m_smtpServer = kStalledLookupName;
    appSettings().m_smtpPort = 25;
    auto probe =
        std::make_unique<ReachabilityProbe>(std::make_unique<TcpConnectionProbe>(), SendingClock::instance());
    probe->start(1000);
    if (!waitForStalledLookup(10000))
        return 2;
    QTimer::singleShot(100, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    probe.reset();
    return 0;
}

} // namespace

class TestReachabilityProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void connectsAndClosesOnItsTicks();
    void nextAttemptUsesTheSettingsOfThatMoment();
    void stateShown_data();
    void stateShown();
    void stateFollowedDuringTheShownTicks();
    void unknownStateChangesNothing();
    void zeroIntervalShowsTheOneAttemptAndLetsItGo_data();
    void zeroIntervalShowsTheOneAttemptAndLetsItGo();
    void connectionLetGoOnceReached_data();
    void connectionLetGoOnceReached();
    void typedPortIsProbed_data();
    void typedPortIsProbed();
    void unreachableServerIsNamed();
    void attemptWithoutLookupForgetsTheSlowOne_data();
    void attemptWithoutLookupForgetsTheSlowOne();
    void madeSocketIsTheInstalledOne();
    void quittingDoesNotWaitForTheLookup();

private:
    // A probe over a scripted socket whose attempts reach `answer`, started at this interval.
    void startProbe(int answer, int intervalMs = 1000);

    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ReachabilityProbe> m_probe;
    ScriptedConnectionProbe* m_socket = nullptr;
};

void TestReachabilityProbe::init()
{
    appSettings() = SettingsRecord{};
    appSettings().m_smtpServer = "smtp.example.org";
    appSettings().m_smtpPort = 2525;
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
}

void TestReachabilityProbe::cleanup()
{
    m_probe.reset();
    m_clock.reset();
    m_socket = nullptr;
}

void TestReachabilityProbe::startProbe(int answer, int intervalMs)
{
    auto socket = std::make_unique<ScriptedConnectionProbe>();
    socket->answer = answer;
    m_socket = socket.get();
    m_probe = std::make_unique<ReachabilityProbe>(std::move(socket), *m_clock);
    m_probe->start(intervalMs);
}

void TestReachabilityProbe::connectsAndClosesOnItsTicks()
{
    startProbe(ConnectionProbe::Connected);
    QCOMPARE(m_socket->attempts, QStringList{"smtp.example.org:2525"});
    QCOMPARE(m_probe->picture(), Picture::Resting);

    // Per tick: the picture, the attempts and the closes so far.
    QStringList trace;
    for (int i = 0; i < 11; ++i) {
        m_clock->advance(1);
        trace << letter(m_probe->picture()) + QString::number(m_socket->attempts.size()) +
                     QString::number(m_socket->closes);
    }
    // Three ticks show the state, the third closes; two ticks rest; the sixth connects again.
    QCOMPARE(trace,
             (QStringList{"C10", "C10", "R11", "R11", "R11", "C21", "C21", "R22", "R22", "R22", "C32"}));
    // Closing changes only the picture.
    m_clock->advance(2);
    QCOMPARE(m_probe->picture(), Picture::Resting);
    QCOMPARE(m_probe->toolTip(), QString("Connected to the remote host"));
}

void TestReachabilityProbe::nextAttemptUsesTheSettingsOfThatMoment()
{
    startProbe(ConnectionProbe::Connected);
    m_clock->advance(2);
    appSettings().m_smtpServer = "mail.example.net";
    appSettings().m_smtpPort = 587;
    m_clock->advance(4);
    QCOMPARE(m_socket->attempts, (QStringList{"smtp.example.org:2525", "mail.example.net:587"}));
}

void TestReachabilityProbe::stateShown_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<Picture>("picture");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("0 closed") << 0 << Picture::NotConnected << "Port closed\r\nNo active connection ";
    QTest::newRow("1 open") << 1 << Picture::NotConnected << "Port listening";
    QTest::newRow("2 listening") << 2 << Picture::NotConnected << "Listen ";
    QTest::newRow("3 pending") << 3 << Picture::NotConnected << "Waiting for connection ";
    QTest::newRow("4 resolving") << 4 << Picture::NotConnected << "Searching remote host\r\nWait... ";
    QTest::newRow("5 resolved") << 5 << Picture::NotConnected << "Remote host found\r\nConnection...";
    QTest::newRow("6 connecting") << 6 << Picture::NotConnected << "Connecting \r\nWait... ";
    QTest::newRow("7 connected") << 7 << Picture::Connected << "Connected to the remote host";
    QTest::newRow("8 closing") << 8 << Picture::NotConnected << "Connection closed by the remote host";
    QTest::newRow("9 error") << 9 << Picture::NotConnected
                             << "Connection is not possible !!!\r\nUnaccessible remote host ";
}

void TestReachabilityProbe::stateShown()
{
    QFETCH(int, state);
    QFETCH(Picture, picture);
    QFETCH(QString, toolTip);

    startProbe(state);
    QSignalSpy changed(m_probe.get(), &ReachabilityProbe::changed);
    m_clock->advance(1);
    // An attempt that failed names the server it tried.
    const QString shown =
        state == ConnectionProbe::Error ? toolTip + "\r\nsmtp.example.org, port 2525" : toolTip;
    QCOMPARE(m_probe->picture(), picture);
    QCOMPARE(m_probe->toolTip(), shown);
    QCOMPARE(changed.size(), 1);
    // The closing tick rests the picture and keeps the tooltip.
    m_clock->advance(2);
    QCOMPARE(m_probe->picture(), Picture::Resting);
    QCOMPARE(m_probe->toolTip(), shown);

    Picture described = Picture::Resting;
    QString describedTip;
    QVERIFY(ReachabilityProbe::describeState(state, &described, &describedTip));
    QCOMPARE(described, picture);
    QCOMPARE(describedTip, toolTip);
}

void TestReachabilityProbe::stateFollowedDuringTheShownTicks()
{
    startProbe(ConnectionProbe::ResolvingHost);
    m_clock->advance(1);
    QCOMPARE(m_probe->toolTip(), QString("Searching remote host\r\nWait... "));
    m_socket->setState(ConnectionProbe::Error);
    m_clock->advance(1);
    QCOMPARE(m_probe->picture(), Picture::NotConnected);
    QCOMPARE(m_probe->toolTip(),
             QString("Connection is not possible !!!\r\nUnaccessible remote host \r\nsmtp.example.org, port 2525"));
    // The server comes back: the next attempt shows it.
    m_socket->answer = ConnectionProbe::Connected;
    m_clock->advance(3);
    QCOMPARE(m_probe->picture(), Picture::Resting);
    m_clock->advance(1);
    QCOMPARE(m_socket->attempts.size(), 2);
    QCOMPARE(m_probe->picture(), Picture::Connected);
}

void TestReachabilityProbe::unknownStateChangesNothing()
{
    startProbe(ConnectionProbe::Connected);
    m_clock->advance(1);
    m_socket->setState(12);
    QSignalSpy changed(m_probe.get(), &ReachabilityProbe::changed);
    m_clock->advance(1);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_probe->picture(), Picture::Connected);
    QVERIFY(!ReachabilityProbe::describeState(12, nullptr, nullptr));
    QVERIFY(!ReachabilityProbe::describeState(-1, nullptr, nullptr));
}

void TestReachabilityProbe::zeroIntervalShowsTheOneAttemptAndLetsItGo_data()
{
    QTest::addColumn<int>("first");  // the state the attempt reaches at once
    QTest::addColumn<int>("later");  // the state it reaches afterwards; -1: none
    QTest::addColumn<Picture>("picture");
    QTest::newRow("connected at once") << int(ConnectionProbe::Connected) << -1 << Picture::Connected;
    QTest::newRow("connected later") << int(ConnectionProbe::Connecting) << int(ConnectionProbe::Connected)
                                     << Picture::Connected;
    QTest::newRow("fails later") << int(ConnectionProbe::ResolvingHost) << int(ConnectionProbe::Error)
                                 << Picture::NotConnected;
}

void TestReachabilityProbe::zeroIntervalShowsTheOneAttemptAndLetsItGo()
{
    QFETCH(int, first);
    QFETCH(int, later);
    QFETCH(Picture, picture);
    startProbe(first, 0);
    QVERIFY(!m_probe->isTicking());
    if (later >= 0) {
        // Nothing is shown while the attempt runs.
        QCOMPARE(m_probe->picture(), Picture::Resting);
        QCOMPARE(m_socket->closes, 0);
        m_socket->setState(later);
    }
    // Once the state is known it is shown and the connection goes.
    QCOMPARE(m_probe->picture(), picture);
    QVERIFY(!m_probe->toolTip().isEmpty());
    QCOMPARE(m_socket->closes, 1);
    QSignalSpy changed(m_probe.get(), &ReachabilityProbe::changed);
    m_clock->advance(20);
    QCOMPARE(m_socket->attempts, QStringList{"smtp.example.org:2525"});
    QCOMPARE(m_socket->closes, 1);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_probe->picture(), picture);
}

void TestReachabilityProbe::connectionLetGoOnceReached_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("ticking") << 1000;
    QTest::newRow("timer off") << 0;
}

void TestReachabilityProbe::connectionLetGoOnceReached()
{
    QFETCH(int, intervalMs);
    ListeningServer server;
    QVERIFY(server.listen());
    appSettings().m_smtpServer = "127.0.0.1";
    appSettings().m_smtpPort = server.port();
    m_probe = std::make_unique<ReachabilityProbe>(std::make_unique<TcpConnectionProbe>(), *m_clock);
    m_probe->start(intervalMs);
    QTRY_COMPARE(server.connections(), 1);
    // Without a tick: the server sees the connection end as soon as it was made.
    QTRY_COMPARE(server.open(), 0);
    if (intervalMs > 0)
        m_clock->advance(1);
    // What the attempt found is still what the panel tells.
    QTRY_COMPARE(m_probe->picture(), Picture::Connected);
    QCOMPARE(m_probe->toolTip(), QString("Connected to the remote host"));
    QCOMPARE(server.connections(), 1);
}

void TestReachabilityProbe::typedPortIsProbed_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << "127.0.0.1";
    QTest::newRow("name, looked up") << "localhost";
}

void TestReachabilityProbe::typedPortIsProbed()
{
    QFETCH(QString, host);
    ListeningServer server;
    QVERIFY(server.listen());
    appSettings().m_smtpServer = host + ':' + QString::number(server.port());
    appSettings().m_smtpPort = 25;
    m_probe = std::make_unique<ReachabilityProbe>(std::make_unique<TcpConnectionProbe>(), *m_clock);
    m_probe->start(1000);
    QTRY_COMPARE(server.connections(), 1);
    m_clock->advance(1);
    QTRY_COMPARE(m_probe->picture(), Picture::Connected);
}

void TestReachabilityProbe::unreachableServerIsNamed()
{
    const int port = SmtpTestServer::unusedPort();
    appSettings().m_smtpServer = "127.0.0.1:" + QString::number(port);
    appSettings().m_smtpPort = 25;
    auto socket = std::make_unique<TcpConnectionProbe>();
    TcpConnectionProbe* tcp = socket.get();
    m_probe = std::make_unique<ReachabilityProbe>(std::move(socket), *m_clock);
    m_probe->start(1000);
    QTRY_COMPARE(tcp->state(), int(ConnectionProbe::Error));
    m_clock->advance(1);
    QCOMPARE(m_probe->picture(), Picture::NotConnected);
    // The host and the port tried, under the two lines of the error.
    QCOMPARE(m_probe->toolTip(), "Connection is not possible !!!\r\nUnaccessible remote host \r\n127.0.0.1, port " +
                                     QString::number(port));
}

void TestReachabilityProbe::attemptWithoutLookupForgetsTheSlowOne_data()
{
    QTest::addColumn<QString>("typed"); // the server typed while the old name is looked up
    QTest::addColumn<QString>("named"); // how the error names it
    const QString refusing = QString::number(SmtpTestServer::unusedPort());
    QTest::newRow("address that refuses") << "127.0.0.1:" + refusing << "127.0.0.1, port " + refusing;
    QTest::newRow("no host") << "" << ", port 2525";
    QTest::newRow("port out of range") << "127.0.0.1:70000" << "127.0.0.1, port 70000";
}

void TestReachabilityProbe::attemptWithoutLookupForgetsTheSlowOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    // The old name's lookup answers 127.0.0.1, where this server waits on the old port.
    ListeningServer server;
    QVERIFY(server.listen());
    appSettings().m_smtpServer = QString::fromLatin1(kHeldLookupName) + ':' + QString::number(server.port());
    auto socket = std::make_unique<TcpConnectionProbe>();
    TcpConnectionProbe* tcp = socket.get();
    m_probe = std::make_unique<ReachabilityProbe>(std::move(socket), *m_clock);
    const int begun = heldLookupsBegun();
    m_probe->start(1000);
    QTRY_COMPARE(heldLookupsBegun(), begun + 1);
    m_clock->advance(1);
    QCOMPARE(m_probe->toolTip(), QString("Searching remote host\r\nWait... "));

    // The user types another server; the attempt after the two resting ticks takes it, while
    // the old name is still being looked up.
    appSettings().m_smtpServer = typed;
    m_clock->advance(5);
    QTRY_COMPARE(tcp->state(), int(ConnectionProbe::Error));
    m_clock->advance(1);
    const QString failed = "Connection is not possible !!!\r\nUnaccessible remote host \r\n" + named;
    QCOMPARE(m_probe->picture(), Picture::NotConnected);
    QCOMPARE(m_probe->toolTip(), failed);

    // The old name's answer comes late: nobody waits for it any longer.
    const int answered = heldLookupsAnswered();
    releaseHeldLookups();
    QTRY_COMPARE(heldLookupsAnswered(), answered + 1);
    QTest::qWait(200);
    QCOMPARE(server.connections(), 0);
    QCOMPARE(tcp->state(), int(ConnectionProbe::Error));
    QCOMPARE(m_probe->toolTip(), failed);
}

void TestReachabilityProbe::madeSocketIsTheInstalledOne()
{
    ScriptedConnectionProbe* made = nullptr;
    ReachabilityProbe::setSocketMaker([&made] {
        auto socket = std::make_unique<ScriptedConnectionProbe>();
        made = socket.get();
        return socket;
    });
    const std::unique_ptr<ConnectionProbe> socket = ReachabilityProbe::makeSocket();
    QCOMPARE(socket.get(), made);
    ReachabilityProbe::setSocketMaker(nullptr);
    QVERIFY(!qobject_cast<ScriptedConnectionProbe*>(ReachabilityProbe::makeSocket().get()));
}

void TestReachabilityProbe::quittingDoesNotWaitForTheLookup()
{
    // A name server that never answers holds the lookup for minutes; the program still ends
    // within moments of its last window.
    const EndAfterLookup end = runUntilEndAfterLookup({QString::fromLatin1(kQuitWhileLookingUp)}, 15000, 10000);
    QVERIFY(end.saidLookingUp);
    QVERIFY2(end.ended && end.milliseconds < 3000, qPrintable(QString::number(end.milliseconds)));
    QCOMPARE(end.status, QProcess::NormalExit);
    QCOMPARE(end.exitCode, 0);
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kQuitWhileLookingUp) == 0)
        return quitWhileLookingUp(argc, argv);
    QCoreApplication app(argc, argv);
    TestReachabilityProbe test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_ReachabilityProbe.moc"
