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
    // The port as the stored text writes it, when that text is refused (smtpServerOf).
    std::optional<QString> writtenPort;

    // How messages name the server: "smtp.example.org, port 587".
    QString toDisplayString() const;

    // The server a typed text names; a text without a port takes defaultPort. Nothing, with the
    // reason, when the text names no host (nothing before the colon, blanks inside, an IPv6
    // address outside brackets, a web address) or the port is not a whole number from 1 to
    // 65535.
    static std::optional<SmtpServerAddress> fromText(const QString& text, int defaultPort,
                                                     QString* problem = nullptr);
};

// The server of the settings: the stored host text, on the port it names, or else on
// nSMTPPort (25 when that is unusable). A text stored outside the program in a form fromText
// refuses is still tried as it reads (a bare IPv6 address on the default port); a port it
// names that is out of range or no number is kept as written, for the error that names it.
SmtpServerAddress smtpServerOf(const SettingsRecord& s);

} // namespace lw
