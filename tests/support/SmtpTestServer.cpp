/*
 * Runs a mail server as a child process and reports what reached it. start() launches a Python
 * script and learns the port from its first output line; startSink() picks the port itself and
 * launches smtp-sink on it. Both share one process object, so each first stops whatever is
 * running. The script's results come back through files in outFolder(), read afresh on each call,
 * while sinkCounters() parses the sink's standard output. A failed start returns false and leaves
 * the reason in m_error.
 */
#include "SmtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Debian's Python, whatever else is on the path: it is the one that has aiosmtpd.
const char* const kPython = "/usr/bin/python3";
const char* const kSmtpSink = "/usr/sbin/smtp-sink";
constexpr int kStartTimeoutMs = 15000;

// Looks beside this source file first. The path in __FILE__ is fixed when compiling, so the
// environment variable serves when the sources are elsewhere at run time.
QString scriptPath()
{
    const QString beside = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/smtp_test_server.py";
    if (QFileInfo::exists(beside))
        return beside;
    return qEnvironmentVariable("LETTERWIND_TEST_SOURCE_DIR") + "/support/smtp_test_server.py";
}

} // namespace

// The modifier runs in the child between fork and exec. Linux sends the signal when the thread
// that forked ends, not the whole process, so the thread that starts the server must outlive its
// use.
SmtpTestServer::SmtpTestServer()
{
    QDir().mkpath(outFolder());
    // A test that crashes takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

SmtpTestServer::~SmtpTestServer()
{
    stop();
}

QString SmtpTestServer::outFolder() const
{
    return m_dir.path() + "/out";
}

bool SmtpTestServer::makeCertificate()
{
    const QString key = m_dir.path() + "/key.pem";
    m_certificate = m_dir.path() + "/cert.pem";
    QProcess openssl;
    // The key has no passphrase (-nodes), so the server can load it unattended. The address and
    // localhost are both listed as alternative names, since TLS clients match the host against
    // those.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", m_certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    // waitForFinished() is also false when openssl could not be started at all, so this one check
    // covers a missing program, a timeout and a failed run.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = "openssl could not make the test certificate: " +
                  QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool SmtpTestServer::start()
{
    return start(Options());
}

bool SmtpTestServer::start(const Options& options)
{
    stop();
    QStringList arguments{scriptPath(), "--out", outFolder()};
    if (options.startTls) {
        if (!makeCertificate())
            return false;
        arguments << "--cert" << m_certificate << "--key" << (m_dir.path() + "/key.pem");
    }
    // From here on, an option left empty, zero or false adds no argument, so the script's own
    // default applies.
    if (!options.userName.isEmpty())
        arguments << "--user" << options.userName << "--password" << options.password;
    if (options.authWithoutTls)
        arguments << "--auth-without-tls";
    if (!options.authRefusal.isEmpty())
        arguments << "--auth-refusal" << options.authRefusal;
    if (!options.rejectPattern.isEmpty())
        arguments << "--reject" << options.rejectPattern;
    if (options.dataDelaySeconds > 0)
        arguments << "--data-delay" << QString::number(options.dataDelaySeconds);
    if (options.limitPerConnection > 0)
        arguments << "--limit-per-connection" << QString::number(options.limitPerConnection);
    if (!options.closeAfterAccept.isEmpty())
        arguments << "--close-after-accept" << options.closeAfterAccept;
    if (options.dropAfterData)
        arguments << "--drop-after-data";
    if (options.smtpUtf8)
        arguments << "--smtputf8";

    // Standard output must carry the port line alone; errors stay apart and can be quoted in
    // m_error.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QString::fromLatin1(kPython), arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("%1 could not be started").arg(kPython);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 200 ms for a full line, and gives up early if the script exits, rather
    // than sitting out the 15 seconds.
    while (!m_process.canReadLine() && clock.elapsed() < kStartTimeoutMs &&
           m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    // A line "8025" gives port 8025. No line, or one that is no number, gives 0 and is handled as
    // a failed start.
    m_port = m_process.readLine().trimmed().toInt();
    if (m_port <= 0) {
        m_error =
            "the test SMTP server did not start: " + QString::fromLocal8Bit(m_process.readAllStandardError());
        stop();
        return false;
    }
    return true;
}

bool SmtpTestServer::startSink()
{
    stop();
    // The sink takes its port as an argument and does not report one, so it has to be chosen
    // beforehand.
    m_port = unusedPort();
    QStringList arguments{"-c"};
    if (::geteuid() == 0)
        arguments << "-u"
                  << "nobody"; // it refuses to run as root otherwise
    // With -c the sink prints the running counters that sinkCounters() reads; 256 is its listen
    // backlog.
    arguments << QStringLiteral("127.0.0.1:%1").arg(m_port) << "256";
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QString::fromLatin1(kSmtpSink), arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("%1 could not be started").arg(kSmtpSink);
        return false;
    }
    // Ready once it answers; that probe is a session of its own, left out of the counters.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartTimeoutMs && m_process.state() == QProcess::Running) {
        // Each try needs a fresh socket. Only a probe that connected is counted, because a refused
        // one opens no session at the sink.
        QTcpSocket probe;
        probe.connectToHost(host(), quint16(m_port));
        if (probe.waitForConnected(500)) {
            probe.disconnectFromHost();
            ++m_probeSessions;
            return true;
        }
        // A refusal on the loopback address comes back at once, so without this pause the loop
        // would spin.
        QThread::msleep(50);
    }
    m_error = "smtp-sink did not start: " + QString::fromLocal8Bit(m_process.readAllStandardError());
    stop();
    return false;
}

// Asks the process to end and kills it after five seconds. With nothing running it does nothing,
// so it can be called at any time, as both start methods and the destructor do.
void SmtpTestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QList<SmtpTestServer::Received> SmtpTestServer::messages() const
{
    QDir out(outFolder());
    QStringList names = out.entryList({"*.json"}, QDir::Files);
    // Sorted by number, since by name "10.json" would come before "9.json".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section('.', 0, 0).toInt() < b.section('.', 0, 0).toInt();
    });
    QList<Received> list;
    for (const QString& name : names) {
        QFile meta(out.filePath(name));
        QFile eml(out.filePath(name.section('.', 0, 0) + ".eml"));
        // A message is two files with the same number, the JSON data and the raw bytes. It is left
        // out unless both can be opened.
        if (!meta.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        Received r;
        r.bytes = eml.readAll();
        r.mailFrom = o.value("mail_from").toString();
        for (const QJsonValue& v : o.value("mail_options").toArray())
            r.mailOptions << v.toString();
        for (const QJsonValue& v : o.value("rcpt_tos").toArray())
            r.recipients << v.toString();
        r.connection = o.value("connection").toInt();
        r.authenticated = o.value("authenticated").toBool();
        r.tls = o.value("tls").toBool();
        list << r;
    }
    return list;
}

int SmtpTestServer::connectionCount() const
{
    QFile log(outFolder() + "/connections.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts line ends, so an entry counts once its newline is written. A log that does not exist
    // yet gives 0.
    return int(log.readAll().count('\n'));
}

int SmtpTestServer::mailCommandCount() const
{
    QFile log(outFolder() + "/mail.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count('\n'));
}

QStringList SmtpTestServer::authAttempts() const
{
    QFile log(outFolder() + "/auth.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

SmtpTestServer::SinkCounters SmtpTestServer::sinkCounters()
{
    // The output is gathered over all calls, so a counter line split between two reads is still
    // matched when the rest arrives.
    m_sinkOutput += m_process.readAllStandardOutput();
    static const QRegularExpression line(QStringLiteral("sess=(\\d+) quit=(\\d+) mesg=(\\d+)"));
    SinkCounters counters;
    auto it = line.globalMatch(QString::fromLatin1(m_sinkOutput));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The loop overwrites the counters at each match, so the latest line wins. With one probe,
        // "sess=3 quit=2 mesg=2" gives 2 sessions, 2 quits and 2 messages; quits need no
        // correction, as the probe disconnects without sending QUIT.
        counters.sessions = m.captured(1).toInt() - m_probeSessions;
        counters.quits = m.captured(2).toInt();
        counters.messages = m.captured(3).toInt();
    }
    return counters;
}

int SmtpTestServer::unusedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. The listener closes when the function returns,
    // which frees the port for the sink to bind.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}
