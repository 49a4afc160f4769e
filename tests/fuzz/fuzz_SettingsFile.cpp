// The settings file, as another tool or a hand edit may leave it: one value per line of the
// input, given in turn to each value the start-up reads (the server, the numeric and yes/no
// values, the default sender and the recent files), then read by the program's start-up.
// Whatever they hold, the settings stay within what the program can use, and what the program
// writes back of them reads back the same. (The parsers of single values are fuzzed on their
// own, far faster, by fuzz_SettingsValues.)
#include "FuzzSupport.h"
#include "ScriptedPrompter.h"

#include "settings/Registry.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "settings/SmtpServerAddress.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
}

QString describe(const lw::SettingsRecord& s, const QStringList& recentFiles)
{
    return QStringList{s.m_smtpServer, QString::number(s.m_smtpPort), s.m_fromName, s.m_fromMail}.join(
               QLatin1Char('\n')) +
           QLatin1Char('\n') + recentFiles.join(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeSettingsFile(fuzz::bytes(data, size).split('\n'));
    ScriptedPrompter prompter;
    prompter.answerText(kTypedServer);
    lw::SettingsRecord s;
    fuzz::check(lw::startup::loadRegistrySettings(s) == lw::startup::Outcome::Continue,
                "the start-up goes on whatever the values hold");
    fuzz::check(!s.m_smtpServer.isEmpty(), "the start-up has a server");
    if (!prompter.asked().isEmpty())
        fuzz::check(s.m_smtpServer == kTypedServer && lw::reg::sSMTP.read() == kTypedServer,
                    "a server typed at the start is the one taken and kept", s.m_smtpServer);
    fuzz::check(s.m_smtpPort >= 1 && s.m_smtpPort <= 65535, "the SMTP port is a port", QString::number(s.m_smtpPort));
    fuzz::check(s.m_connectCheckInterval >= 0, "the reachability interval is not negative",
                QString::number(s.m_connectCheckInterval));
    fuzz::check(s.m_mailsPerGroup >= 1, "a group holds at least one message", QString::number(s.m_mailsPerGroup));
    const int slot = lw::sign::readDefaultSlot();
    fuzz::check(slot >= 0 && slot < lw::sign::kSlotCount, "the default signature is a slot", QString::number(slot));

    // The server is reached on a port it can listen on, or the text names the port that is not.
    QString problem;
    const auto typed = lw::SmtpServerAddress::fromText(s.m_smtpServer, s.m_smtpPort, &problem);
    const lw::SmtpServerAddress server = lw::smtpServerOf(s);
    fuzz::check(typed.has_value() == problem.isEmpty(), "a server is either taken or refused with a message",
                s.m_smtpServer);
    if (typed)
        fuzz::check(server.port >= 1 && server.port <= 65535 && server.host == typed->host &&
                        server.port == typed->port,
                    "the server is reached where its text says", s.m_smtpServer);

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
