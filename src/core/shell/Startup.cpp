#include "shell/Startup.h"

#include "common/Numbers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/SafeFile.h"
#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "settings/Registry.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/SmtpServerAddress.h"
#include "text/TextTable.h"

#include <QFile>
#include <QFileInfo>

namespace lw::startup {
namespace {

using text::loadText;

// A flag kept as a number; a missing or non-numeric value takes the default instead of
// stopping the start.
bool numericFlag(const QString& value, bool whenZero, bool whenMissing)
{
    const auto n = strictNumber(value);
    if (!n)
        return whenMissing;
    return *n == 0 ? whenZero : !whenZero;
}

// "1", or anything that is not a number, means on (and "1" is stored); another number means off.
bool informationBoxFlag(const RegValue& value)
{
    const auto n = strictNumber(value.read().trimmed());
    if (!n || *n == 1) {
        value.write(QStringLiteral("1"));
        return true;
    }
    return false;
}

qint32 intervalPart(const RegValue& value, const QString& fallbackText, qint32 fallback)
{
    const auto n = strictNumber(value.read());
    const auto whole = n ? toInt32(*n) : std::nullopt;
    if (whole)
        return *whole;
    value.write(fallbackText);
    return fallback;
}

void tellAndEnd(const QString& why)
{
    Prompter::tell(why + "\r\n" + loadText(269), Prompter::Icon::Critical);
}

// The existing file the text names: as written, without blanks at its ends, or without the
// quotes around it. Empty when it names none (a folder is no document).
QString existingFileNamed(const QString& text)
{
    const QString trimmed = text.trimmed();
    QStringList candidates{text, trimmed};
    if (trimmed.size() >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"'))
        candidates << trimmed.mid(1, trimmed.size() - 2);
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (!candidate.isEmpty() && file.exists() && !file.isDir())
            return candidate;
    }
    return {};
}

// The document a piece of the line names: the existing file, its name as it stands, quotes and
// all; else the text trimmed and without quotes, as a launcher writes a path.
QString documentPathIn(const QString& text)
{
    const QString file = existingFileNamed(text);
    return file.isEmpty() ? text.trimmed().remove('"') : file;
}

} // namespace

void setVersionInfo(SettingsRecord& s)
{
    s.m_language = 1;
    s.m_version = QStringLiteral(LETTERWIND_VERSION);
    s.m_versionDate = QDate(2006, 9, 13);
    s.m_versionDescription = QStringLiteral("More faster. Cannot closed SMTP connection between two sending.");
    s.m_emailValidation = 1;
}

void deleteStalePopFile()
{
    QFile::remove(programFile(QStringLiteral("configPop.zk")));
}

Outcome loadRegistrySettings(SettingsRecord& s)
{
    // Said before any question: the start goes on with the settings in memory, as on a first
    // start, and the user learns why.
    if (const QString refusal = refusedSettingsFile(); !refusal.isEmpty())
        Prompter::tell(refusal, Prompter::Icon::Exclamation, QStringLiteral("Settings file"));
    s.m_showTips = leadingNumber(reg::DontViewTip.read()) == 0;
    s.m_tipPosition = toInt16(leadingNumber(reg::nTipPos.read())).value_or(0);
    s.m_html = numericFlag(reg::isNotHtml.read(), true, true);
    s.m_saveHeader = numericFlag(reg::isSaveHeader.read(), false, true);
    s.m_sendTestTo = reg::sSendTestTo.read();

    s.m_smtpServer = reg::sSMTP.read();
    while (s.m_smtpServer.isEmpty()) {
        const auto answer = Prompter::instance().input(loadText(244), QStringLiteral("SMTP SERVER"), {});
        const QString host = answer ? answer->trimmed() : QString();
        if (host.isEmpty()) {
            Prompter::tell(loadText(269) + "\r\n" + loadText(270), Prompter::Icon::Exclamation);
            return Outcome::EndProgram;
        }
        // A port typed after the host must be one the server can listen on; the question comes
        // again after saying why.
        QString problem;
        if (!SmtpServerAddress::fromText(host, 25, &problem)) {
            Prompter::tell(problem, Prompter::Icon::Exclamation, QStringLiteral("SMTP SERVER"));
            continue;
        }
        s.m_smtpServer = host;
        reg::sSMTP.write(host);
    }

    QString port = reg::nSMTPPort.read();
    if (port.isEmpty())
        port = QStringLiteral("25");
    const auto portNumber = toInt32(leadingNumber(port));
    s.m_smtpPort = portNumber && *portNumber >= 1 && *portNumber <= 65535 ? *portNumber : 25;
    s.m_smtpCertFile = reg::sSMTPCertFile.read();

    QString interval = reg::nMiliSecCheckConnect.read();
    if (interval.isEmpty())
        interval = QStringLiteral("1000");
    const auto ms = toInt16(leadingNumber(interval));
    s.m_connectCheckInterval = ms && *ms >= 0 ? *ms : qint16(1000);

    QString update = reg::isUpdateDbDuringSending.read();
    if (update.isEmpty())
        update = QStringLiteral("0");
    s.m_updateDatabaseWhileSending = update != QLatin1String("0");

    s.m_minInterval = intervalPart(reg::nMinInterval, QStringLiteral("05"), 5);
    s.m_hourInterval = intervalPart(reg::nHourInterval, QStringLiteral("00"), 0);

    // A group needs at least one mail: 0 or less is as unusable as an overflow.
    const auto group = toInt32(leadingNumber(reg::nMailInGroup.read()));
    if (group && *group >= 1) {
        s.m_mailsPerGroup = *group;
    } else {
        reg::nMailInGroup.write(QStringLiteral("50"));
        s.m_mailsPerGroup = 50;
    }

    s.m_askForPicture = informationBoxFlag(reg::isMsgForPic);
    s.m_askForFormat = informationBoxFlag(reg::isMsgForFormat);

    s.m_fromName = reg::sFromName.read();
    s.m_fromMail = reg::sFromMail.read();

    if (leadingNumber(reg::isUseDynamicAttachment.read()) == 1)
        s.m_dynamicAttachments = true;
    const QString validation = reg::EmailValidation.read();
    if (!validation.isEmpty())
        s.m_emailValidation = leadingNumber(validation) == 1 ? 1 : 0;
    return Outcome::Continue;
}

Outcome loadConfigDatabase(SettingsRecord& s)
{
    const configdb::VersionInfo version{s.m_version, s.m_versionDate, s.m_versionDescription};
    QString error;
    // A link or special file in its place is never replaced, nor followed.
    if (const QString refusal = ownFileWriteRefusal(configdb::path()); !refusal.isEmpty()) {
        tellAndEnd(refusal);
        return Outcome::EndProgram;
    }
    // What a creation cut short leaves: a file of no bytes, which no database opens, is made
    // afresh like one without a single table.
    const QFileInfo file(configdb::path());
    if (file.exists() && file.isFile() && file.size() == 0 && !QFile::remove(configdb::path())) {
        tellAndEnd(QStringLiteral("Config.zk: the empty file cannot be replaced."));
        return Outcome::EndProgram;
    }
    auto db = JetConnection::open(configdb::path(), &error);
    if (db && configdb::holdsNothing(*db)) {
        // What a creation cut short leaves: a file without a single table, made afresh.
        db.reset();
        if (!QFile::remove(configdb::path())) {
            tellAndEnd(QStringLiteral("Config.zk: the empty file cannot be replaced."));
            return Outcome::EndProgram;
        }
    }
    if (!db) {
        if (QFileInfo::exists(configdb::path())) {
            // The file holds the user's libraries: never overwrite it.
            tellAndEnd(error);
            return Outcome::EndProgram;
        }
        if (!configdb::createConfigDb(version, &error) || !(db = JetConnection::open(configdb::path(), &error))) {
            tellAndEnd(error);
            return Outcome::EndProgram;
        }
    }

    const auto firstRun = configdb::upgradeForVersion(*db, version, &error);
    if (!firstRun) {
        tellAndEnd(error);
        return Outcome::EndProgram;
    }
    if (*firstRun) {
        QFile::remove(programFile(QStringLiteral("TipOfDay.txt")));
        s.m_showTips = true;
        s.m_tipPosition = -1;
    }

    const auto login = configdb::readSmtpLogin(*db, &error);
    if (!login) {
        tellAndEnd(error);
        return Outcome::EndProgram;
    }
    s.m_smtpUserName = login->userName;
    s.m_smtpPassword = login->password;
    return Outcome::Continue;
}

QStringList readRecentFiles()
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files.append(readRegValue(QString::fromLatin1(reg::kRecentFileList), reg::recentFileName(i)));
    return files;
}

QString commandLineText(const QStringList& arguments)
{
    return arguments.mid(1).join(' ');
}

CommandLine parseCommandLine(const QString& line)
{
    CommandLine cmd;
    if (line.isEmpty())
        return cmd;
    // A path may hold what the markers are made of: a folder named "F:" gives "/F:", and a file's
    // name may hold quotes. A line that names an existing file is that document, whatever it holds.
    if (const QString file = existingFileNamed(line); !file.isEmpty()) {
        cmd.documentPath = file;
        return cmd;
    }
    // The field marker is the first "/f:", unless a later one follows the path of an existing
    // document: the earlier ones then lie inside that path.
    const QLatin1String fieldMarker("/f:");
    qsizetype p = line.indexOf(fieldMarker, 0, Qt::CaseInsensitive);
    for (qsizetype at = p; at > 0; at = line.indexOf(fieldMarker, at + 1, Qt::CaseInsensitive)) {
        if (!existingFileNamed(line.left(at)).isEmpty()) {
            p = at;
            break;
        }
    }
    if (p < 0) {
        cmd.documentPath = documentPathIn(line);
        return cmd;
    }

    cmd.integration = true;
    // A sender marker in front of the field marker is not the sender of this line.
    qsizetype q = line.indexOf(QLatin1String("/a:"), p + 3, Qt::CaseInsensitive);
    const QString fieldText = (q < 0 ? line.mid(p + 3) : line.mid(p + 3, q - p - 3)).trimmed();
    if (!fieldText.isEmpty())
        cmd.fields = fieldText.split(';');

    if (q >= 0) {
        cmd.hasSender = true;
        const qsizetype r = line.indexOf('<', q);
        if (r >= 0) {
            qsizetype s = line.indexOf('>', r);
            if (s < 0)
                s = line.size();
            cmd.fromName = line.mid(q + 3, r - q - 3).trimmed();
            cmd.fromMail = line.mid(r + 1, s - r - 1).trimmed();
        } else {
            cmd.fromName = text::loadText(454);
            cmd.fromMail = line.mid(q + 3).trimmed();
        }
    }
    cmd.documentPath = p >= 1 ? documentPathIn(line.left(p)) : QString();
    return cmd;
}

void applyCommandLine(SettingsRecord& s, const CommandLine& cmd)
{
    s.m_integration = cmd.integration;
    if (!cmd.integration)
        return;
    s.m_integrationFields = cmd.fields;
    if (cmd.hasSender) {
        s.m_fromName = cmd.fromName;
        s.m_fromMail = cmd.fromMail;
    }
}

} // namespace lw::startup
