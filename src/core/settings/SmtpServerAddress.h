#pragma once

#include <QString>
#include <optional>

namespace lw {

struct SettingsRecord;

// The SMTP server as the user types it, at the first-start prompt or in the options: a host
// name or address, alone or followed by ":" and the port ("smtp.example.org:587",
// "[2001:db8::1]:587"). The typed text is what is stored; the host and the port are taken
// from it each time the server is reached.
struct SmtpServerAddress
{
    QString host; // an IPv6 address without its brackets
    int port = 0;

    // How messages name the server: "smtp.example.org, port 587".
    QString toDisplayString() const;

    // The server a typed text names; a text without a port takes defaultPort. A bare IPv6
    // address ("2001:db8::1") names no port. Nothing, with the reason, when the port is not a
    // whole number from 1 to 65535.
    static std::optional<SmtpServerAddress> fromText(const QString& text, int defaultPort,
                                                     QString* problem = nullptr);
};

// The server of the settings: the stored host text, on the port it names, or else on
// nSMTPPort (25 when that is unusable). A port the text names that is out of range (typed
// outside the program) is kept as it is, for the error that names it.
SmtpServerAddress smtpServerOf(const SettingsRecord& s);

} // namespace lw
