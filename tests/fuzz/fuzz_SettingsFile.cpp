// The settings file, as another tool or a hand edit may leave it: one value per line of the
// input, given in turn to each numeric or yes/no value of the file, then read by the program's
// start-up. Whatever they hold, the settings stay within what the program can use. (The
// parsers of single values are fuzzed on their own, far faster, by fuzz_SettingsValues.)
#include "FuzzSupport.h"

#include "settings/Registry.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Each numeric or yes/no value the start-up reads, in the file's sections.
const lw::RegValue kNumericValues[] = {
    lw::reg::DontViewTip,          lw::reg::nTipPos,       lw::reg::isNotHtml,
    lw::reg::isSaveHeader,         lw::reg::nSMTPPort,     lw::reg::nMiliSecCheckConnect,
    lw::reg::isUpdateDbDuringSending, lw::reg::nMinInterval, lw::reg::nHourInterval,
    lw::reg::nMailInGroup,         lw::reg::isMsgForPic,   lw::reg::isMsgForFormat,
    lw::reg::isUseDynamicAttachment, lw::reg::EmailValidation, lw::reg::DefaultSign,
};

// The settings file with the values in its sections, as a text editor would leave it.
void writeSettingsFile(const QList<QByteArray>& lines)
{
    // With a server, the start-up asks nothing. It comes first: a value with an open quote
    // runs on over the lines behind it, as QSettings reads such a file.
    QByteArray ini = "[Settings]\nsSMTP=localhost\n";
    QByteArray section = "Settings";
    int i = 0;
    for (const lw::RegValue& value : kNumericValues) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeSettingsFile(fuzz::bytes(data, size).split('\n'));
    lw::SettingsRecord s;
    fuzz::check(lw::startup::loadRegistrySettings(s) == lw::startup::Outcome::Continue,
                "the start-up goes on whatever the values hold");
    fuzz::check(s.m_smtpPort >= 1 && s.m_smtpPort <= 65535, "the SMTP port is a port", QString::number(s.m_smtpPort));
    fuzz::check(s.m_connectCheckInterval >= 0, "the reachability interval is not negative",
                QString::number(s.m_connectCheckInterval));
    fuzz::check(s.m_mailsPerGroup >= 1, "a group holds at least one message", QString::number(s.m_mailsPerGroup));
    const int slot = lw::sign::readDefaultSlot();
    fuzz::check(slot >= 0 && slot < lw::sign::kSlotCount, "the default signature is a slot", QString::number(slot));
    return 0;
}
