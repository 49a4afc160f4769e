/*
 * Drops the calling thread's permission overrides for the life of the object and restores them at
 * the end. The constructor saves the effective set for the destructor, which acts only if the drop
 * succeeded.
 */
#include "PermissionsAsUser.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The rights by which root passes over a file's permissions.
constexpr __u32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct* data, bool set)
{
    // Version 3 of the interface fills two 32-bit words, hence the callers' arrays of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsAsUser::PermissionsAsUser()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    m_effective = data[0].effective;
    if ((m_effective & kOverrides) == 0) {
        m_active = true; // a user already
        return;
    }
    // Only the effective set shrinks. The permitted set keeps both rights, which is what lets the
    // destructor raise them again.
    data[0].effective &= ~kOverrides;
    m_dropped = m_active = capabilities(data, true);
}

PermissionsAsUser::~PermissionsAsUser()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2]{};
    if (capabilities(data, false)) {
        data[0].effective = m_effective;
        capabilities(data, true);
    }
}
