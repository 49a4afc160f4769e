// Drives one mass mailing through the program's own sending engine, as the sending window
// does, and prints what the benchmark compares: messages per second, time to the first
// message and peak resident memory.
//
//   letterwind_bench make-db <file> <count>   the recipients table the peers share
//   letterwind_bench template                 the subject and body, for the peers
//   letterwind_bench send <file> <port> [attachment]
//                                             the mailing, to an SMTP server on 127.0.0.1, with
//                                             the file attached to every message

#include "common/Prompter.h"
#include "database/JetConnection.h"
#include "sending/SendingClock.h"
#include "sending/SendingDocument.h"
#include "sending/SendingEngine.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Five place-holders, a UTF-8 subject and an HTML body of a common newsletter's size.
const QString kSubject = QStringLiteral("[FirstName], vos nouvelles de [Town] \u2014 \u00e9t\u00e9 2024");

QString bodyTemplate()
{
    QString body = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\r\n"
                                  "<p>Dear [FirstName] [LastName],</p>\r\n"
                                  "<p>Here is the news of our shop in [Town] for [Company].</p>\r\n");
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("<p>Paragraph %1: our summer range has arrived, with prices that stay "
                               "low all season long and a warm welcome in every shop.</p>\r\n")
                    .arg(i + 1);
    body += QStringLiteral("<p>This message was sent to [Email].</p>\r\n</body></html>\r\n");
    return body;
}

class AnswerOk final : public lw::Prompter
{
public:
    Answer message(const QString&, Buttons, Icon, const QString&) override { return Answer::Ok; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory now, after the run: what it keeps.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int makeDatabase(const QString& path, int count)
{
    QString error;
    const auto db = lw::JetConnection::create(path, &error);
    if (!db) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    if (!db->exec(QStringLiteral("CREATE TABLE Recipients (Id INTEGER, FirstName TEXT(50), LastName TEXT(50), "
                                 "Email TEXT(100), Town TEXT(50), Company TEXT(80))"))) {
        QTextStream(stderr) << db->lastError() << '\n';
        return 1;
    }
    static const QString towns[] = {QStringLiteral("Saint-\u00c9tienne"), QStringLiteral("Troms\u00f8"),
                                    QStringLiteral("A Coru\u00f1a"), QStringLiteral("Li\u00e8ge")};
    QSqlDatabase sql = db->database();
    sql.transaction();
    for (int i = 0; i < count; ++i) {
        if (!db->exec(QStringLiteral("INSERT INTO Recipients VALUES (?, ?, ?, ?, ?, ?)"),
                      {i + 1, QStringLiteral("Zo\u00eb%1").arg(i), QStringLiteral("O'Brien-%1").arg(i),
                       QStringLiteral("user%1@example.org").arg(i), towns[i % 4],
                       QStringLiteral("Caf\u00e9 & Co %1").arg(i % 97)})) {
            QTextStream(stderr) << db->lastError() << '\n';
            return 1;
        }
    }
    sql.commit();
    return 0;
}

int sendMailing(const QString& path, int port, const QString& attachment)
{
    QTemporaryDir home;
    qputenv("LETTERWIND_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    lw::text::setCurrentLanguage(lw::text::Language::English);
    AnswerOk prompter;
    lw::Prompter::setInstance(&prompter);

    lw::SettingsRecord& s = lw::appSettings();
    s.m_smtpServer = QStringLiteral("127.0.0.1");
    s.m_smtpPort = port;
    s.m_mailsPerGroup = std::numeric_limits<qint32>::max(); // one group of every recipient
    s.m_hourInterval = 0;
    s.m_minInterval = 0;
    s.m_updateDatabaseWhileSending = true;
    s.m_emailValidation = 1;

    lw::SendingDocument d;
    d.fromName = QStringLiteral("[Company] news");
    d.fromMail = QStringLiteral("news@example.org");
    d.subject = kSubject;
    d.body = bodyTemplate();
    d.isHtml = true;
    d.priorityIndex = 1;
    d.databasePath = path;
    d.databaseTable = QStringLiteral("Recipients");
    d.databaseField = QStringLiteral("Email");
    if (!attachment.isEmpty())
        d.attachments.append(lw::MailAttachment{attachment});

    lw::SendingEngine engine(d, false, QString(), lw::SendingClock::instance(),
                             std::make_unique<lw::TcpConnectionProbe>());
    QElapsedTimer clock;
    qint64 sendingStartNs = -1, firstSentNs = -1, lastNs = -1;
    QObject::connect(&engine, &lw::SendingEngine::viewChanged, &engine, [&] {
        if (sendingStartNs < 0 && engine.state() == lw::SendingEngine::State::Sending)
            sendingStartNs = clock.nsecsElapsed();
        if (firstSentNs < 0 && engine.sent() > 0)
            firstSentNs = clock.nsecsElapsed();
        if (lastNs < 0 && engine.state() == lw::SendingEngine::State::Finishing)
            lastNs = clock.nsecsElapsed();
    });
    QObject::connect(&engine, &lw::SendingEngine::ended, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    clock.start();
    engine.load();
    QCoreApplication::exec();
    if (lastNs < 0)
        lastNs = clock.nsecsElapsed();

    const double seconds = double(lastNs - sendingStartNs) / 1e9;
    QTextStream out(stdout);
    out << "sent=" << engine.sent() << " bad=" << engine.bad() << " total=" << engine.total()
        << " end=" << engine.endReason() << " seconds=" << QString::number(seconds, 'f', 3)
        << " rate=" << QString::number(engine.sent() / seconds, 'f', 1)
        << " first_ms=" << QString::number(double(firstSentNs) / 1e6, 'f', 1)
        << " probe_ms=" << QString::number(double(sendingStartNs) / 1e6, 'f', 1)
        << " peak_kib=" << peakResidentKiB() << '\n';
    // What the run keeps: with the sending window still open, and once it is closed.
    out << "rss_ended_kib=" << residentKiB();
    engine.closeDown();
    out << " rss_closed_kib=" << residentKiB() << '\n';
    lw::Prompter::setInstance(nullptr);
    return engine.endReason() == lw::kEndFinished ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("make-db") && args.size() == 4)
        return makeDatabase(args[2], args[3].toInt());
    if (command == QLatin1String("template")) {
        // Subject on the first line, the body after it.
        QTextStream(stdout) << kSubject << '\n' << bodyTemplate();
        return 0;
    }
    if (command == QLatin1String("send") && (args.size() == 4 || args.size() == 5))
        return sendMailing(args[2], args[3].toInt(), args.value(4));
    QTextStream(stderr) << "usage: letterwind_bench make-db FILE COUNT | template | send FILE PORT [ATTACHMENT]\n";
    return 2;
}
