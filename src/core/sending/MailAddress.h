#pragma once

#include <QString>

// Checks on what goes into the SMTP envelope and the message headers.
namespace lw {

// The text with every control character (line breaks and tabs included) turned into a blank.
// Merged values come from a database: a line break there would open a header or an SMTP
// command of its own.
QString withoutControlCharacters(const QString& text);

// An address that can be put between the angle brackets of MAIL FROM and RCPT TO without
// changing the command: not empty, no control character, no angle bracket.
bool isSafeEnvelopeAddress(const QString& address);

// A mailbox of the form local@domain (RFC 5321 4.1.2): a dot-atom local part of at most 64
// characters, a domain of letters, digits and hyphens in dot-separated labels, or an address
// literal in square brackets. Letters outside ASCII are accepted (RFC 6531).
bool isWellFormedMailAddress(const QString& address);

// A host name, IPv4 address or IPv6 address (bare or in brackets) that can be put into a
// server address as it is.
bool isSafeHostName(const QString& host);

} // namespace lw
