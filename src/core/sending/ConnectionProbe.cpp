/*
 * Passes the address from smtpServerOf to the subclass's connectToHost, then returns that same
 * address.
 */
#include "sending/ConnectionProbe.h"

namespace lw {

SmtpServerAddress ConnectionProbe::connectToServer(const SettingsRecord& settings)
{
    const SmtpServerAddress server = smtpServerOf(settings);
    connectToHost(server.host, server.port);
    return server;
}

} // namespace lw
