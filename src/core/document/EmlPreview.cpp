/*
 * Builds a multipart message with a single body part and writes it to a file. composeEml brings
 * the line breaks of the body to CR LF first, because the charset and transfer encoding it
 * declares are worked out from that same text. Nothing is re-encoded to suit a label: the labels
 * are chosen to describe the text. createEml passes the result on to writeTextFile.
 */
#include "document/EmlPreview.h"

#include "common/TextFile.h"

#include <QByteArray>
#include <QStringList>

namespace lw {
namespace {

// The "=" in it is why the header has to put the boundary between quotes.
const QString kBoundary = QStringLiteral("----_=_NextPart_000_00000000.00000000");
const QString kQuote = QStringLiteral("\"");
// RFC 5322 section 2.1.1: a line holds at most 998 characters besides its CR LF.
constexpr qsizetype kMaxLineOctets = 998;

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// RFC 2045 section 2.7-2.9: 7bit and 8bit data are short lines without NUL; anything else
// is binary.
QString transferEncodingOf(const QString& crLfBody)
{
    // The limit counts octets, so the encoded bytes are measured: 500 characters of two bytes each
    // make a line of 1000 and the body "binary".
    const QByteArray bytes = encodeTextFileText(crLfBody);
    if (bytes.contains('\0'))
        return QStringLiteral("binary");
    for (const QByteArray& line : bytes.split('\n')) {
        // Splitting at LF leaves the CR at the end of the line, where it must not count towards
        // the limit.
        if (line.size() - (line.endsWith('\r') ? 1 : 0) > kMaxLineOctets)
            return QStringLiteral("binary");
    }
    return isAscii(crLfBody) ? QStringLiteral("7bit") : QStringLiteral("8bit");
}

} // namespace

QString composeEml(const QString& fromName, const QString& fromMail, const QString& recipient,
                   const QString& subject, const QString& body, bool isHtml, qint16 priority)
{
    const QString crLfBody = withCrLf(body);
    // The header values are written as they are, in UTF-8 like the body; declaring UTF-8 as soon
    // as anything is not ASCII also tells mail programs how to show those raw header bytes.
    const bool ascii =
        isAscii(fromName) && isAscii(fromMail) && isAscii(recipient) && isAscii(subject) && isAscii(crLfBody);
    const QString charset = ascii ? QStringLiteral("iso-8859-1") : QStringLiteral("utf-8");
    // The empty entries become the blank lines that end a block of headers. The last one, with the
    // CR LF added after the join, separates the headers of the part from the body.
    const QStringList head{
        QStringLiteral("From: ") + kQuote + fromName + kQuote + QStringLiteral(" <") + fromMail +
            QStringLiteral(">"),
        QStringLiteral("To: ") + kQuote + recipient + kQuote + QStringLiteral(" <") + recipient +
            QStringLiteral(">"),
        QStringLiteral("Subject: ") + subject,
        QStringLiteral("Reply-to: <") + fromMail + QStringLiteral(">"),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("X-Priority: ") + QString::number(priority + 2),
        QStringLiteral("Content-Type: multipart/mixed;"),
        QStringLiteral("    boundary = ") + kQuote + kBoundary + kQuote,
        QString(),
        QStringLiteral("This is a multi-part message in MIME format."),
        QString(),
        QStringLiteral("--") + kBoundary,
        QStringLiteral("Content-Type: ") +
            (isHtml ? QStringLiteral("text/html") : QStringLiteral("text/plain")) + QStringLiteral(";"),
        QStringLiteral("    Charset = ") + kQuote + charset + kQuote,
        QStringLiteral("Content-Transfer-Encoding: ") + transferEncodingOf(crLfBody),
        QString(),
    };
    // The CR LF in front of the closing boundary belongs to the boundary, not to the body. The
    // "--" behind it marks the end of the last part.
    return head.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + crLfBody + QStringLiteral("\r\n--") +
           kBoundary + QStringLiteral("--\r\n");
}

bool createEml(const QString& path, const QString& fromName, const QString& fromMail,
               const QString& recipient, const QString& subject, const QString& body, bool isHtml,
               qint16 priority, QString* error)
{
    return writeTextFile(path, composeEml(fromName, fromMail, recipient, subject, body, isHtml, priority),
                         error);
}

QString emlNotShownMessage(const QString& path)
{
    return QStringLiteral(
               "The message cannot be shown: no program on this computer opens e-mail files (.eml). "
               "It was written to:\r\n%1")
        .arg(path);
}

} // namespace lw
