// What the mailer thread may wait on: a server that never answers, one that holds its answer to
// the message, a name lookup that never ends, the certificate file named for the server. Stop
// ends the run within seconds whatever it is, and a certificate file that is no regular file
// is refused by name before the server hears anything.
#include "sending/SendingEngine.h"

#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "SendingFixture.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "database/JetConnection.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

// A name whose lookup the system's resolver never answers, as a name server that has gone
// quiet does: the lookup below holds it until released, and no query leaves the machine.
constexpr char kStalledName[] = "lookup-stalls.test";

struct StalledLookup
{
    std::mutex lock;
    std::condition_variable released;
    bool isReleased = false;
    std::atomic_int started{0};

    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        isReleased = true;
        released.notify_all();
    }
};

StalledLookup& stalledLookup()
{
    static StalledLookup lookup;
    return lookup;
}

// Once two seconds have gone by, gives each reader left waiting on the pipe its end (a writer
// that opens and closes it at once), until the object goes: nothing stays held past a test.
class PipeReleaser
{
public:
    explicit PipeReleaser(const QString& pipe) : m_pipe(QFile::encodeName(pipe))
    {
        if (m_pipe.isEmpty())
            return;
        m_thread = std::thread([this] {
            for (int waited = 0; !m_done; waited += 50) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (waited < 2000)
                    continue;
                const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~PipeReleaser()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QByteArray m_pipe;
    std::atomic_bool m_done{false};
    std::thread m_thread;
};

} // namespace

// Stands in for the C library's lookup in this test program (libcurl's resolver thread calls
// it); every other name goes to the real one.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (node && std::strcmp(node, kStalledName) == 0) {
        StalledLookup& lookup = stalledLookup();
        ++lookup.started;
        std::unique_lock<std::mutex> guard(lookup.lock);
        lookup.released.wait_for(guard, std::chrono::seconds(60), [&lookup] { return lookup.isReleased; });
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

class TestSendingStalls : public QObject, private SendingFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopEndsTheRunWhateverTheMailerWaitsOn_data();
    void stopEndsTheRunWhateverTheMailerWaitsOn();
    void certificateFileThatIsNoRegularFileIsRefusedByName_data();
    void certificateFileThatIsNoRegularFileIsRefusedByName();

private:
};

void TestSendingStalls::initTestCase()
{
    useEnglish();
}

void TestSendingStalls::init()
{
    setUpRun();
}

void TestSendingStalls::cleanup()
{
    tearDownRun();
}

void TestSendingStalls::stopEndsTheRunWhateverTheMailerWaitsOn_data()
{
    QTest::addColumn<QString>("waitsOn");
    QTest::newRow("a server that never answers") << "silence";
    QTest::newRow("a server holding its answer to the message") << "data";
    QTest::newRow("a name lookup that never ends") << "lookup";
}

void TestSendingStalls::stopEndsTheRunWhateverTheMailerWaitsOn()
{
    QFETCH(QString, waitsOn);
    QTcpServer silent;
    SmtpTestServer server;
    StalledLookup& lookup = stalledLookup();
    lookup.isReleased = false;
    lookup.started = 0;
    if (waitsOn == "silence") {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        appSettings().m_smtpPort = silent.serverPort();
    } else if (waitsOn == "data") {
        SmtpTestServer::Options options;
        options.dataDelaySeconds = 600;
        QVERIFY2(server.start(options), qPrintable(server.errorString()));
        appSettings().m_smtpPort = server.port();
    } else {
        appSettings().m_smtpServer = kStalledName;
    }
    const QString db = makeClients(3);
    QVERIFY(!db.isEmpty());

    // The probe finds the server at once: what is tried here is the mailer's own wait.
    SendingEngine engine(document(db), false, QString(), *m_clock,
                         std::make_unique<ScriptedConnectionProbe>());
    // The lookup ends before the engine goes, whatever became of the run.
    const auto releaseLookup = qScopeGuard([&lookup] { lookup.release(); });
    engine.load();
    m_clock->advance(1);
    QVERIFY(engine.isMessageOnWire());
    const auto waiting = [&] {
        if (waitsOn == "silence")
            return silent.hasPendingConnections();
        if (waitsOn == "data")
            return engine.bar(SendingEngine::Bar::CurrentMail).label == QStringLiteral("100%");
        return lookup.started > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);
    QTest::qWait(200);
    QVERIFY(engine.isMessageOnWire());

    // Stop, with the window's one-second ticks in real time.
    const qint64 took = stopWithTicks(engine, 8000);
    QCOMPARE(engine.state(), State::Ended);
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QCOMPARE(engine.endReason(), qint32(lw::kEndCancelled));
    QCOMPARE(engine.sent(), 0);
    QVERIFY(engine.commands().close);
    // Closing the window does not wait either.
    QElapsedTimer clock;
    clock.start();
    engine.closeDown();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestSendingStalls::certificateFileThatIsNoRegularFileIsRefusedByName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe"
                          << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file";
    QTest::newRow("far larger than a certificate file") << "huge"
                                                        << "is larger than a certificate file can be";
}

void TestSendingStalls::certificateFileThatIsNoRegularFileIsRefusedByName()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    SmtpTestServer server;
    QVERIFY2(server.start(SmtpTestServer::Options::loginOverStartTls("mailer", "s3cret")),
             qPrintable(server.errorString()));
    const QString certificate = m_env->root() + "/server certificate.pem";
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(certificate).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(certificate));
    } else {
        QFile file(server.certificateFile());
        QVERIFY(file.copy(certificate));
        QVERIFY(QFile::resize(certificate, 64LL * 1024 * 1024)); // sparse
    }
    appSettings().m_smtpPort = server.port();
    appSettings().m_smtpUserName = "mailer";
    appSettings().m_smtpPassword = "s3cret";
    appSettings().m_smtpCertFile = certificate;
    const QString db = makeClients(2);
    QVERIFY(!db.isEmpty());

    // Gone after the engine: whoever still waits on the pipe then gets its end.
    const PipeReleaser releaser(kind == "pipe" ? certificate : QString());
    SendingEngine engine(document(db), false, QString(), *m_clock,
                         std::make_unique<ScriptedConnectionProbe>());
    engine.load();
    m_clock->advance(1);
    QElapsedTimer clock;
    clock.start();
    while (engine.state() != State::Ended && clock.elapsed() < 5000)
        QTest::qWait(20);
    QCOMPARE(engine.state(), State::Ended);
    QCOMPARE(engine.sent(), 0);
    // The box names the file and why; it is no failure of the connection, and neither the box,
    // the window's heading nor the report says it is one.
    QCOMPARE(m_prompter->asked().size(), 1);
    const QString said = m_prompter->asked().first().text;
    QVERIFY2(said.contains("The certificate file named in the SMTP account dialog") &&
                 said.contains(certificate) && said.contains(reason),
             qPrintable(said));
    QCOMPARE(engine.endReason(), qint32(lw::kEndCertificateUnusable));
    QCOMPARE(m_prompter->asked().first().title, QStringLiteral("The certificate file cannot be used"));
    QCOMPARE(lw::stoppedRunHeading(engine.endReason()),
             QStringLiteral("The certificate file cannot be used"));
    const QStringList lines = engine.statusList().lines();
    QVERIFY2(lines.contains(said), qPrintable(lines.join('|')));
    QVERIFY(!said.contains("Connection failed"));
    for (const QString& line : lines)
        QVERIFY2(!line.contains("Connection failed"), qPrintable(line));
    // Nothing reached the server: no login, no message.
    QVERIFY(server.authAttempts().isEmpty());
    QVERIFY(server.messages().isEmpty());
    clock.restart();
    engine.closeDown();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestSendingStalls)
#include "test_SendingStalls.moc"
