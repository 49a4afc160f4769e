#include "settings/SettingsRecord.h"

namespace lw {

SettingsRecord& mdVar()
{
    static SettingsRecord record;
    return record;
}

} // namespace lw
