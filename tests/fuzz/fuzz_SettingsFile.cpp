// The settings file, as another tool or a hand edit may leave it: one value per line of the
// input, given in turn to each value the start-up reads (the server, the numeric and yes/no
// values, the default sender and the recent files), then read by the program's start-up.
// Whatever they hold, the settings stay within what the program can use, and what the program
// writes back of them reads back the same. Where the file states a value plainly (a plain word,
// address or path, or a whole number), the start-up must have taken that value under its rule,
// worked out here from the text itself: an entry left unread, read from another entry or held
// to a limit one off fails the run. (The parsers of single values are fuzzed on their own, far
// faster, by fuzz_SettingsValues.)
#include "FuzzSupport.h"
#include "ScriptedPrompter.h"

#include "settings/Registry.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "settings/SmtpServerAddress.h"
#include "shell/Startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>
#include <optional>

namespace {

// Each value the start-up reads from the file, in the file's sections. The server comes
// first: a value with an open quote runs on over the lines behind it, as QSettings reads such
// a file.
const lw::RegValue kValues[] = {
    lw::reg::sSMTP,
    lw::reg::DontViewTip,
    lw::reg::nTipPos,
    lw::reg::isNotHtml,
    lw::reg::isSaveHeader,
    lw::reg::nSMTPPort,
    lw::reg::nMiliSecCheckConnect,
    lw::reg::isUpdateDbDuringSending,
    lw::reg::nMinInterval,
    lw::reg::nHourInterval,
    lw::reg::nMailInGroup,
    lw::reg::isMsgForPic,
    lw::reg::isMsgForFormat,
    lw::reg::sFromName,
    lw::reg::sFromMail,
    lw::reg::isUseDynamicAttachment,
    lw::reg::EmailValidation,
    lw::reg::DefaultSign,
    {lw::reg::kRecentFileList, "File1"},
    {lw::reg::kRecentFileList, "File2"},
    {lw::reg::kRecentFileList, "File3"},
    {lw::reg::kRecentFileList, "File4"},
};

// What the start-up answers when the file names no server.
const QString kTypedServer = QStringLiteral("smtp.example.org:587");

// The settings file with the values in their sections, as a text editor would leave it.
void writeSettingsFile(const QList<QByteArray>& lines)
{
    QByteArray ini;
    QByteArray section;
    int i = 0;
    for (const lw::RegValue& value : kValues) {
        if (section != value.section) {
            section = value.section;
            ini += '[' + section + "]\n";
        }
        ini += QByteArray(value.name) + '=' + lines.at(i++ % lines.size()) + '\n';
    }
    QDir().mkpath(QFileInfo(lw::registryFilePath()).absolutePath());
    QFile file(lw::registryFilePath());
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini) == ini.size(),
                "the settings file can be written");
    // Qt keeps each settings file it read in memory and reads it again only when its size or
    // its time of change differ from those of its own last write. The program's last write
    // (the values written back below) and this one come within the same millisecond, so a file
    // of the same size would go unread: each file gets a time of its own, long past, that no
    // write of Qt's can have (set once the bytes are out of QFile's buffer, or writing them
    // would change it again).
    static qint64 written = 0;
    fuzz::check(file.flush() && file.setFileTime(QDateTime::fromSecsSinceEpoch(946684800 + ++written, Qt::UTC),
                                 QFileDevice::FileModificationTime),
                "the settings file's time can be set");
}

// A value the file states plainly: what the settings file reader must give for it, since it holds
// nothing the file's syntax treats apart (quotes, escapes, lists, comments, blanks around it,
// line breaks, "@" forms). Nothing for any other text.
std::optional<QString> plainValue(const QByteArray& line)
{
    static const QRegularExpression plain(
        QStringLiteral("^([A-Za-z0-9.:/+_&-]([A-Za-z0-9 .:/+_&@-]*[A-Za-z0-9.:/+_&@-])?)?\\z"));
    const QString text = QString::fromLatin1(line);
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return text;
}

// A whole number written plainly in decimal ("-12", "+7", "05"), when it is one.
std::optional<qint64> statedWhole(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,15}\\z"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// A text with no digit at all: no number under any reading.
bool statesNoNumber(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z ]*\\z"));
    return letters.match(text).hasMatch();
}

bool within(qint64 n, qint64 low, qint64 high)
{
    return n >= low && n <= high;
}

QString describe(const lw::SettingsRecord& s, const QStringList& recentFiles)
{
    return QStringList{s.m_smtpServer, QString::number(s.m_smtpPort), s.m_fromName, s.m_fromMail}.join(
               QLatin1Char('\n')) +
           QLatin1Char('\n') + recentFiles.join(QLatin1Char('\n'));
}

// Each entry the file states plainly (and every entry before it too, since an odd text may run
// on over the lines behind it) against what the start-up took.
void checkStatedValues(const QList<QByteArray>& lines, const lw::SettingsRecord& s, int slot, bool asked)
{
    const lw::SettingsRecord untouched;
    const QString shown =
        QStringList{s.m_smtpServer,
                    QStringLiteral("showTips %1 tipPos %2 html %3 saveHeader %4 port %5 check %6")
                        .arg(s.m_showTips)
                        .arg(s.m_tipPosition)
                        .arg(s.m_html)
                        .arg(s.m_saveHeader)
                        .arg(s.m_smtpPort)
                        .arg(s.m_connectCheckInterval),
                    QStringLiteral("update %1 min %2 hour %3 group %4 pic %5 format %6")
                        .arg(s.m_updateDatabaseWhileSending)
                        .arg(s.m_minInterval)
                        .arg(s.m_hourInterval)
                        .arg(s.m_mailsPerGroup)
                        .arg(s.m_askForPicture)
                        .arg(s.m_askForFormat),
                    s.m_fromName,
                    s.m_fromMail,
                    QStringLiteral("dynamic %1 validation %2 sign %3")
                        .arg(s.m_dynamicAttachments)
                        .arg(s.m_emailValidation)
                        .arg(slot)}
            .join(QLatin1Char('\n'));
    for (int i = 0; i < int(std::size(kValues)); ++i) {
        const std::optional<QString> value = plainValue(lines.at(i % lines.size()));
        if (!value)
            return;
        const QString& text = *value;
        const std::optional<qint64> n = statedWhole(text);
        const bool none = statesNoNumber(text);
        const QByteArray name = kValues[i].name;
        const QString detail =
            QString::fromLatin1(name) + QStringLiteral(" = ") + text + QLatin1Char('\n') + shown;
        const auto expect = [&](bool holds) {
            fuzz::check(holds, "each entry the file states is taken under its rule", detail);
        };
        if (name == "sSMTP") {
            expect(text.isEmpty() ? asked && s.m_smtpServer == kTypedServer
                                  : !asked && s.m_smtpServer == text);
        } else if (name == "DontViewTip") {
            if (n || none)
                expect(s.m_showTips == (n.value_or(0) == 0));
        } else if (name == "nTipPos") {
            if (n || none)
                expect(s.m_tipPosition == (n && within(*n, -32768, 32767) ? *n : 0));
        } else if (name == "isNotHtml") {
            // A number: 0 is HTML, any other is plain text; no number at all is HTML.
            if (n || none)
                expect(s.m_html == (!n || *n == 0));
        } else if (name == "isSaveHeader") {
            if (n || none)
                expect(s.m_saveHeader == (!n || *n != 0));
        } else if (name == "nSMTPPort") {
            if (n || text.isEmpty())
                expect(s.m_smtpPort == (n && within(*n, 1, 65535) ? *n : 25));
        } else if (name == "nMiliSecCheckConnect") {
            if (n || text.isEmpty())
                expect(s.m_connectCheckInterval == (n && within(*n, 0, 32767) ? *n : 1000));
        } else if (name == "isUpdateDbDuringSending") {
            expect(s.m_updateDatabaseWhileSending == !(text.isEmpty() || text == QLatin1String("0")));
        } else if (name == "nMinInterval") {
            if (n || none)
                expect(s.m_minInterval == (n && within(*n, std::numeric_limits<qint32>::min(),
                                                       std::numeric_limits<qint32>::max())
                                               ? *n
                                               : 5));
        } else if (name == "nHourInterval") {
            if (n || none)
                expect(s.m_hourInterval == (n && within(*n, std::numeric_limits<qint32>::min(),
                                                        std::numeric_limits<qint32>::max())
                                                ? *n
                                                : 0));
        } else if (name == "nMailInGroup") {
            if (n || none)
                expect(s.m_mailsPerGroup ==
                       (n && within(*n, 1, std::numeric_limits<qint32>::max()) ? *n : 50));
        } else if (name == "isMsgForPic") {
            if (n || none)
                expect(s.m_askForPicture == (!n || *n == 1));
        } else if (name == "isMsgForFormat") {
            if (n || none)
                expect(s.m_askForFormat == (!n || *n == 1));
        } else if (name == "sFromName") {
            expect(s.m_fromName == text);
        } else if (name == "sFromMail") {
            expect(s.m_fromMail == text);
        } else if (name == "isUseDynamicAttachment") {
            if (n || none)
                expect(s.m_dynamicAttachments == (n == 1 ? true : untouched.m_dynamicAttachments));
        } else if (name == "EmailValidation") {
            if (n || none)
                expect(s.m_emailValidation == (text.isEmpty() ? untouched.m_emailValidation
                                               : n == 1       ? 1
                                                              : 0));
        } else if (name == "Default Sign") {
            if (n || none)
                expect(slot == (n && within(*n, 0, lw::sign::kSlotCount - 1) ? *n : 0));
        } else {
            const int file = QString::fromLatin1(name).mid(4).toInt() - 1;
            expect(lw::startup::readRecentFiles().value(file) == text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> lines = fuzz::bytes(data, size).split('\n');
    writeSettingsFile(lines);
    ScriptedPrompter prompter;
    prompter.answerText(kTypedServer);
    lw::SettingsRecord s;
    fuzz::check(lw::startup::loadRegistrySettings(s) == lw::startup::Outcome::Continue,
                "the start-up goes on whatever the values hold");
    fuzz::check(!s.m_smtpServer.isEmpty(), "the start-up has a server");
    if (!prompter.asked().isEmpty())
        fuzz::check(s.m_smtpServer == kTypedServer && lw::reg::sSMTP.read() == kTypedServer,
                    "a server typed at the start is the one taken and kept", s.m_smtpServer);
    fuzz::check(s.m_smtpPort >= 1 && s.m_smtpPort <= 65535, "the SMTP port is a port",
                QString::number(s.m_smtpPort));
    fuzz::check(s.m_connectCheckInterval >= 0, "the reachability interval is not negative",
                QString::number(s.m_connectCheckInterval));
    fuzz::check(s.m_mailsPerGroup >= 1, "a group holds at least one message",
                QString::number(s.m_mailsPerGroup));
    const int slot = lw::sign::readDefaultSlot();
    fuzz::check(slot >= 0 && slot < lw::sign::kSlotCount, "the default signature is a slot",
                QString::number(slot));

    checkStatedValues(lines, s, slot, !prompter.asked().isEmpty());

    // The server is reached on a port it can listen on, or the text names the port that is not.
    QString problem;
    const auto typed = lw::SmtpServerAddress::fromText(s.m_smtpServer, s.m_smtpPort, &problem);
    const lw::SmtpServerAddress server = lw::smtpServerOf(s);
    fuzz::check(typed.has_value() == problem.isEmpty(), "a server is either taken or refused with a message",
                s.m_smtpServer);
    const fuzz::StatedServer stated =
        fuzz::statedServer(s.m_smtpServer, s.m_smtpPort >= 1 && s.m_smtpPort <= 65535 ? s.m_smtpPort : 25);
    fuzz::check(typed.has_value() == stated.accepted, "a server is taken where its text names one",
                s.m_smtpServer);
    if (typed)
        fuzz::check(server.host == stated.host && server.port == stated.port && typed->host == stated.host &&
                        typed->port == stated.port,
                    "the server is reached where its text says",
                    s.m_smtpServer + QLatin1Char('\n') + server.host + QLatin1Char(' ') +
                        QString::number(server.port));

    const QStringList recentFiles = lw::startup::readRecentFiles();
    fuzz::check(recentFiles.size() == 4, "the recent-file list has its four places");

    // The options window writes the server and the sender back, the file menu the recent
    // files: the next start reads them as they were.
    fuzz::check(lw::reg::sSMTP.write(s.m_smtpServer) && lw::reg::sFromName.write(s.m_fromName) &&
                    lw::reg::sFromMail.write(s.m_fromMail),
                "the server and the sender can be written");
    for (int i = 0; i < 4; ++i)
        fuzz::check(lw::writeRegValue(QString::fromLatin1(lw::reg::kRecentFileList),
                                      lw::reg::recentFileName(i), recentFiles.at(i)),
                    "a recent file can be written");
    lw::SettingsRecord again;
    fuzz::check(lw::startup::loadRegistrySettings(again) == lw::startup::Outcome::Continue,
                "the start-up goes on with what it wrote");
    const QStringList recentAgain = lw::startup::readRecentFiles();
    fuzz::check(again.m_smtpServer == s.m_smtpServer && again.m_smtpPort == s.m_smtpPort &&
                    again.m_fromName == s.m_fromName && again.m_fromMail == s.m_fromMail &&
                    recentAgain == recentFiles,
                "the values written back read back the same",
                describe(s, recentFiles) + QStringLiteral("\n----\n") + describe(again, recentAgain));
    return 0;
}
