/*
 * Picks the caption of a warning box by its registry value name and records the user's wish not to
 * see that warning again.
 */
#include "shell/InformationBoxRules.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

namespace lw {

namespace {

bool names(const QString& registryValue, const RegValue& value)
{
    // Registry value names are compared without regard to case.
    return registryValue.compare(QLatin1String(value.name), Qt::CaseInsensitive) == 0;
}

} // namespace

QString informationBoxCaption(const QString& registryValue)
{
    if (names(registryValue, reg::isMsgForPic))
        return text::loadText(282);
    return QStringLiteral("Information");
}

void switchOffInformationBox(const QString& registryValue, SettingsRecord& settings)
{
    // The value is written for whatever name is given, but only the two known names also clear a
    // flag in the settings. At the next start informationBoxFlag reads "0" as off.
    writeRegValue(QString::fromLatin1(reg::kSettings), registryValue, QStringLiteral("0"));
    if (names(registryValue, reg::isMsgForFormat))
        settings.m_askForFormat = false;
    else if (names(registryValue, reg::isMsgForPic))
        settings.m_askForPicture = false;
}

} // namespace lw
