/*
 * Judges and rewrites mail addresses, host names and free text, one string at a time and without
 * shared state, so each function can be called from any thread. The address checks come in two
 * strengths: isSafeEnvelopeAddress() refuses only characters that would upset the envelope, while
 * isWellFormedMailAddress() tests the syntax. Neither calls the other. The character and label
 * tests at the top are shared, so a change to isDomainLabel() alters which mail domains pass and
 * which server hosts pass.
 */
#include "sending/MailAddress.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>

namespace lw {

namespace {

// U+2028 and U+2029 break lines but are not in the control category, hence their own tests.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// A no-break, em, ideographic or other Unicode space, or a tab: it reads as a space, but a server
// takes it as a letter of the address, so the message would go to a mailbox nobody typed.
bool isBlankOtherThanSpace(QChar c)
{
    return c.isSpace() && c != QLatin1Char(' ');
}

// RFC 5322 3.2.3 atext, plus any character outside ASCII.
bool isAtext(QChar c)
{
    // A character beyond U+FFFF arrives here as two surrogates, and each half passes.
    if (c.unicode() > 0x7F)
        return !isControl(c) && !c.isSpace();
    if (c.isLetterOrNumber())
        return true;
    // The dot is missing from this list because its place matters; isWellFormedMailAddress()
    // handles it.
    return QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isDomainLabel(const QString& label)
{
    // The 63 counts UTF-16 units of the label as given, not of its ACE form.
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
    // Each control character becomes one space, so the length stays the same: CR LF gives two
    // spaces.
    for (QChar& c : out) {
        if (isControl(c))
            c = ' ';
    }
    return out;
}

// Format characters, such as zero-width and bidirectional marks, vanish, while control characters
// become spaces: "a", U+200B, "b", LF gives "ab ".
QString withoutControlOrFormatCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        // Some format characters lie beyond U+FFFF, and their category shows only once the
        // surrogate pair is joined.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (QChar::category(c) != QChar::Other_Format)
            out += QStringView(text).mid(i, length);
        i += length - 1;
    }
    return withoutControlCharacters(out);
}

// Angle brackets delimit the address in MAIL FROM and RCPT TO, and a line break would end the
// command. Plain spaces pass, and no @ is required.
bool isSafeEnvelopeAddress(const QString& address)
{
    if (address.trimmed().isEmpty())
        return false;
    for (QChar c : address) {
        if (isControl(c) || c == '<' || c == '>' || isBlankOtherThanSpace(c))
            return false;
    }
    return true;
}

bool isWellFormedMailAddress(const QString& address)
{
    if (address.size() > 254)
        return false;
    // Splitting at the last @ leaves any earlier one in the local part, where isAtext() refuses
    // it: "a@b@c" fails. A quoted local part fails too, as the quote is not atext.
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

    // An address literal: "[IPv6:::1]" loses its brackets, then the five-character prefix, and
    // "::1" is parsed.
    if (domain.startsWith('[') && domain.endsWith(']')) {
        QString literal = domain.mid(1, domain.size() - 2);
        if (literal.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
            literal = literal.mid(5);
        return !QHostAddress(literal).isNull();
    }
    // A doubled or trailing dot yields an empty label, which fails; a single label without dots
    // passes.
    const QStringList labels = domain.split('.');
    for (const QString& label : labels) {
        if (!isDomainLabel(label))
            return false;
    }
    return true;
}

bool hasUnreadableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar::ReplacementCharacter || c.isNonCharacter())
            return true;
        // A valid pair is judged as one code point and skipped whole; a surrogate without its
        // partner counts as unreadable.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t full = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::isNonCharacter(full))
                return true;
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

// Separators inside a leading quoted part do not count: "a,b"@c is one address, a@c,b@c is
// several.
bool holdsSeveralAddresses(const QString& address)
{
    const QString text = address.trimmed();
    qsizetype i = 0;
    if (text.startsWith('"')) {
        // A quoted local part may hold anything but an unescaped quote (RFC 5321 4.1.2).
        for (i = 1; i < text.size() && text.at(i) != '"'; ++i) {
            if (text.at(i) == '\\')
                ++i;
        }
        // An escape at the very end can carry i one past the size, hence >= and not ==.
        if (i >= text.size())
            return true; // never closed: the commas are not inside a local part
    }
    for (; i < text.size(); ++i) {
        if (text.at(i) == ',' || text.at(i) == ';')
            return true;
    }
    return false;
}

// The local part is kept as it is. Text without an @ comes back unchanged, since an empty domain
// counts as ASCII; an empty result means the domain has no ACE form, so callers must check for it.
QString withAsciiDomain(const QString& address)
{
    const qsizetype at = address.lastIndexOf('@');
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    const bool isAscii = std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (isAscii)
        return address;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty())
        return {};
    return address.left(at + 1) + QString::fromLatin1(ace);
}

// This looks at the whole address, so a non-ASCII domain counts unless withAsciiDomain() has
// converted it first.
bool needsSmtpUtf8(const QString& address)
{
    return std::any_of(address.begin(), address.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

bool isSafeHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    QString bare = host;
    if (bare.startsWith('[') && bare.endsWith(']'))
        bare = bare.mid(1, bare.size() - 2);
    // A colon cannot occur in a host name, so only an IPv6 address may hold one: "host:25" is
    // refused, as is an address with a zone after %.
    if (bare.contains(':')) {
        const QHostAddress address(bare);
        return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol &&
               !bare.contains('%');
    }
    // Only one dot is dropped: "host." passes, while "host.." and "." still leave an empty label
    // and fail.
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
