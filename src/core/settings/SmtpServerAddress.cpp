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
};

Split split(const QString& text)
{
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            const QStringView rest = QStringView(text).mid(close + 1);
            if (rest.isEmpty())
                return {text.mid(1, close - 1), std::nullopt};
            if (rest.startsWith(u':'))
                return {text.mid(1, close - 1), rest.mid(1)};
        }
        return {text, std::nullopt}; // not a host: the mailer says so, naming it
    }
    // More than one colon: an IPv6 address without brackets, which cannot carry a port.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || text.indexOf(u':', colon + 1) >= 0)
        return {text, std::nullopt};
    return {text.left(colon), QStringView(text).mid(colon + 1)};
}

} // namespace

QString SmtpServerAddress::toDisplayString() const
{
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return shownHost + QStringLiteral(", port ") + QString::number(port);
}

std::optional<SmtpServerAddress> SmtpServerAddress::fromText(const QString& text, int defaultPort,
                                                             QString* problem)
{
    const QString typed = text.trimmed();
    const Split parts = split(typed);
    if (!parts.port)
        return SmtpServerAddress{parts.host, defaultPort};
    const int port = portNumber(*parts.port);
    if (isUsablePort(port))
        return SmtpServerAddress{parts.host, port};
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
    // Stored by hand with a port out of range: that port is what the error names.
    // The port is a view into the text: the text must outlive it.
    const QString typed = s.m_smtpServer.trimmed();
    const Split parts = split(typed);
    return {parts.host, qMax(0, portNumber(parts.port.value_or(QStringView())))};
}

} // namespace lw
