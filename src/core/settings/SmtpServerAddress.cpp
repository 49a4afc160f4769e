#include "settings/SmtpServerAddress.h"

#include "settings/SettingsRecord.h"

namespace lw {
namespace {

constexpr int kDefaultPort = 25;

bool isUsablePort(int port)
{
    return port >= 1 && port <= 65535;
}

// The digits of a port as a number, -1 for anything else. A long run of digits stops growing
// at a million, far out of range, so that it never overflows.
int portNumber(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    int port = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        port = qMin(port * 10 + (c.unicode() - u'0'), 1000000);
    }
    return port;
}

struct Split
{
    QString host;
    std::optional<QStringView> port; // the text after the colon, when one is typed
    bool wellFormed = true;          // false: no host as the program reads one
};

// A host as typed: no blanks, no control characters, no brackets left over (an IPv6 address
// comes without its brackets here).
bool isHostText(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'[' || c == u']')
            return false;
    }
    return true;
}

Split split(const QString& text)
{
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            const QString host = text.mid(1, close - 1);
            const QStringView rest = QStringView(text).mid(close + 1);
            if (rest.isEmpty())
                return {host, std::nullopt, isHostText(host)};
            if (rest.startsWith(u':'))
                return {host, rest.mid(1), isHostText(host)};
        }
        return {text, std::nullopt, false};
    }
    // More than one colon: an IPv6 address without its brackets ("::1:2525" may be the address
    // ::1:2525 or ::1 and port 2525), or a web address ("smtp://host:25"). Neither is taken.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return {text, std::nullopt, isHostText(text)};
    if (text.indexOf(u':', colon + 1) >= 0)
        return {text, std::nullopt, false};
    const QString host = text.left(colon);
    return {host, QStringView(text).mid(colon + 1), isHostText(host)};
}

} // namespace

QString SmtpServerAddress::toDisplayString() const
{
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    // A port stored outside the program that is no number is named as it is written.
    const QString number = QString::number(port);
    const QString shownPort =
        isUsablePort(port) || !writtenPort || *writtenPort == number ? number : u'"' + *writtenPort + u'"';
    return shownHost + QStringLiteral(", port ") + shownPort;
}

std::optional<SmtpServerAddress> SmtpServerAddress::fromText(const QString& text, int defaultPort,
                                                             QString* problem)
{
    const QString typed = text.trimmed();
    const Split parts = split(typed);
    if (!parts.wellFormed) {
        if (problem)
            *problem =
                QStringLiteral("The SMTP server is a host name or address, alone or followed by \":\" and "
                               "the port (for example smtp.example.com:587); an IPv6 address goes in "
                               "brackets, [2001:db8::1]:587 : ") +
                typed;
        return std::nullopt;
    }
    if (!parts.port)
        return SmtpServerAddress{parts.host, defaultPort, std::nullopt};
    const int port = portNumber(*parts.port);
    if (isUsablePort(port))
        return SmtpServerAddress{parts.host, port, std::nullopt};
    if (problem)
        *problem = QStringLiteral("The port after the SMTP server must be a whole number from 1 to 65535 "
                                  "(for example smtp.example.com:587) : ") +
                   typed;
    return std::nullopt;
}

SmtpServerAddress smtpServerOf(const SettingsRecord& s)
{
    const int defaultPort = isUsablePort(s.m_smtpPort) ? s.m_smtpPort : kDefaultPort;
    if (auto server = SmtpServerAddress::fromText(s.m_smtpServer, defaultPort))
        return *server;
    // Stored outside the program in a form the program refuses: the host as the text gives it,
    // and a port out of range or no number at all as written, for the error that names it.
    // The port is a view into the text: the text lives as long as the view is read.
    const QString stored = s.m_smtpServer.trimmed();
    const Split parts = split(stored);
    if (!parts.port)
        return {parts.host, defaultPort, std::nullopt};
    return {parts.host, qMax(0, portNumber(*parts.port)), parts.port->toString()};
}

} // namespace lw
