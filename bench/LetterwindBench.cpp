// Drives one mass mailing through the program, either through its sending engine alone or
// through the sending window (offscreen), and prints what the benchmark compares: messages per
// second, time to the first message and peak resident memory.
//
//   letterwind_bench make-db <file> <count> [<folder>]
//                        the recipients table the peers share; with a folder, each recipient
//                        also gets a file of its own there, named by the field Attachment
//   letterwind_bench template
//                        the subject and body, for the peers
//   letterwind_bench sample <file> <out> [options]
//                        the first recipient's message as the mailing composes it, with LF line
//                        ends (for smtp-source -F); prints its size as it goes out
//   letterwind_bench send <file> <port> [options]
//                        the mailing, to an SMTP server on 127.0.0.1
// options:
//   --static <path>      the file attached to every message
//   --merged <field>     the file named by the recipient's field attached to each message
//   --window             the run is driven by the sending window rather than the engine alone

#include "common/Prompter.h"
#include "database/JetConnection.h"
#include "sending/AttachmentList.h"
#include "sending/SendingWindow.h"
#include "sending/PlaceHolders.h"
#include "sending/SendOneMail.h"
#include "sending/SendingClock.h"
#include "sending/SendingDocument.h"
#include "sending/SendingEngine.h"
#include "sending/TcpConnectionProbe.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <limits>
#include <memory>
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

struct Options
{
    QString staticAttachment;
    QString mergedField;
    bool window = false;
    bool ok = true;
};

Options parseOptions(const QStringList& args, int first)
{
    Options o;
    for (int i = first; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--static") && i + 1 < args.size())
            o.staticAttachment = args[++i];
        else if (args[i] == QLatin1String("--merged") && i + 1 < args.size())
            o.mergedField = args[++i];
        else if (args[i] == QLatin1String("--window"))
            o.window = true;
        else
            o.ok = false;
    }
    return o;
}

// Processor time of the whole program (every thread) so far, user and system.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

// A recipient's own file: a few KB that differ from one recipient to the next.
bool writeRecipientFile(const QString& path, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = "%PDF-1.4\n% statement " + QByteArray::number(index) + '\n';
    quint32 state = 2166136261u ^ quint32(index);
    while (bytes.size() < 3000) {
        state = state * 16777619u + 12345u;
        bytes.append(char(state >> 24));
    }
    return file.write(bytes) == bytes.size();
}

int makeDatabase(const QString& path, int count, const QString& folder)
{
    QString error;
    const auto db = lw::JetConnection::create(path, &error);
    if (!db) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    if (!db->exec(
            QStringLiteral("CREATE TABLE Recipients (Id INTEGER, FirstName TEXT(50), LastName TEXT(50), "
                           "Email TEXT(100), Town TEXT(50), Company TEXT(80), Attachment TEXT(255))"))) {
        QTextStream(stderr) << db->lastError() << '\n';
        return 1;
    }
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    static const QString towns[] = {QStringLiteral("Saint-\u00c9tienne"), QStringLiteral("Troms\u00f8"),
                                    QStringLiteral("A Coru\u00f1a"), QStringLiteral("Li\u00e8ge")};
    QSqlDatabase sql = db->database();
    sql.transaction();
    for (int i = 0; i < count; ++i) {
        QVariant attachment;
        if (!folder.isEmpty()) {
            const QString file = QDir(folder).filePath(QStringLiteral("statement-%1.pdf").arg(i + 1));
            if (!writeRecipientFile(file, i)) {
                QTextStream(stderr) << "cannot write " << file << '\n';
                return 1;
            }
            attachment = file;
        }
        if (!db->exec(QStringLiteral("INSERT INTO Recipients VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {i + 1, QStringLiteral("Zo\u00eb%1").arg(i), QStringLiteral("O'Brien-%1").arg(i),
                       QStringLiteral("user%1@example.org").arg(i), towns[i % 4],
                       QStringLiteral("Caf\u00e9 & Co %1").arg(i % 97), attachment})) {
            QTextStream(stderr) << db->lastError() << '\n';
            return 1;
        }
    }
    sql.commit();
    return 0;
}

// The settings and the document of the mailing, as a user sets them up.
lw::SendingDocument setUpMailing(const QString& path, int port, const Options& options)
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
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
    if (!options.staticAttachment.isEmpty())
        d.attachments.append(lw::MailAttachment{QFileInfo(options.staticAttachment).absoluteFilePath()});
    if (!options.mergedField.isEmpty())
        d.attachments.append(
            lw::MailAttachment{QLatin1Char('[') + options.mergedField + QLatin1Char(']'), false, true});
    return d;
}

// The first recipient's message, composed as the run composes it.
int writeSample(const QString& path, const QString& out, const Options& options)
{
    const lw::SendingDocument d = setUpMailing(path, 25, options);
    QString error;
    const auto db = lw::JetConnection::open(path, &error);
    if (!db) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    auto query = db->select(QStringLiteral("SELECT * FROM Recipients"));
    if (!query || !query->next()) {
        QTextStream(stderr) << "no recipient\n";
        return 1;
    }
    const QSqlRecord record = query->record();
    const auto attachments = lw::makeAttachmentList(d.attachments, false, record, {}, &error);
    if (!attachments) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    lw::SmtpMailer mail;
    auto composing =
        lw::composeOneMail(mail, lw::replacePlaceHolders(d.body, record, lw::NullField::Empty),
                           record.value(d.databaseField).toString().trimmed(),
                           lw::replacePlaceHolders(d.fromMail.trimmed(), record, lw::NullField::Empty),
                           lw::replacePlaceHolders(d.fromName.trimmed(), record, lw::NullField::Empty),
                           lw::replacePlaceHolders(d.subject.trimmed(), record, lw::NullField::Empty),
                           *attachments, d.isHtml, d.priorityIndex, d.isReceipt, &error);
    const auto job = composing ? composing->take(&error) : std::nullopt;
    if (!job || job->messageFile) {
        QTextStream(stderr) << "cannot compose the sample: " << error << '\n';
        return 1;
    }
    QFile file(out);
    QByteArray lf = job->message;
    lf.replace("\r\n", "\n");
    if (!file.open(QIODevice::WriteOnly) || file.write(lf) != lf.size()) {
        QTextStream(stderr) << "cannot write " << out << '\n';
        return 1;
    }
    QTextStream(stdout) << job->message.size() << '\n';
    return 0;
}

int sendMailing(const QString& path, int port, const Options& options)
{
    QTemporaryDir home;
    qputenv("LETTERWIND_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    AnswerOk prompter;
    lw::Prompter::setInstance(&prompter);
    lw::SendingDocument d = setUpMailing(path, port, options);

    QElapsedTimer clock;
    std::unique_ptr<lw::SendingEngine> ownEngine;
    lw::SendingWindow* window = nullptr;
    lw::SendingEngine* engine = nullptr;
    clock.start();
    if (options.window) {
        window = lw::SendingWindow::showFor(std::move(d), nullptr, false);
        engine = window ? window->engine() : nullptr;
        if (!engine) {
            QTextStream(stderr) << "the sending window did not open\n";
            return 1;
        }
    } else {
        ownEngine =
            std::make_unique<lw::SendingEngine>(std::move(d), false, QString(), lw::SendingClock::instance(),
                                                std::make_unique<lw::TcpConnectionProbe>());
        engine = ownEngine.get();
    }
    qint64 sendingStartNs = -1, firstSentNs = -1, lastNs = -1;
    double startCpu = 0, lastCpu = -1;
    QObject::connect(engine, &lw::SendingEngine::viewChanged, engine, [&] {
        if (sendingStartNs < 0 && engine->state() == lw::SendingEngine::State::Sending) {
            sendingStartNs = clock.nsecsElapsed();
            startCpu = processorSeconds();
        }
        if (firstSentNs < 0 && engine->sent() > 0)
            firstSentNs = clock.nsecsElapsed();
        if (lastNs < 0 && engine->state() == lw::SendingEngine::State::Finishing) {
            lastNs = clock.nsecsElapsed();
            lastCpu = processorSeconds();
        }
    });
    // exit() rather than quit(), which would close the window too.
    QObject::connect(
        engine, &lw::SendingEngine::ended, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    if (!options.window)
        engine->load();
    QCoreApplication::exec();
    if (lastNs < 0) {
        lastNs = clock.nsecsElapsed();
        lastCpu = processorSeconds();
    }

    const double seconds = double(lastNs - sendingStartNs) / 1e9;
    const qint32 reason = engine->endReason();
    QTextStream out(stdout);
    out << "sent=" << engine->sent() << " bad=" << engine->bad() << " total=" << engine->total()
        << " end=" << reason << " seconds=" << QString::number(seconds, 'f', 3)
        << " rate=" << QString::number(engine->sent() / seconds, 'f', 1)
        << " first_ms=" << QString::number(double(firstSentNs) / 1e6, 'f', 1)
        << " probe_ms=" << QString::number(double(sendingStartNs) / 1e6, 'f', 1)
        << " cpu_us_per_msg=" << QString::number((lastCpu - startCpu) * 1e6 / qMax(1, engine->sent()), 'f', 0)
        << " peak_kib=" << peakResidentKiB() << '\n';
    // What the run keeps: with the sending window still open, and once it is closed.
    out << "rss_ended_kib=" << residentKiB();
    if (window)
        window->close();
    else
        engine->closeDown();
    out << " rss_closed_kib=" << residentKiB() << '\n';
    lw::Prompter::setInstance(nullptr);
    return reason == lw::kEndFinished ? 0 : 1;
}

int usage()
{
    QTextStream(stderr)
        << "usage: letterwind_bench make-db FILE COUNT [FOLDER] | template | sample FILE OUT [options]"
           " | send FILE PORT [options]\n"
           "options: --static PATH, --merged FIELD, --window\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The sending window needs a widget application (offscreen unless told otherwise); the
    // engine alone runs in a plain one, as the crash tests' headless mailing does.
    bool window = false;
    for (int i = 1; i < argc; ++i)
        window = window || QByteArray(argv[i]) == "--window";
    std::unique_ptr<QCoreApplication> app;
    if (window) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QStringList args = app->arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("make-db") && (args.size() == 4 || args.size() == 5))
        return makeDatabase(args[2], args[3].toInt(), args.value(4));
    if (command == QLatin1String("template") && args.size() == 2) {
        // Subject on the first line, the body after it.
        QTextStream(stdout) << kSubject << '\n' << bodyTemplate();
        return 0;
    }
    if (command == QLatin1String("sample") && args.size() >= 4) {
        const Options options = parseOptions(args, 4);
        return options.ok && !options.window ? writeSample(args[2], args[3], options) : usage();
    }
    if (command == QLatin1String("send") && args.size() >= 4) {
        const Options options = parseOptions(args, 4);
        return options.ok ? sendMailing(args[2], args[3].toInt(), options) : usage();
    }
    return usage();
}
