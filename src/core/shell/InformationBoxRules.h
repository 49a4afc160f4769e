#pragma once

#include <QString>

namespace lw {

struct SettingsRecord;

// The two warnings that the information box shows until the user asks it not to, each named
// by its value in the registry's "Settings" section: "isMsgForFormat" (a document switched to
// plain text) and "isMsgForPic" (a picture inserted).

// The window caption of the warning: the picture warning has its own, others read "Information".
QString informationBoxCaption(const QString& registryValue);

// The user asked not to see the warning again: "0" is stored under its value, and the warning
// is off for the rest of the run too.
void switchOffInformationBox(const QString& registryValue, SettingsRecord& settings);

} // namespace lw
