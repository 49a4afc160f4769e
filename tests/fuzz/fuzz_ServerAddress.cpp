// The SMTP server as the user types it at the first start or in the options: a host, a host
// and its port, an IPv6 address in brackets with or without a port. Whatever is accepted must
// come back the same when written out again in the typed form, with its port or without it.
//
// Input: the typed text (UTF-8).
#include "FuzzSupport.h"

#include "settings/SettingsRecord.h"
#include "settings/SmtpServerAddress.h"

namespace {

// The server written as a user would type it.
QString typedForm(const QString& host)
{
    return host.contains(u':') ? u'[' + host + u']' : host;
}

QString shown(const std::optional<lw::SmtpServerAddress>& server)
{
    return server ? server->host + QStringLiteral(" | ") + QString::number(server->port)
                  : QStringLiteral("refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString typed = QString::fromUtf8(fuzz::bytes(data, size));
    constexpr int kDefaultPort = 2525;
    QString problem;
    const auto server = lw::SmtpServerAddress::fromText(typed, kDefaultPort, &problem);
    const fuzz::StatedServer stated = fuzz::statedServer(typed, kDefaultPort);
    fuzz::check(server.has_value() == stated.accepted &&
                    (!server || (server->host == stated.host && server->port == stated.port)),
                "the server read is the one the text names",
                typed + QLatin1Char('\n') + shown(server) + QStringLiteral("\nexpected: ") +
                    (stated.accepted ? stated.host + QStringLiteral(" | ") + QString::number(stated.port)
                                     : QStringLiteral("refused")));

    // Whatever is stored reaches some server, and the messages can name it.
    lw::SettingsRecord settings;
    settings.m_smtpServer = typed;
    settings.m_smtpPort = kDefaultPort;
    const lw::SmtpServerAddress stored = lw::smtpServerOf(settings);
    fuzz::check(!stored.toDisplayString().isEmpty(), "the stored server can be named", typed);

    if (!server) {
        fuzz::check(!problem.isEmpty() && problem.endsWith(typed.trimmed()),
                    "a refusal says why and names what was typed", typed + QLatin1Char('\n') + problem);
        return 0;
    }
    fuzz::check(problem.isEmpty(), "an accepted text gives no problem", typed + QLatin1Char('\n') + problem);
    fuzz::check(!server->host.isEmpty(), "an accepted text names a host", typed);
    fuzz::check(server->port >= 1 && server->port <= 65535, "an accepted port is usable", typed);
    fuzz::check(stored.host == server->host && stored.port == server->port,
                "the settings reach the server that was accepted", typed + QLatin1Char('\n') + shown(stored));

    // Written out again, with its port and without it, it reads as the same server.
    const QString withPort = typedForm(server->host) + u':' + QString::number(server->port);
    const auto again = lw::SmtpServerAddress::fromText(withPort, 25);
    fuzz::check(again && again->host == server->host && again->port == server->port,
                "the host and port written out read back the same",
                typed + QLatin1Char('\n') + withPort + QLatin1Char('\n') + shown(again));
    const auto hostOnly = lw::SmtpServerAddress::fromText(typedForm(server->host), 25);
    fuzz::check(hostOnly && hostOnly->host == server->host && hostOnly->port == 25,
                "the host written out alone reads back the same on the default port",
                typed + QLatin1Char('\n') + shown(hostOnly));
    return 0;
}
