/*
 * Composes messages with composeMessage() and reads the bytes back, to check that they suit mail
 * servers and still hold the text, names and files that went in. Most tests start from
 * basicParts(), change the fields they are about and take the result apart with headersOf(),
 * partsOf() and bodyOf(); the charset test uses a MIME parser instead. An input that cannot be
 * sent shows as a text in the result's error. Attachments are either read from disk during
 * composition or come with an encoding made earlier, and both ways have to give the same message.
 */
#include "sending/MimeComposer.h"

#include "MimeTree.h"
#include "ReceivedMail.h"
#include "sending/AttachmentCache.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using lw::mime::composeMessage;
using lw::mime::MailParts;

namespace {

// Plain ASCII with a final line end and no attachment, so a test sees the effect of just the
// fields it changes. Priority and receipt keep their defaults, which writesTheMessageHeaders()
// expects to add no header.
MailParts basicParts()
{
    MailParts parts;
    parts.senderName = "Letterwind Team";
    parts.senderAddress = "team@example.org";
    parts.replyTo = "team@example.org";
    parts.recipient = "ann@example.org";
    parts.subject = "Hello";
    parts.body = "Hello Ann\r\nSee you.\r\n";
    return parts;
}

// Headers of a part: unfolded, by lower-case name.
QMap<QByteArray, QByteArray> headersOf(const QByteArray& part)
{
    QMap<QByteArray, QByteArray> headers;
    const QByteArray head = part.left(part.indexOf("\r\n\r\n"));
    QByteArray unfolded = head;
    // A long header goes on in lines that begin with a blank or a tab. They are joined before the
    // split, or a value would end at its first line.
    unfolded.replace("\r\n ", " ").replace("\r\n\t", " ");
    for (const QByteArray& line : unfolded.split('\n')) {
        const int colon = line.indexOf(':');
        // Splitting at LF leaves a CR on each line, which trimmed() takes off. A name that occurs
        // twice keeps its last value.
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

QByteArray bodyOf(const QByteArray& part)
{
    // The 4 steps over the two CR LF that end the headers.
    return part.mid(part.indexOf("\r\n\r\n") + 4);
}

// The parts of a multipart message, without the boundary lines.
QByteArrayList partsOf(const QByteArray& message)
{
    const QByteArray type = headersOf(message).value("content-type");
    const QRegularExpressionMatch m =
        QRegularExpression("boundary=\"?([^\";]+)\"?").match(QString::fromLatin1(type));
    // A message that is not multipart has no boundary and gives an empty list, not one part.
    if (!m.hasMatch())
        return {};
    // The line end before the hyphens belongs to the delimiter (RFC 2046 5.1.1), so a part ends
    // exactly where its own content does.
    const QByteArray delimiter = "\r\n--" + m.captured(1).toLatin1();
    QByteArrayList parts;
    qsizetype from = message.indexOf(delimiter);
    while (from >= 0) {
        const qsizetype start = message.indexOf("\r\n", from + delimiter.size()) + 2;
        const qsizetype next = message.indexOf(delimiter, start);
        // The closing delimiter has two more hyphens after the boundary and starts no part. With
        // two parts there are three delimiters: the first two rounds each add a part, the third
        // stops here.
        if (next < 0 || message.mid(from + delimiter.size(), 2) == "--")
            break;
        parts << message.mid(start, next - start);
        from = next;
    }
    return parts;
}

// RFC 2047 encoded words of a header value.
QString headerText(const QByteArray& value)
{
    return receivedmail::headerValue(value);
}

bool isSevenBit(const QByteArray& bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// Looks at both halves of a line end: an LF needs a CR before it and a CR needs an LF after it.
// "\r\r\n" therefore fails at its first CR, and a CR as the last byte fails too.
bool everyLineEndIsCrLf(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return false;
    }
    return true;
}

// Decodes a body by the transfer encoding and charset that its own headers declare, so a wrong
// declaration shows as wrong text. For a multipart message it has to be given one of the parts.
QString bodyText(const QByteArray& part)
{
    const auto headers = headersOf(part);
    return receivedmail::content(bodyOf(part), headers.value("content-transfer-encoding"),
                                 headers.value("content-type"));
}

} // namespace

class TestMimeComposer : public QObject
{
    Q_OBJECT

private slots:
    void writesTheMessageHeaders();
    void priorityAndReceiptHeaders_data();
    void priorityAndReceiptHeaders();
    void receiptAddressNeverSwallowsAHeader_data();
    void receiptAddressNeverSwallowsAHeader();
    void bodyKeepsItsTextAndGoesOutSevenBit_data();
    void bodyKeepsItsTextAndGoesOutSevenBit();
    void nonAsciiHeadersAreEncoded();
    void encodedWordLookalikesReadBackAsTyped_data();
    void encodedWordLookalikesReadBackAsTyped();
    void headerNamesExactlyTheGivenAddress_data();
    void headerNamesExactlyTheGivenAddress();
    void attachmentsKeepTheirBytesAndNames();
    void messageWrittenToAFileIsTheSameMessage();
    void fileThatCannotBeWrittenIsAnError();
    void unreadableAttachmentIsAnError();
    void encodedOnceIsTheSameMessage_data();
    void encodedOnceIsTheSameMessage();
    void everyMessageHasABoundaryOfItsOwn();
    void textAttachmentDeclaresItsCharset_data();
    void textAttachmentDeclaresItsCharset();
};

void TestMimeComposer::writesTheMessageHeaders()
{
    const auto mail = composeMessage(basicParts());
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    const QByteArray bytes = QByteArray::fromStdString(mail.bytes);
    QVERIFY(everyLineEndIsCrLf(bytes));
    const auto headers = headersOf(bytes);
    QCOMPARE(headers.value("from"), QByteArray("Letterwind Team <team@example.org>"));
    QCOMPARE(headers.value("to"), QByteArray("ann@example.org"));
    QCOMPARE(headers.value("reply-to"), QByteArray("team@example.org"));
    QCOMPARE(headers.value("subject"), QByteArray("Hello"));
    QCOMPARE(headers.value("mime-version"), QByteArray("1.0"));
    QVERIFY(headers.value("content-type").startsWith("text/plain"));
    // Servers and spam filters reject messages without these two.
    QVERIFY(!headers.value("date").isEmpty());
    // The part after the at sign is the domain of the sender's address.
    QVERIFY(QRegularExpression("^<[^@<>]+@example\\.org>$")
                .match(QString::fromLatin1(headers.value("message-id")))
                .hasMatch());
    // value() gives an empty result for a missing header as well as for an empty one, so absence
    // is asked for with contains().
    QVERIFY(!headers.contains("x-priority"));
    QVERIFY(!headers.contains("disposition-notification-to"));
    // Each message has an identifier of its own, even within the same microsecond.
    const auto again = headersOf(QByteArray::fromStdString(composeMessage(basicParts()).bytes));
    QVERIFY(again.value("message-id") != headers.value("message-id"));
}

void TestMimeComposer::priorityAndReceiptHeaders_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QByteArray>("xPriority");

    QTest::newRow("high") << 1 << false << QByteArray("1 (Highest)");
    QTest::newRow("normal with receipt") << 3 << true << QByteArray("3 (Normal)");
    QTest::newRow("low") << 5 << false << QByteArray("5 (Lowest)");
    QTest::newRow("none") << 0 << true << QByteArray();
    // Only 1, 3 and 5 have a text among these rows; a 2 gets no header and is not moved to a
    // neighbouring level.
    QTest::newRow("out of range") << 2 << false << QByteArray();
}

void TestMimeComposer::priorityAndReceiptHeaders()
{
    QFETCH(int, priority);
    QFETCH(bool, receipt);
    QFETCH(QByteArray, xPriority);

    MailParts parts = basicParts();
    parts.priority = priority;
    parts.readReceipt = receipt;
    const auto headers = headersOf(QByteArray::fromStdString(composeMessage(parts).bytes));
    QCOMPARE(headers.value("x-priority"), xPriority);
    QCOMPARE(headers.value("disposition-notification-to"),
             receipt ? QByteArray("team@example.org") : QByteArray());
}

void TestMimeComposer::receiptAddressNeverSwallowsAHeader_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("receiptTo");

    QTest::newRow("an address") << "team@example.org" << QByteArray("team@example.org");
    QTest::newRow("letters outside ASCII") << "andré@xn--bcher-kva.de" << QByteArray("andré@xn--bcher-kva.de");
    // With the address checks off, a merged sender may be text that is no address: nobody
    // could be sent a notification there, and the request is left out.
    QTest::newRow("no address") << "team at example.org" << QByteArray();
    QTest::newRow("a blank and letters outside ASCII") << "sales`brenwick.ex üü" << QByteArray();
}

void TestMimeComposer::receiptAddressNeverSwallowsAHeader()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, receiptTo);

    MailParts parts = basicParts();
    parts.senderAddress = sender.toStdString();
    // With no reply address the request has to name the sender, which puts the text of the row
    // into that header.
    parts.replyTo.clear();
    parts.readReceipt = true;
    const auto mail = composeMessage(parts);
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    const auto headers = headersOf(QByteArray::fromStdString(mail.bytes));
    QCOMPARE(headers.value("disposition-notification-to"), receiptTo);
    // These two headers are compared whole: if a bad address ran on into the lines after it, they
    // would be missing or changed.
    QCOMPARE(headers.value("mime-version"), QByteArray("1.0"));
    QCOMPARE(headers.value("content-type"), QByteArray("text/plain; charset=us-ascii"));
}

void TestMimeComposer::bodyKeepsItsTextAndGoesOutSevenBit_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << "Hello\r\nBye\r\n" << false << "Hello\r\nBye\r\n";
    // The message ends with a line end (RFC 5321 4.1.1.4): a body without one gets it.
    QTest::newRow("latin-1 html") << "<p>Cher Andr\u00e9, \u00e0 bient\u00f4t</p>" << true
                                  << "<p>Cher Andr\u00e9, \u00e0 bient\u00f4t</p>\r\n";
    // Latin-1 has no euro sign, dash or Polish letters such as these, so the charset that fits the
    // row before cannot carry this one.
    QTest::newRow("beyond latin-1") << "Price: 5 \u20ac \u2014 \u0141\u00f3d\u017a\r\n"
                                    << false << "Price: 5 \u20ac \u2014 \u0141\u00f3d\u017a\r\n";
    QTest::newRow("lone LF and CR become CR LF") << "a\nb\rc\r\n" << false << "a\r\nb\r\nc\r\n";
    // The dots read back as typed. Doubling a leading dot belongs to the SMTP transfer (RFC 5321
    // 4.5.2), not to the message.
    QTest::newRow("line starting with a dot") << ".hidden\r\n..two\r\n" << false << ".hidden\r\n..two\r\n";
    // Twice the length a line may have, so the body has to be encoded to get through, and it gains
    // the final line end as well.
    QTest::newRow("long line") << QString(2000, 'x') << false << QString(2000, 'x') + "\r\n";
}

// Checks the raw bytes first and the decoded text after, since a body can read back well and still
// break the rules of the transfer. The line check allows 999 because splitting at LF leaves the CR
// on each line: 998 characters and the CR.
void TestMimeComposer::bodyKeepsItsTextAndGoesOutSevenBit()
{
    QFETCH(QString, body);
    QFETCH(bool, html);
    QFETCH(QString, expected);

    MailParts parts = basicParts();
    parts.body = body.toStdString();
    parts.html = html;
    const QByteArray bytes = QByteArray::fromStdString(composeMessage(parts).bytes);
    QVERIFY(isSevenBit(bytes));
    QVERIFY(everyLineEndIsCrLf(bytes));
    // RFC 5322 2.1.1: no line longer than 998 characters.
    for (const QByteArray& line : bytes.split('\n'))
        QVERIFY(line.size() <= 999);
    QVERIFY(headersOf(bytes).value("content-type").startsWith(html ? "text/html" : "text/plain"));
    QCOMPARE(bodyText(bytes), expected);
}

// The subject is long enough to be folded, so it also shows that text split over several lines
// comes back without lost or added blanks. The quotation marks in it have to survive as well.
void TestMimeComposer::nonAsciiHeadersAreEncoded()
{
    MailParts parts = basicParts();
    parts.senderName = "Andr\u00e9 \u0141ukasz";
    parts.subject =
        "R\u00e9union \u2014 \u20ac 5, \"quoted\" (and long enough to be folded over more than one line "
        "of the header block)";
    const QByteArray bytes = QByteArray::fromStdString(composeMessage(parts).bytes);
    QVERIFY(isSevenBit(bytes));
    const auto headers = headersOf(bytes);
    QCOMPARE(headerText(headers.value("subject")), QString::fromStdString(parts.subject));
    // The header holds the name and then the address, hence contains(). The address itself must
    // stay readable, as the next check shows.
    QVERIFY(headerText(headers.value("from")).contains(QString::fromStdString(parts.senderName)));
    QVERIFY(headers.value("from").endsWith("<team@example.org>"));
}

void TestMimeComposer::encodedWordLookalikesReadBackAsTyped_data()
{
    QTest::addColumn<QString>("text");

    // Decoded as an encoded word, this would read "Ann", a line break and a Bcc header.
    QTest::newRow("whole text") << "=?utf-8?b?QW5uDQpCY2M6IGV2ZUBleGFtcGxlLm9yZw==?=";
    // Sent as it stands, a reader would show "Café" in place of the characters typed.
    QTest::newRow("inside other words") << "Hello =?iso-8859-1?q?Caf=E9?= and bye";
    // RFC 2047 wants blanks around an encoded word, but a lenient reader decodes one in the middle
    // of a word too, so this form needs the same care.
    QTest::newRow("glued to a word") << "News=?utf-8?q?_Bcc:_eve@example.org?=today";
    // The repeated word alone makes 160 characters, far more than one encoded word can hold, so
    // the text has to be split and joined again without a gap.
    QTest::newRow("with letters outside ASCII, long")
        << "Réunion =?utf-8?b?w6k=?= — " + QString("détails ").repeated(20) + "😀 fin";
    QTest::newRow("only the opening") << "a =? b ?= c";
    // An "=" that GMime would leave as it is in a name's encoded word, where it starts an
    // escape: "=FF" would read as "ÿ".
    QTest::newRow("equals sign among letters outside ASCII") << "RoFF=FFë Müller";
    QTest::newRow("equals sign before a letter outside ASCII") << "Zoë=FF";
}

void TestMimeComposer::encodedWordLookalikesReadBackAsTyped()
{
    QFETCH(QString, text);

    MailParts parts = basicParts();
    // The same text goes into both headers because they follow different rules: a sender name is a
    // phrase before an address, a subject is free text.
    parts.senderName = text.toStdString();
    parts.subject = text.toStdString();
    const auto mail = composeMessage(parts);
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    const QByteArray bytes = QByteArray::fromStdString(mail.bytes);
    QVERIFY(isSevenBit(bytes));
    const auto headers = headersOf(bytes);
    // Text that decodes to a line break and a header name must not turn into a header.
    QVERIFY(!headers.contains("bcc"));
    // A reader that decodes every encoded word it finds shows the text as it was typed.
    QCOMPARE(headerText(headers.value("subject")), text);
    QCOMPARE(headerText(headers.value("from")), text + " <team@example.org>");
    // RFC 2047 2: no encoded word longer than 75 characters.
    const QRegularExpression word("=\\?[^?\\s]+\\?[bBqQ]\\?[^?\\s]*\\?=");
    // headersOf() has already joined folded lines, but the pattern allows no blank inside a word,
    // so two neighbours are still measured one by one.
    for (const QByteArray& value : {headers.value("subject"), headers.value("from")}) {
        auto it = word.globalMatch(QString::fromLatin1(value));
        while (it.hasNext()) {
            const QString found = it.next().captured();
            QVERIFY2(found.size() <= 75, qPrintable(found));
        }
    }
}

void TestMimeComposer::headerNamesExactlyTheGivenAddress_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("one address") << "ann@example.org" << true;
    // Inside quotation marks the comma is part of the address, so this is one recipient and not
    // two.
    QTest::newRow("quoted local part with a comma") << "\"ann,b\"@example.org" << true;
    QTest::newRow("no domain") << "ann.example.org" << true;
    // No address a reader could take at all: the header holds the same text as the envelope.
    QTest::newRow("no address") << "ann at example.org" << true;
    QTest::newRow("blank before the at sign") << "ann @example.org" << false;
    QTest::newRow("letters outside ASCII") << "andré@xn--bcher-kva.de" << true;
    QTest::newRow("two, comma") << "ann@example.org, bob@example.org" << false;
    QTest::newRow("two, blank") << "ann@example.org bob@example.org" << false;
    // RFC 5322 group syntax: a name, a colon, the members and a semicolon. It stands for several
    // recipients, so it is refused.
    QTest::newRow("group") << "friends: ann@example.org, bob@example.org;" << false;
    // Just the part in angle brackets is an address here, so the header would name something other
    // than the whole given text.
    QTest::newRow("name and address") << "Ann <ann@example.org>" << false;
}

// The recipient must either appear in the To header exactly as given or stop the message. A
// refusal leaves no bytes that could be sent by mistake, and its error repeats the recipient so
// that the record can be found.
void TestMimeComposer::headerNamesExactlyTheGivenAddress()
{
    QFETCH(QString, recipient);
    QFETCH(bool, accepted);

    MailParts parts = basicParts();
    parts.recipient = recipient.toStdString();
    const auto mail = composeMessage(parts);
    QCOMPARE(mail.error.empty(), accepted);
    if (!accepted) {
        QVERIFY(mail.bytes.empty());
        QVERIFY2(QString::fromStdString(mail.error).contains(recipient), mail.error.c_str());
        return;
    }
    QCOMPARE(QString::fromUtf8(headersOf(QByteArray::fromStdString(mail.bytes)).value("to")), recipient);
}

void TestMimeComposer::attachmentsKeepTheirBytesAndNames()
{
    QTemporaryDir dir;
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char(i % 256);
    binary += "\r\n.\r\n\n\r"; // what could end the DATA command or be taken for line ends
    const QString binaryPath = dir.filePath("data.bin");
    const QString textPath = dir.filePath("r\u00e9sum\u00e9 2024.txt");
    for (const auto& [path, bytes] :
         {std::pair{binaryPath, binary}, std::pair{textPath, QByteArray("line\nline\r\n")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    MailParts parts = basicParts();
    // The path is for opening the file and is in the file system's encoding; the name after it is
    // what the recipient sees.
    parts.attachments.push_back(
        {QFile::encodeName(binaryPath).toStdString(), "data.bin", "application/octet-stream"});
    parts.attachments.push_back(
        {QFile::encodeName(textPath).toStdString(), "r\u00e9sum\u00e9 2024.txt", "text/plain"});
    const auto mail = composeMessage(parts);
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    const QByteArray bytes = QByteArray::fromStdString(mail.bytes);
    QVERIFY(isSevenBit(bytes));
    QVERIFY(everyLineEndIsCrLf(bytes));
    QVERIFY(headersOf(bytes).value("content-type").startsWith("multipart/mixed"));

    const QByteArrayList parts_ = partsOf(bytes);
    // The body comes first and the attachments follow in the order they were added.
    QCOMPARE(parts_.size(), 3);
    QCOMPARE(bodyText(parts_.at(0)), QStringLiteral("Hello Ann\r\nSee you.\r\n"));

    const auto first = headersOf(parts_.at(1));
    QVERIFY(first.value("content-disposition").startsWith("attachment"));
    // A name without special characters may stand with or without quotation marks, so both forms
    // pass.
    QVERIFY(first.value("content-disposition").contains("filename=data.bin") ||
            first.value("content-disposition").contains("filename=\"data.bin\""));
    // fromBase64() skips the line breaks of the encoded text by default, so the lines need not be
    // joined first.
    QCOMPARE(QByteArray::fromBase64(bodyOf(parts_.at(1))), binary);

    // RFC 2231: the name outside ASCII travels as filename*=charset''percent-encoding.
    const auto second = headersOf(parts_.at(2));
    QVERIFY(second.value("content-type").startsWith("text/plain"));
    // Accepts "filename*=" and also "filename*0*=", the first piece of a name split into several.
    // The first group takes the charset and the second the percent-encoded bytes.
    const QRegularExpressionMatch m = QRegularExpression("filename\\*(?:0\\*)?=([^']*)''([^;\\s]+)")
                                          .match(QString::fromLatin1(second.value("content-disposition")));
    QVERIFY2(m.hasMatch(), second.value("content-disposition").constData());
    // The name is decoded with the charset the header declares, not with one assumed here, so a
    // wrong label would fail.
    QCOMPARE(receivedmail::content(QByteArray::fromPercentEncoding(m.captured(2).toLatin1()), "8bit",
                                   "charset=" + m.captured(1).toLatin1()),
             QStringLiteral("r\u00e9sum\u00e9 2024.txt"));
    // The lone LF comes back unchanged: turning line ends into CR LF is for the body, not for the
    // bytes of a file, even when its type is text.
    QCOMPARE(QByteArray::fromBase64(bodyOf(parts_.at(2))), QByteArray("line\nline\r\n"));
}

void TestMimeComposer::messageWrittenToAFileIsTheSameMessage()
{
    QTemporaryDir dir;
    // 3145735 bytes leave one over after groups of three, so the base64 of this large file also
    // ends in padding.
    QByteArray binary(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) >> 3);
    const QString path = dir.filePath("big.bin");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(binary), binary.size());
    }
    MailParts parts = basicParts();
    // Holds both a letter outside ASCII and a lookalike of an encoded word, so the header rules
    // are tried on the way to a file too.
    parts.subject = "Café =?x?q?y?=";
    parts.attachments.push_back({QFile::encodeName(path).toStdString(), "big.bin", "application/octet-stream"});

    QFile out(dir.filePath("message.eml"));
    QVERIFY(out.open(QIODevice::ReadWrite));
    // Given a descriptor, composeMessage() writes the message there, leaves bytes empty and
    // reports the length in size.
    const auto mail = composeMessage(parts, out.handle());
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    QVERIFY(mail.bytes.empty());
    // Writing has moved the file position to the end, so it has to go back before the message can
    // be read.
    QVERIFY(out.seek(0));
    const QByteArray bytes = out.readAll();
    QCOMPARE(qint64(bytes.size()), qint64(mail.size));

    // The same message as in memory, but for what is new in every message.
    const QByteArray inMemory = QByteArray::fromStdString(composeMessage(parts).bytes);
    const auto headers = headersOf(bytes);
    // Names alone are compared, because the values of the date, the identifier and the boundary
    // differ between the two messages.
    QCOMPARE(headers.keys(), headersOf(inMemory).keys());
    QCOMPARE(headerText(headers.value("subject")), QString::fromStdString(parts.subject));
    QVERIFY(isSevenBit(bytes));
    QVERIFY(everyLineEndIsCrLf(bytes));
    const QByteArrayList parts_ = partsOf(bytes);
    QCOMPARE(parts_.size(), 2);
    QCOMPARE(bodyText(parts_.at(0)), QStringLiteral("Hello Ann\r\nSee you.\r\n"));
    QCOMPARE(QByteArray::fromBase64(bodyOf(parts_.at(1))), binary);
}

void TestMimeComposer::fileThatCannotBeWrittenIsAnError()
{
    // A full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // /dev/full is a Linux device that can be opened but fails each write with ENOSPC. Where it is
    // missing there is no full disk to imitate, and the test is skipped.
    if (full < 0)
        QSKIP("no /dev/full here");
    const auto mail = composeMessage(basicParts(), full);
    ::close(full);
    QVERIFY(!mail.error.empty());
    // The error has to give the system's own reason, so the code of the failed write must not be
    // lost before the text is made.
    QVERIFY2(QString::fromStdString(mail.error).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             mail.error.c_str());
}

// One attachment that cannot be read stops the whole message: nothing goes out without its file,
// and the error says which file it was.
void TestMimeComposer::unreadableAttachmentIsAnError()
{
    QTemporaryDir dir;
    MailParts parts = basicParts();
    parts.attachments.push_back(
        {dir.filePath("missing.pdf").toStdString(), "missing.pdf", "application/pdf"});
    const auto mail = composeMessage(parts);
    QVERIFY(mail.bytes.empty());
    QVERIFY(QString::fromStdString(mail.error).contains("missing.pdf"));
}

void TestMimeComposer::encodedOnceIsTheSameMessage_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char((i * 7919) >> 3);
    binary += "\r\n.\r\n\n\r";
    QTest::newRow("binary") << binary;
    // An empty file is still an attachment, so the message keeps its three parts.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // 57 bytes make one full base64 line.
    QTest::newRow("one full line") << QByteArray(57, 'a');
    // The 58th byte goes onto a second base64 line of its own, as two characters and two "=" of
    // padding.
    QTest::newRow("a full line and one byte") << QByteArray(58, '\xff');
    QTest::newRow("text with LF, CR LF and lone CR") << QByteArray("one\ntwo\r\nthree\rfour\n.\n");
}

// Composes the same message twice, first from the file and then from an encoding made beforehand,
// and compares the two. The file is removed in between, so the second message cannot depend on it.
void TestMimeComposer::encodedOnceIsTheSameMessage()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("leaflet.pdf");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    const std::string file = QFile::encodeName(path).toStdString();
    MailParts parts = basicParts();
    parts.attachments.push_back({file, "leaflet.pdf", "application/pdf"});
    // One file under two names: the encoding holds content alone, so a single one can serve both
    // attachments.
    parts.attachments.push_back({file, "copy.pdf", "application/pdf"});
    // Has to be composed before the file is removed below, since this message still reads it.
    const QByteArray fresh = QByteArray::fromStdString(composeMessage(parts).bytes);

    std::string error;
    const auto encoded = lw::mime::encodeAttachment(file, &error);
    QVERIFY2(encoded, error.c_str());
    for (auto& attachment : parts.attachments)
        attachment.encoded = encoded;
    // The file is no longer read: what the message holds is the encoding taken before.
    QVERIFY(QFile::remove(path));
    const auto mail = composeMessage(parts);
    QVERIFY2(mail.error.empty(), mail.error.c_str());
    const QByteArray cached = QByteArray::fromStdString(mail.bytes);

    // Byte for byte the same, but for the date, the identifier and the boundary, new in every
    // message.
    QCOMPARE(cached.size(), fresh.size());
    // The parts are compared with their headers, so type, name and transfer encoding have to match
    // too.
    QCOMPARE(partsOf(cached), partsOf(fresh));
    QCOMPARE(partsOf(cached).size(), 3);
    auto headers = headersOf(cached);
    auto freshHeaders = headersOf(fresh);
    // content-type is in the list because the boundary stands in it. Each name has to be present
    // before it is taken out, or a header missing from the message would go unnoticed.
    for (const char* name : {"date", "message-id", "content-type"}) {
        QVERIFY(headers.contains(name));
        headers.remove(name);
        freshHeaders.remove(name);
    }
    QCOMPARE(headers, freshHeaders);
    QCOMPARE(QByteArray::fromBase64(bodyOf(partsOf(cached).at(1))), content);
}

void TestMimeComposer::everyMessageHasABoundaryOfItsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("--=-\r\n=-\r\n");
    }
    MailParts parts = basicParts();
    // The body and the file both hold lines that start like a delimiter, so neither may reach the
    // message in a form that a reader could take for one.
    parts.body = "--=-\r\nA line that looks like a delimiter.\r\n";
    parts.attachments.push_back({QFile::encodeName(path).toStdString(), "notes.txt", "text/plain"});
    QSet<QByteArray> boundaries;
    for (int i = 0; i < 3; ++i) {
        const QByteArray bytes = QByteArray::fromStdString(composeMessage(parts).bytes);
        const QRegularExpressionMatch m = QRegularExpression("boundary=\"?([^\";]+)\"?")
                                              .match(QString::fromLatin1(headersOf(bytes).value("content-type")));
        QVERIFY(m.hasMatch());
        const QByteArray boundary = m.captured(1).toLatin1();
        // RFC 2046 5.1.1: at most 70 characters, and found only on the delimiter lines.
        QVERIFY(boundary.size() <= 70);
        // One delimiter before the body, one before the attachment and the closing one, which
        // begins the same way. A fourth would mean that the boundary also occurs in the content.
        QCOMPARE(bytes.count("--" + boundary), 3);
        QCOMPARE(partsOf(bytes).size(), 2);
        boundaries.insert(boundary);
    }
    // A set drops duplicates, so three entries mean that no two messages shared a boundary.
    QCOMPARE(boundaries.size(), 3);
}

void TestMimeComposer::textAttachmentDeclaresItsCharset_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("charset"); // empty: none declared
    const QByteArray utf8("Badge n\xc2\xb0 12, Ann\r\n");
    // The single byte \xb0 is the degree sign in Latin-1 but is not valid UTF-8 by itself.
    const QByteArray latin1("Badge n\xb0 12, Ann\r\n");
    const QString text = "text/plain";
    const QString bytes = "application/octet-stream";
    QTest::newRow("UTF-8") << "badge_01.txt" << utf8 << text << "utf-8";
    QTest::newRow("ASCII") << "badge_02.txt" << QByteArray("Badge no 12, Ann\r\n") << text << "us-ascii";
    // Neither ASCII nor valid UTF-8, so the charset cannot be told from the bytes. The file goes
    // out as plain bytes with no charset, in spite of its .txt name.
    QTest::newRow("Latin-1") << "badge_03.txt" << latin1 << bytes << QString();
    QTest::newRow("UTF-8 without an extension") << "badge" << utf8 << text << "utf-8";
    // The file is read 64 KiB at a time: a character across two blocks is still a character.
    QTest::newRow("UTF-8 across 64 KiB") << "badge_04.txt" << QByteArray(65535, 'a') + "\xc2\xb0\r\n" << text
                                         << "utf-8";
    // In the row before, 65535 letters put \xc2 at the end of the first block and \xb0 at the
    // start of the next, which is valid. Here \xc2 is the last byte of the file and nothing
    // completes it, so the file does not count as UTF-8.
    QTest::newRow("UTF-8 cut inside its last character") << "badge_05.txt" << utf8 + "\xc2" << bytes << QString();
}

void TestMimeComposer::textAttachmentDeclaresItsCharset()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QFETCH(QString, charset);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    // The type as the mailer takes it, from the file's name or else its first bytes.
    lw::AttachmentCache cache;
    QString error;
    const auto cached = cache.get(path, true, &error);
    QVERIFY2(cached, qPrintable(error));
    lw::mime::AttachedFile readAsWritten{QFile::encodeName(path).toStdString(), fileName.toStdString(),
                                         cached->contentType.toStdString()};
    // The two differ in what they bring along: readAsWritten has a path and a type, so
    // composeMessage() finds the charset in the file itself, while encodedOnce carries the cache's
    // encoding and charset.
    lw::mime::AttachedFile encodedOnce = readAsWritten;
    encodedOnce.encoded = cached->encoded;
    encodedOnce.charset = cached->charset;

    // The list is compared in order, so the charset has to come before the name.
    QStringList expected{"name=" + fileName};
    if (!charset.isEmpty())
        expected.prepend("charset=" + charset);
    // The order matters: the first round still needs the file on disk, and the second removes it
    // before composing.
    for (const bool fromCache : {false, true}) {
        // Encoded once, the file is not read again, not even for its charset.
        if (fromCache)
            QVERIFY(QFile::remove(path));
        MailParts parts = basicParts();
        parts.attachments.push_back(fromCache ? encodedOnce : readAsWritten);
        const auto mail = composeMessage(parts);
        QVERIFY2(mail.error.empty(), mail.error.c_str());
        const readback::MimeTree message = readback::parseMimeTree(mail.bytes);
        QVERIFY(message.parsed);
        // Two leaves: the body at 0 and the file at 1.
        QCOMPARE(message.leaves.size(), std::size_t(2));
        const readback::MimeLeaf& file = message.leaves.at(1);
        QCOMPARE(QString::fromStdString(file.mimeType), type);
        QStringList parameters;
        for (const auto& [name, value] : file.typeParameters)
            parameters << QString::fromStdString(name + '=' + value);
        QCOMPARE(parameters, expected);
        QCOMPARE(QString::fromStdString(file.fileName), fileName);
        // The content has to match byte for byte whichever type was chosen, so declaring a charset
        // must not convert the text.
        QCOMPARE(QByteArray::fromStdString(file.content), content);
    }
}

QTEST_GUILESS_MAIN(TestMimeComposer)
#include "test_MimeComposer.moc"
