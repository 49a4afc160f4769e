#include "settings/OptionsRules.h"

#include "common/Numbers.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"

namespace lw::options {
namespace {

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool inPauseList(const std::optional<int>& value, int last)
{
    return value && *value >= 0 && *value <= last;
}

} // namespace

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
    const auto whole = toInt16(*number);
    if (!whole || *whole < 1)
        return std::nullopt;
    return whole;
}

bool CheckSendOptions(const QString& smtp, const QString& groupSize)
{
    return !smtp.trimmed().isEmpty() && groupSizeOf(groupSize).has_value();
}

bool applyHeaderOptions(SettingsRecord& s, const HeaderOptions& o)
{
    if (!s.g_isIntegration) {
        s.g_strFromName = o.fromName;
        s.g_strFromMail = o.fromMail;
        s.g_strSendTestTo = o.sendTestTo;
    }
    s.g_isHtml = !o.isNotHtml;
    s.g_isSaveHeader = o.isSaveHeader;

    bool ok = true;
    // The sender of the command line is for this run only; storing it would make it every
    // later run's default.
    if (!s.g_isIntegration) {
        ok = reg::sFromName.write(s.g_strFromName) && ok;
        ok = reg::sFromMail.write(s.g_strFromMail) && ok;
    }
    ok = reg::isNotHtml.write(flagText(!s.g_isHtml)) && ok;
    ok = reg::isSaveHeader.write(flagText(s.g_isSaveHeader)) && ok;
    ok = reg::sSendTestTo.write(s.g_strSendTestTo) && ok;
    return ok;
}

bool applySendOptions(SettingsRecord& s, const SendOptions& o)
{
    const QString host = o.smtp.trimmed();
    const auto group = groupSizeOf(o.groupSize);
    if (host.isEmpty() || !group)
        return false;

    bool ok = true;
    s.g_strSMTP = host;
    ok = reg::sSMTP.write(host) && ok;
    s.g_nMailInGroup = *group;
    ok = reg::nMailInGroup.write(QString::number(s.g_nMailInGroup)) && ok;
    if (inPauseList(o.minInterval, kLastPauseMinute)) {
        s.g_nMinInterval = *o.minInterval;
        ok = reg::nMinInterval.write(twoDigits(s.g_nMinInterval)) && ok;
    }
    if (inPauseList(o.hourInterval, kLastPauseHour)) {
        s.g_nHourInterval = *o.hourInterval;
        ok = reg::nHourInterval.write(twoDigits(s.g_nHourInterval)) && ok;
    }
    s.g_isUpdateDbDuringSending = o.updateDbDuringSending;
    ok = reg::isUpdateDbDuringSending.write(flagText(s.g_isUpdateDbDuringSending)) && ok;
    s.g_nEmailValidation = o.validateEmail ? 1 : 0;
    ok = reg::EmailValidation.write(QString::number(s.g_nEmailValidation)) && ok;
    return ok;
}

} // namespace lw::options
