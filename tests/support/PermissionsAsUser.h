#pragma once

#include <linux/types.h>

// While it lives, file permissions hold for the calling thread as they do for a user: a test
// run as root otherwise writes into read-only files and folders. Nothing changes for a user
// who is not root. Capabilities belong to a thread, so the files must be used on this one.
class PermissionsAsUser
{
public:
    PermissionsAsUser();
    ~PermissionsAsUser();
    PermissionsAsUser(const PermissionsAsUser&) = delete;
    PermissionsAsUser& operator=(const PermissionsAsUser&) = delete;

    // False when the thread could not give up its rights (permissions may then be passed by).
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
    __u32 m_effective = 0;
};
