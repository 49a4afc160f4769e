#pragma once

#include <QString>

// Checks on what goes into the SMTP envelope and the message headers.
namespace lw {

// The text with every control character (line breaks and tabs included) turned into a blank.
// Merged values come from a database: a line break there would open a header or an SMTP
// command of its own.
QString withoutControlCharacters(const QString& text);

// The same for a server's text shown to the user, which leaves out the format characters as
// well (Unicode's Cf: direction overrides and isolates, zero-width characters, tags): unseen
// themselves, they change how the rest reads, and a server's answer has no use for them.
QString withoutControlOrFormatCharacters(const QString& text);

// An address that can be put between the angle brackets of MAIL FROM and RCPT TO without
// changing the command or the mailbox: not empty, no control character, no angle bracket, no
// blank but the ASCII space (the caller drops the blanks around an address first).
bool isSafeEnvelopeAddress(const QString& address);

// A mailbox of the form local@domain (RFC 5321 4.1.2): a dot-atom local part of at most 64
// characters, a domain of letters, digits and hyphens in dot-separated labels, or an address
// literal in square brackets. Letters outside ASCII are accepted (RFC 6531).
bool isWellFormedMailAddress(const QString& address);

// Whether the text holds a character that stands for bytes that could not be read: U+FFFD (what
// a decoder puts for an invalid UTF-8 byte), a lone surrogate half or a noncharacter. Such an
// address is not the one its table holds.
bool hasUnreadableCharacter(const QString& text);

// Whether the text is a list of addresses: a comma or semicolon outside the quotes of a quoted
// local part (RFC 5321 4.1.2). The envelope and the To header each take one address.
bool holdsSeveralAddresses(const QString& address);

// The address with a domain outside ASCII written in its ASCII form (IDNA, RFC 5891), which
// every server takes; the local part stays as it is. Empty when the domain has no such form.
QString withAsciiDomain(const QString& address);

// Whether the address holds characters outside ASCII, which only a server that offers SMTPUTF8
// takes (RFC 6531 3.4). After withAsciiDomain() that is its local part.
bool needsSmtpUtf8(const QString& address);

// A host name, IPv4 address or IPv6 address (bare or in brackets) that can be put into a
// server address as it is.
bool isSafeHostName(const QString& host);

} // namespace lw
