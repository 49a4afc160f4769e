// A recipient's values merged into a mailing: into the text or HTML body, into the copy of a
// dynamic attachment, and as the name of the file a merged attachment entry points at. The
// values come from the user's table and may hold anything (line breaks, MIME boundaries,
// header names, place-holders of other fields...). The message the mailer composes must read
// back, in a mail program, part by part, with the headers the document asked for and no other,
// each attachment under its own name, and the values in the body and in the copy.
//
// Input: a byte of options, then the values of the fields Name, Topic and File name, cut at
// NUL bytes. Options: 1 HTML, 2 the dynamic copy, 4 the merged file, 0x10 Topic is Null, 0x80
// Name is Null.
#include "FakeMailTransport.h"
#include "FuzzSupport.h"
#include "MimeTree.h"

#include "document/MailAttachment.h"
#include "sending/AttachmentList.h"
#include "sending/MailAddress.h"
#include "sending/PlaceHolders.h"
#include "sending/SendOneMail.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"

#include <QDir>
#include <QFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <set>

namespace {

const QByteArray kAttachedBytes = QByteArrayLiteral("A file of the recipient's own.\r\n\x01\x02\xff");

// The files the target attaches. The program refuses a recipient's attachment under /dev, and
// the fuzz script puts the temporary folder in /dev/shm: these lie in /tmp.
const QTemporaryDir& attachmentFolder()
{
    static const QTemporaryDir folder(QStringLiteral("/tmp/letterwind-fuzz-values-XXXXXX"));
    return folder;
}

// The template of the dynamic attachment, merged per recipient.
QString templatePath()
{
    static const QString path = [] {
        const QString file = attachmentFolder().path() + QStringLiteral("/letter.txt");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write("Hello [Name],\n[Topic]\n") < 0)
            fuzz::check(false, "the template can be written", file);
        return file;
    }();
    return path;
}

QSqlRecord recipientRecord(const QStringList& values, const QList<bool>& null)
{
    QSqlRecord record;
    const char* const names[] = {"Name", "Topic", "File"};
    for (int i = 0; i < 3; ++i) {
        QSqlField field(QString::fromLatin1(names[i]), QMetaType(QMetaType::QString));
        field.setValue(null.at(i) ? QVariant() : QVariant(values.at(i)));
        record.append(field);
    }
    return record;
}

// A name the file system can hold, as a recipient's table would name a file.
bool isFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && QFile::encodeName(name).size() <= 200;
}

// Line ends as a reader compares texts: any of CR LF, CR and LF is one line end.
QString lines(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString names(const std::vector<std::string>& list)
{
    QStringList shown;
    for (const std::string& name : list)
        shown << utf8(name);
    return shown.join(QLatin1Char(','));
}

bool onlyFrom(const std::vector<std::string>& list, const std::set<QString>& allowed)
{
    for (const std::string& name : list) {
        if (allowed.count(utf8(name).toLower()) == 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> fields = fuzz::fields(data, size, 4);
    const quint8 options = fields.at(0).isEmpty() ? 0 : quint8(fields.at(0).at(0));
    const bool html = options & 1;
    const bool dynamic = options & 2;
    const bool merged = options & 4;
    QStringList values{QString::fromUtf8(fields.at(1)), QString::fromUtf8(fields.at(2)),
                       QString::fromUtf8(fields.at(3))};
    fuzz::check(attachmentFolder().isValid(), "the attachment folder can be made");

    // The recipient's own file, named by the value.
    const QString fileName = isFileName(values.at(2)) ? values.at(2) : QStringLiteral("plain.txt");
    const QString filePath = attachmentFolder().path() + QLatin1Char('/') + fileName;
    struct RemovedAtEnd
    {
        QString path;
        ~RemovedAtEnd()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } attached;
    if (merged) {
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(kAttachedBytes) < 0)
            return 0; // a name this file system refuses
        attached.path = filePath;
        values[2] = filePath;
    }
    // A table's empty cells: Null, as SQLite hands them over.
    const QSqlRecord record = recipientRecord(values, {bool(options & 0x80), bool(options & 0x10), false});

    QList<lw::MailAttachment> rows;
    if (dynamic)
        rows.append({templatePath(), true, false});
    if (merged)
        rows.append({QStringLiteral("[File]"), false, true});
    QString error;
    const auto attachments = lw::makeAttachmentList(rows, false, record, lw::StatusLineSink(), &error);
    if (!attachments) {
        // Refused with its reason: this recipient's message does not go out.
        fuzz::check(!error.isEmpty(), "a refused attachment says why");
        return 0;
    }

    // The texts merged as a mailing run merges them; the message is held against the texts the
    // merge's rule gives.
    const auto mergedText = [&record](const QString& text) {
        const QString run = lw::replacePlaceHolders(text, record, lw::NullField::Empty);
        const QString stated = fuzz::mergedByRule(text, record, false);
        fuzz::check(run == stated, "the merge puts each value in its place",
                    text + QLatin1Char('\n') + run + QStringLiteral("\nexpected: ") + stated);
        return stated;
    };
    const QString body = mergedText(html ? QStringLiteral("<p>Dear [Name],</p>\r\n<p>[Topic]</p>\r\n")
                                         : QStringLiteral("Dear [Name],\r\n[Topic]\r\n"));
    const QString subject = mergedText(QStringLiteral("News for [Name]"));
    lw::appSettings().m_smtpServer = QStringLiteral("127.0.0.1");
    lw::appSettings().m_emailValidation = 0;
    lw::SmtpMailer mailer(std::make_unique<FakeMailTransport>());
    auto composing = lw::composeOneMail(mailer, body, QStringLiteral("ann@example.org"),
                                        QStringLiteral("team@example.org"), QStringLiteral("Team"), subject,
                                        *attachments, html, 3, false, &error);
    std::optional<lw::SmtpJob> job;
    if (composing)
        job = composing->take(&error);
    fuzz::check(job.has_value(), "a message with these values is composed", error);

    const readback::MimeTree message = readback::parseMimeTree(job->message.toStdString());
    const QString shown = QString::fromUtf8(job->message);
    fuzz::check(message.parsed, "the message reads back", shown);

    // The headers the document asks for and no other; the parts have only content headers.
    const std::set<QString> messageHeaders{QStringLiteral("from"),        QStringLiteral("to"),
                                           QStringLiteral("reply-to"),    QStringLiteral("subject"),
                                           QStringLiteral("date"),        QStringLiteral("message-id"),
                                           QStringLiteral("mime-version")};
    fuzz::check(onlyFrom(message.headerNames, messageHeaders) &&
                    message.headerNames.size() == messageHeaders.size(),
                "the message has the headers asked for and no other",
                names(message.headerNames) + QLatin1Char('\n') + shown);
    for (const auto& container : message.containerHeaderNames) {
        fuzz::check(onlyFrom(container, {QStringLiteral("content-type")}), "a multipart has only its type",
                    names(container) + QLatin1Char('\n') + shown);
    }
    const std::set<QString> partHeaders{QStringLiteral("content-type"),
                                        QStringLiteral("content-transfer-encoding"),
                                        QStringLiteral("content-disposition")};
    for (const readback::MimeLeaf& leaf : message.leaves) {
        fuzz::check(onlyFrom(leaf.headerNames, partHeaders), "a part has only content headers",
                    names(leaf.headerNames) + QLatin1Char('\n') + shown);
    }

    // Every part parses: the body, then each attachment in the order of the rows.
    const std::size_t attachmentCount = std::size_t(rows.size());
    fuzz::check(message.leaves.size() == 1 + attachmentCount, "the message has its body and each attachment",
                QString::number(message.leaves.size()) + QLatin1Char('\n') + shown);
    const readback::MimeLeaf& bodyPart = message.leaves.front();
    fuzz::check(bodyPart.mimeType == (html ? "text/html" : "text/plain") && bodyPart.fileName.empty(),
                "the body comes first, as text", utf8(bodyPart.mimeType) + QLatin1Char('\n') + shown);
    fuzz::check(lines(utf8(bodyPart.content)) == lines(body), "the body holds the merged values",
                utf8(bodyPart.content) + QLatin1Char('\n') + body);

    std::size_t next = 1;
    if (dynamic) {
        const readback::MimeLeaf& copy = message.leaves.at(next++);
        // The template's last line break is the one the copy ends with, after the merge; a Null
        // value leaves its place-holder in the copy.
        const QString expected = fuzz::mergedByRule(QStringLiteral("Hello [Name],\n[Topic]"), record, true);
        fuzz::check(utf8(copy.fileName) == QLatin1String("letter.txt"),
                    "the dynamic copy goes under its template's name", utf8(copy.fileName));
        // The copy ends every line with CR LF, the last one included.
        fuzz::check(lines(utf8(copy.content)) == lines(expected) + QLatin1Char('\n'),
                    "the dynamic copy holds the merged values",
                    utf8(copy.content) + QLatin1Char('\n') + expected);
    }
    if (merged) {
        const readback::MimeLeaf& file = message.leaves.at(next++);
        fuzz::check(utf8(file.fileName) == fuzz::controlsAsBlanks(fileName),
                    "the recipient's file goes under its own name",
                    utf8(file.fileName) + QLatin1Char('\n') + fileName + QLatin1Char('\n') + shown);
        fuzz::check(file.content == kAttachedBytes.toStdString(), "the recipient's file goes as it is");
    }
    return 0;
}
