#pragma once

#include <QByteArray>
#include <QString>

// Reads back what a test SMTP server received: decoded header values and the text of a
// single-part message.
namespace receivedmail {

// The header's value with its RFC 2047 encoded words decoded; empty when the header is missing.
QString header(const QByteArray& message, const QByteArray& name);

// The body of a single-part message, transfer encoding and character set undone.
QString body(const QByteArray& message);

// A raw header value with its RFC 2047 encoded words decoded.
QString headerValue(const QByteArray& rawValue);
// Content bytes with their transfer encoding and the character set of their content type undone.
QString content(QByteArray bytes, const QByteArray& transferEncoding, const QByteArray& contentType);

} // namespace receivedmail
