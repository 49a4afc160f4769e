#include "sending/MailAddress.h"

#include <QHostAddress>

namespace lw {

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// RFC 5322 3.2.3 atext, plus any character outside ASCII.
bool isAtext(QChar c)
{
    if (c.unicode() > 0x7F)
        return !isControl(c) && !c.isSpace();
    if (c.isLetterOrNumber())
        return true;
    return QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isDomainLabel(const QString& label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
        return false;
    for (QChar c : label) {
        if (c.unicode() > 0x7F ? (isControl(c) || c.isSpace()) : !(c.isLetterOrNumber() || c == '-'))
            return false;
    }
    return true;
}

} // namespace

QString withoutControlCharacters(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (isControl(c))
            c = ' ';
    }
    return out;
}

bool isSafeEnvelopeAddress(const QString& address)
{
    if (address.trimmed().isEmpty())
        return false;
    for (QChar c : address) {
        if (isControl(c) || c == '<' || c == '>')
            return false;
    }
    return true;
}

bool isWellFormedMailAddress(const QString& address)
{
    if (address.size() > 254)
        return false;
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || at == address.size() - 1)
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);

    if (local.size() > 64 || local.startsWith('.') || local.endsWith('.') || local.contains(".."))
        return false;
    for (QChar c : local) {
        if (c != '.' && !isAtext(c))
            return false;
    }

    if (domain.startsWith('[') && domain.endsWith(']')) {
        QString literal = domain.mid(1, domain.size() - 2);
        if (literal.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
            literal = literal.mid(5);
        return !QHostAddress(literal).isNull();
    }
    const QStringList labels = domain.split('.');
    for (const QString& label : labels) {
        if (!isDomainLabel(label))
            return false;
    }
    return true;
}

bool isSafeHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    QString bare = host;
    if (bare.startsWith('[') && bare.endsWith(']'))
        bare = bare.mid(1, bare.size() - 2);
    if (bare.contains(':')) {
        const QHostAddress address(bare);
        return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol &&
               !bare.contains('%');
    }
    if (bare.endsWith('.'))
        bare.chop(1); // the root of a fully qualified name
    const QStringList labels = bare.split('.');
    for (const QString& label : labels) {
        // Underscores turn up in the names of some internal hosts.
        if (!isDomainLabel(QString(label).replace('_', 'a')))
            return false;
    }
    return true;
}

} // namespace lw
