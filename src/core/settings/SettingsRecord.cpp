/*
 * Builds the shared settings record on the first call.
 */
#include "settings/SettingsRecord.h"

namespace lw {

SettingsRecord& appSettings()
{
    static SettingsRecord record;
    return record;
}

} // namespace lw
