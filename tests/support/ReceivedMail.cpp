/*
 * Takes a raw message apart by hand and turns its headers and body into text. header() finds the
 * raw value and passes it to headerValue() for the encoded words; body() cuts off the header block
 * and passes the rest to content() with the two headers that describe it. Both paths end in
 * decoded(), which turns bytes into text by character set. No state is kept between calls.
 */
#include "ReceivedMail.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace receivedmail {
namespace {

// The first empty line ends the headers. A message without one counts as headers throughout, while
// body() treats its body as empty.
QByteArray headerBlock(const QByteArray& message)
{
    const qsizetype end = message.indexOf("\r\n\r\n");
    return end < 0 ? message : message.left(end);
}

// The raw value, folded lines joined.
QByteArray rawHeader(const QByteArray& message, const QByteArray& name)
{
    QByteArray value;
    bool inHeader = false;
    for (const QByteArray& line : headerBlock(message).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A continuation line keeps its leading blank, so "a" followed by " b" gives "a b". The
        // first line that is no continuation ends the value, so the first of several headers with
        // the same name wins.
        if (inHeader && (l.startsWith(' ') || l.startsWith('\t'))) {
            value += l;
            continue;
        }
        if (inHeader)
            break;
        if (l.toLower().startsWith(name.toLower() + ':')) {
            value = l.mid(name.size() + 1).trimmed();
            inHeader = true;
        }
    }
    return value;
}

QByteArray quotedPrintable(QByteArray text)
{
    // Soft line breaks go first, since the loop below would take "=\r\n" for an escape.
    text.replace("=\r\n", "");
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString decoded(const QByteArray& bytes, const QByteArray& charset)
{
    // A character set Qt has no decoder for is read as Latin-1, which maps each byte to one
    // character.
    QStringDecoder decoder(charset.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

} // namespace

QString header(const QByteArray& message, const QByteArray& name)
{
    return headerValue(rawHeader(message, name));
}

QString headerValue(const QByteArray& rawValue)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    // RFC 6532 3.2: a message sent with SMTPUTF8 may carry UTF-8 in its headers.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(rawValue);
    if (utf8.hasError())
        text = QString::fromLatin1(rawValue);
    QString out;
    qsizetype last = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString between = text.mid(last, m.capturedStart() - last);
        // Blanks between two encoded words only separate them and are dropped: "=?utf-8?Q?a?=
        // =?utf-8?Q?b?=" gives "ab". Other text in between is kept with its blanks.
        if (!between.trimmed().isEmpty())
            out += between;
        QByteArray raw = m.captured(3).toLatin1();
        // Underscores become spaces before the escapes are undone, so that an escaped underscore,
        // "=5F", stays an underscore.
        raw = m.captured(2).toUpper() == QLatin1String("B") ? QByteArray::fromBase64(raw)
                                                            : quotedPrintable(raw.replace('_', ' '));
        out += decoded(raw, m.captured(1).toLatin1());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString body(const QByteArray& message)
{
    const qsizetype start = message.indexOf("\r\n\r\n");
    return content(start < 0 ? QByteArray() : message.mid(start + 4),
                   rawHeader(message, "Content-Transfer-Encoding"), rawHeader(message, "Content-Type"));
}

QString content(QByteArray bytes, const QByteArray& transferEncoding, const QByteArray& contentType)
{
    const QByteArray encoding = transferEncoding.trimmed().toLower();
    if (encoding == "quoted-printable")
        bytes = quotedPrintable(bytes);
    else if (encoding == "base64")
        bytes = QByteArray::fromBase64(bytes);
    // The value ends at a quote or a semicolon: charset="utf-8"; format=flowed gives utf-8.
    static const QRegularExpression charset(QStringLiteral("charset=\"?([^\";]+)"));
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(contentType));
    return decoded(bytes, m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("us-ascii"));
}

} // namespace receivedmail
