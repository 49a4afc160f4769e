/*
 * Checks what was entered in the options window and stores it twice, in the settings record that
 * the running program uses and in the registry values. Each apply function updates a record field
 * and then writes from that field, so both hold the same value. A refused write turns the result
 * false but does not stop the writes after it.
 */
#include "settings/OptionsRules.h"

#include "common/Numbers.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/SmtpServerAddress.h"

namespace lw::options {
namespace {

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The value is both the list position and the pause itself, since pauseEntries() starts at 0; a
// missing or negative one is rejected.
bool inPauseList(const std::optional<int>& value, int last)
{
    return value && *value >= 0 && *value <= last;
}

} // namespace

// Pads but never cuts: 7 gives "07", 12 stays "12" and 123 stays "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QStringList pauseEntries(int last)
{
    QStringList entries;
    for (int i = 0; i <= last; ++i)
        entries << twoDigits(i);
    return entries;
}

std::optional<qint16> groupSizeOf(const QString& text)
{
    const auto number = strictNumber(text);
    if (!number)
        return std::nullopt;
    // The lower limit is tested after rounding: 0.6 becomes 1 and passes, 0.5 becomes 0 and is
    // refused, 2.5 becomes 2.
    const auto whole = toInt16(*number);
    if (!whole || *whole < 1)
        return std::nullopt;
    return whole;
}

bool validateSendOptions(const QString& smtp, const QString& groupSize)
{
    return !smtp.trimmed().isEmpty() && groupSizeOf(groupSize).has_value();
}

bool applyHeaderOptions(SettingsRecord& s, const HeaderOptions& o)
{
    if (!s.m_integration) {
        s.m_fromName = o.fromName;
        s.m_fromMail = o.fromMail;
        s.m_sendTestTo = o.sendTestTo;
    }
    s.m_html = !o.isNotHtml;
    s.m_saveHeader = o.isSaveHeader;

    bool ok = true;
    // The sender of the command line is for this run only; storing it would make it every
    // later run's default.
    if (!s.m_integration) {
        // The write stands to the left of && so that it runs even when an earlier one has failed.
        ok = reg::sFromName.write(s.m_fromName) && ok;
        ok = reg::sFromMail.write(s.m_fromMail) && ok;
    }
    // The stored value is the reverse of the record's field: "1" means plain text.
    ok = reg::isNotHtml.write(flagText(!s.m_html)) && ok;
    ok = reg::isSaveHeader.write(flagText(s.m_saveHeader)) && ok;
    ok = reg::sSendTestTo.write(s.m_sendTestTo) && ok;
    return ok;
}

bool applySendOptions(SettingsRecord& s, const SendOptions& o, QString* problem)
{
    const QString host = o.smtp.trimmed();
    const auto group = groupSizeOf(o.groupSize);
    if (host.isEmpty() || !group)
        return false;
    // Both checks come before the first registry write, so a bad port does not leave half of the
    // tab stored.
    if (!SmtpServerAddress::fromText(host, s.m_smtpPort, problem))
        return false;

    bool ok = true;
    s.m_smtpServer = host;
    ok = reg::sSMTP.write(host) && ok;
    s.m_mailsPerGroup = *group;
    ok = reg::nMailInGroup.write(QString::number(s.m_mailsPerGroup)) && ok;
    // With the last minute at 24, an entry of 24 is stored and 25 leaves both the record and the
    // registry value alone, without making the result false.
    if (inPauseList(o.minInterval, kLastPauseMinute)) {
        s.m_minInterval = *o.minInterval;
        ok = reg::nMinInterval.write(twoDigits(s.m_minInterval)) && ok;
    }
    if (inPauseList(o.hourInterval, kLastPauseHour)) {
        s.m_hourInterval = *o.hourInterval;
        ok = reg::nHourInterval.write(twoDigits(s.m_hourInterval)) && ok;
    }
    s.m_updateDatabaseWhileSending = o.updateDbDuringSending;
    ok = reg::isUpdateDbDuringSending.write(flagText(s.m_updateDatabaseWhileSending)) && ok;
    s.m_emailValidation = o.validateEmail ? 1 : 0;
    ok = reg::EmailValidation.write(QString::number(s.m_emailValidation)) && ok;
    return ok;
}

} // namespace lw::options
