// The header texts of a mailing, merged with a recipient's values: the values come from the
// user's table and may hold anything (line breaks, encoded-word look-alikes, header names...).
// A message the mailer composes must read back, in a mail program, with the headers the
// document asked for and no other, with the texts that were merged (subject, sender, recipient
// and body), and with its attachment whole.
//
// Input: the values of the fields Name, Topic, Mail and Sender, then a byte of options, cut at
// NUL bytes.
#include "FakeMailTransport.h"
#include "FuzzSupport.h"
#include "ParsedMessage.h"

#include "sending/MailAddress.h"
#include "sending/PlaceHolders.h"
#include "sending/SendOneMail.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QUrl>

#include <set>

namespace {

QSqlRecord recipientRecord(const QList<QByteArray>& values)
{
    QSqlRecord record;
    const char* const names[] = {"Name", "Topic", "Mail", "Sender"};
    for (int i = 0; i < 4; ++i) {
        QSqlField field(QString::fromLatin1(names[i]), QMetaType(QMetaType::QString));
        field.setValue(QString::fromUtf8(values.at(i)));
        record.append(field);
    }
    return record;
}

// The text a reader shows: blanks as the header writer folds them do not count.
QString shown(const QString& text)
{
    return text.simplified();
}

QString shown(const std::string& utf8)
{
    return QString::fromUtf8(utf8).simplified();
}

// A body as a reader shows it: any line break as one, the breaks that end it left out.
QString shownBody(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// A file attached to every message that asks for one, outside the folders the program refuses
// to attach from.
constexpr char kAttached[] = "%PDF-1.4\n\x00\x01\xff binary \r\n.\r\nend";
const QByteArray kAttachedBytes(kAttached, sizeof(kAttached) - 1);

QString attachedFile()
{
    static const QString path = fuzz::scratchFile(QStringLiteral("price list.pdf"), kAttachedBytes);
    return path;
}

// Whether the text is plainly one mailbox, local@domain, by a rule narrower than the program's:
// dot-separated words of letters (any script), digits, "_", "+" and "-" before the "@", at most
// 64 characters; after it, dot-separated labels of letters and digits with "-" inside them. A
// receipt asked for goes to such a sender, always; text further from an address may get none.
bool isPlainMailbox(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at > 64 || at != text.lastIndexOf(QLatin1Char('@')))
        return false;
    const auto wordsOf = [](const QString& part, bool isDomain) {
        for (const QString& word : part.split(QLatin1Char('.'))) {
            if (word.isEmpty() || word.size() > 63 ||
                (isDomain && (word.startsWith(QLatin1Char('-')) || word.endsWith(QLatin1Char('-')))))
                return false;
            for (const QChar c : word) {
                const bool letterOrDigit = c.isLetterOrNumber() && !c.isSurrogate();
                const bool mark = c == QLatin1Char('-') || (!isDomain && QStringLiteral("_+").contains(c));
                if (!letterOrDigit && !mark)
                    return false;
            }
        }
        return true;
    };
    return wordsOf(text.left(at), false) && wordsOf(text.mid(at + 1), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> values = fuzz::fields(data, size, 5);
    const quint8 options = values.at(4).isEmpty() ? 0 : quint8(values.at(4).at(0));
    const QSqlRecord record = recipientRecord(values);

    // The document's texts with their place-holders, merged as a mailing run merges them, and
    // each as the merge's rule gives it: the message is held against the rule's texts.
    const auto merged = [&record](const QString& text) {
        const QString run = lw::replacePlaceHolders(text, record, lw::NullField::Empty);
        const QString stated = fuzz::mergedByRule(text, record, false);
        fuzz::check(run == stated, "the merge puts each value in its place",
                    text + QLatin1Char('\n') + run + QStringLiteral("\nexpected: ") + stated);
        return stated;
    };
    const QString fromName = merged(QStringLiteral("[Name]"));
    const QString subject = merged(QStringLiteral("News for [Name]: [Topic]"));
    const QString fromMail = merged(QStringLiteral("[Sender]"));
    const QString body = merged(QStringLiteral("Dear [Name],\r\n[Topic]\r\n"));
    const QString recipient = record.value(QStringLiteral("Mail")).toString().trimmed();

    lw::SettingsRecord& settings = lw::appSettings();
    settings.m_smtpServer = QStringLiteral("127.0.0.1");
    settings.m_emailValidation = options & 1;
    const qint16 priorityIndex = qint16((options >> 1) % 4); // 3 is no priority at all
    const bool receipt = options & 8;
    const bool html = options & 16;
    const bool attached = options & 32;

    lw::SmtpMailer mailer(std::make_unique<FakeMailTransport>());
    auto composing = lw::composeOneMail(mailer, body, recipient, fromMail, fromName, subject,
                                        attached ? attachedFile() : QString(), html, priorityIndex, receipt);
    if (!composing)
        return 0; // refused, with its reason: nothing goes out
    QString error;
    const auto job = composing->take(&error);
    if (!job)
        return 0;

    const fuzz::ParsedMessage message = fuzz::parseMessage(job->message.toStdString());
    fuzz::check(message.parsed, "the message reads back", QString::fromUtf8(job->message));

    // The headers the document asks for, each once, and nothing else; the body part has only
    // its content headers.
    const auto nameSet = [](const std::vector<std::string>& list, QStringList* shownNames) {
        std::multiset<QString> names;
        for (const std::string& name : list) {
            names.insert(QString::fromStdString(name).toLower());
            *shownNames << QString::fromStdString(name);
        }
        return names;
    };
    QStringList read;
    const std::multiset<QString> names = nameSet(message.headerNames, &read);
    read << QStringLiteral("/");
    const std::multiset<QString> partNames = nameSet(message.partHeaderNames, &read);
    std::multiset<QString> expected{QStringLiteral("from"),        QStringLiteral("to"),
                                    QStringLiteral("reply-to"),    QStringLiteral("subject"),
                                    QStringLiteral("date"),        QStringLiteral("message-id"),
                                    QStringLiteral("mime-version")};
    // The document's priority list: High, Normal, Low, or no entry (no header).
    const char* const priorities[] = {"1 (Highest)", "3 (Normal)", "5 (Lowest)", nullptr};
    const char* const priority = priorities[priorityIndex];
    if (priority)
        expected.insert(QStringLiteral("x-priority"));
    // A receipt only where the document asks for one, and then always to a sender that is
    // plainly an address; to other text it may go (to that text) or not.
    const bool receiptWritten = names.count(QStringLiteral("disposition-notification-to")) > 0;
    fuzz::check(receipt ? receiptWritten || !isPlainMailbox(fromMail.trimmed()) : !receiptWritten,
                "the message asks for a receipt exactly when the document does",
                QStringLiteral("receipt %1, sender ").arg(receipt ? "asked" : "not asked") + fromMail +
                    QLatin1Char('\n') + QString::fromUtf8(job->message));
    if (receiptWritten)
        expected.insert(QStringLiteral("disposition-notification-to"));
    const std::multiset<QString> textPart{QStringLiteral("content-type"),
                                          QStringLiteral("content-transfer-encoding")};
    // With an attachment the body is a multipart, which says only its type.
    const std::multiset<QString> expectedPart =
        attached ? std::multiset<QString>{QStringLiteral("content-type")} : textPart;
    read << QStringLiteral("expected:");
    read += QStringList(expected.begin(), expected.end());
    fuzz::check(names == expected && partNames == expectedPart,
                "the message has the headers asked for and no other",
                read.join(QLatin1Char(',')) + QLatin1Char('\n') + QString::fromUtf8(job->message));

    fuzz::check(QString::fromStdString(message.priority).trimmed() == QLatin1String(priority ? priority : ""),
                "the priority is the one the document asks for",
                QString::number(priorityIndex) + QLatin1Char('\n') + QString::fromUtf8(job->message));

    // With the address checks off, text that is no address goes out as it is, and a reader may
    // see no address in it; never a second one.
    fuzz::check(message.toCount <= 1 && message.fromCount <= 1, "never more than one sender or recipient",
                QString::fromUtf8(job->message));
    const auto readsBack = [&job](const QString& merged, const std::string& read, const char* property) {
        fuzz::check(shown(read) == shown(fuzz::controlsAsBlanks(merged)), property,
                    merged + QLatin1Char('\n') + QString::fromStdString(read) + QLatin1Char('\n') +
                        QString::fromUtf8(job->message));
    };
    readsBack(subject, message.subject, "the subject reads back as merged");
    // A name stands beside an address; beside text that is no address it may not read as one.
    if (message.fromNameReadable && lw::isWellFormedMailAddress(fromMail))
        readsBack(fromName, message.fromName, "the sender's name reads back as merged");

    // The recipient is the address the table gives, as a mail reader reads the To header: the
    // same local part, and the same domain in its ASCII form (IDNA) in any letter case. The
    // table may give a domain in either form; a reader may show it in its own letters.
    const auto asciiDomain = [](const QString& domain) {
        const QByteArray ace = QUrl::toAce(domain);
        return (ace.isEmpty() ? domain : QString::fromLatin1(ace)).toLower();
    };
    const auto sameAddress = [&asciiDomain](const QString& merged, const QString& read) {
        const qsizetype at = merged.lastIndexOf(QLatin1Char('@'));
        const qsizetype readAt = read.lastIndexOf(QLatin1Char('@'));
        if (at < 0 || readAt < 0)
            return merged == read;
        return merged.left(at) == read.left(readAt) &&
               asciiDomain(merged.mid(at + 1)) == asciiDomain(read.mid(readAt + 1));
    };
    // The address of the To header as written (unfolded), before any reader decodes it: GMime's
    // reader turns a label that only looks like an ASCII form into other text, and the header
    // as written is then the proof.
    const auto addressIn = [](const std::string& header) {
        const QString text = QString::fromStdString(header).trimmed();
        const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
        const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
        return open >= 0 && close > open ? text.mid(open + 1, close - open - 1).trimmed() : text;
    };
    const QString writtenTo = addressIn(message.toWritten);
    if (lw::isWellFormedMailAddress(recipient))
        fuzz::check(message.toCount == 1 &&
                        (sameAddress(recipient, QString::fromStdString(message.toAddress)) ||
                         sameAddress(recipient, writtenTo)),
                    "the message goes to the address merged",
                    recipient + QLatin1Char('\n') + QString::fromStdString(message.toAddress) +
                        QLatin1Char('\n') + writtenTo + QLatin1Char('\n') + QString::fromUtf8(job->message));

    // The sender is the address merged, and is the reply address too.
    if (lw::isWellFormedMailAddress(fromMail.trimmed()))
        fuzz::check(message.fromCount == 1 &&
                        sameAddress(fromMail.trimmed(), QString::fromStdString(message.fromAddress)) &&
                        message.replyToCount == 1 &&
                        sameAddress(fromMail.trimmed(), QString::fromStdString(message.replyToAddress)),
                    "the message comes from the sender's address merged",
                    fromMail + QLatin1Char('\n') + QString::fromUtf8(job->message));
    if (receiptWritten)
        fuzz::check(sameAddress(fromMail.trimmed(), addressIn(message.receiptTo)),
                    "the receipt goes to the sender's address",
                    fromMail + QLatin1Char('\n') + QString::fromStdString(message.receiptTo) +
                        QLatin1Char('\n') + QString::fromUtf8(job->message));

    // The text comes first, as merged; the attachment after it, whole and under its name.
    fuzz::check(message.multipart == attached && message.parts.size() == (attached ? 2u : 1u),
                "the message has its text and the attachment asked for", QString::fromUtf8(job->message));
    fuzz::check(shownBody(QString::fromStdString(message.parts.at(0).content)) == shownBody(body),
                "the body reads back as merged",
                body + QStringLiteral("\n----\n") + QString::fromUtf8(job->message));
    if (attached) {
        std::multiset<QString> first;
        for (const std::string& name : message.parts.at(0).headerNames)
            first.insert(QString::fromStdString(name).toLower());
        fuzz::check(first == textPart, "the text part has only its content headers",
                    QString::fromUtf8(job->message));
        const fuzz::ParsedMessage::Part& file = message.parts.at(1);
        fuzz::check(file.fileName == "price list.pdf" &&
                        QByteArray::fromStdString(file.content) == kAttachedBytes,
                    "the attachment reads back whole under its name", QString::fromUtf8(job->message));
    }
    return 0;
}
