// A document file as a user's disk may hold it: any bytes, with or without the header line
// this program writes in front of the body. What the reader takes must come back the same
// when the document is saved and opened again, whatever the save leaves out.
//
// An input that starts with byte 01 is a header made here from values instead: eleven bytes of
// choices (version comment, line breaks, entries left out and their order, the numbers of the
// priority, format and receipt entries, the attachment rows, the data source and its condition,
// the values the document held before, blanks and an entry of another program), then the
// sender's name and address, the subject, a file name, the database path and the body, cut at
// NUL bytes. Every entry read must be the value written, each entry left out or out of range
// must leave the value the document held.
#include "FuzzSupport.h"

#include "common/TextFile.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentReader.h"
#include "document/MailDocumentWriter.h"
#include "recipients/ConditionForms.h"
#include "settings/SettingsRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

const QString kVersion = QStringLiteral("5.0.0");

lw::SearchHeaderOptions readerOptions()
{
    lw::SettingsRecord settings;
    settings.m_fromName = QStringLiteral("Default Sender");
    settings.m_fromMail = QStringLiteral("sender@example.org");
    settings.m_dynamicAttachments = true;
    settings.m_version = kVersion;
    return lw::SearchHeaderOptions::fromSettings(settings);
}

QString describe(const lw::MailDocumentData& doc)
{
    return QStringList{doc.m_fromName,
                       doc.m_fromAddress,
                       doc.m_subject,
                       QString::number(doc.m_priority),
                       QString::number(doc.m_html),
                       QString::number(doc.m_receipt),
                       QString::number(doc.attachments.size()),
                       doc.m_databasePath,
                       doc.m_databaseTable,
                       doc.m_emailField,
                       doc.m_storedCondition,
                       doc.m_sqlCondition}
        .join(QStringLiteral(" | "));
}

// A header value as the writer escapes it: each separator, line break and "&#" as a character
// reference, the hidden value's closing marker broken, and a blank at either end kept.
QString escaped(const QString& value, const QString& separators)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (separators.contains(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            (c == QLatin1Char('&') && value.mid(i + 1, 1) == QLatin1String("#")))
            out += QStringLiteral("&#%1;").arg(c.unicode());
        else
            out += c;
    }
    out.replace(QStringLiteral("ENDVALUE>"), QStringLiteral("ENDVALUE&#62;"));
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("&#32;"));
    if (out.size() > 1 && out.endsWith(QLatin1Char(' ')))
        out.replace(out.size() - 1, 1, QStringLiteral("&#32;"));
    return out;
}

// A value from the input as a user's text holds it: without the control characters a document
// never keeps.
QString cleaned(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.removeIf(
        [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'); });
    return text;
}

// The number entries: what is written, and the whole number it reads as (nothing when the
// number is beyond a 16-bit field). Numbers are read from the start, blanks ignored, and
// rounded half to even.
struct NumberText
{
    const char* text;
    std::optional<int> value;
};
const NumberText kNumbers[] = {
    {"0", 0},         {"1", 1},
    {"2", 2},         {"3", 3},
    {"-1", -1},       {"2.4", 2},
    {"2.5", 2},       {"1.5", 2},
    {"0.5", 0},       {"x", 0},
    {"", 0},          {" 1 ", 1},
    {"32767", 32767}, {"32768", std::nullopt},
    {"1e0", 1},       {"&H2", 2},
    {"-0.6", -1},     {"2.6", 3},
    {"1 x", 1},       {"-32769", std::nullopt},
};

// The flags of an attachment row: set is any number but 0.
struct FlagText
{
    const char* text;
    bool set;
};
const FlagText kFlags[] = {{"0", false}, {"1", true},   {"-1", true}, {"2", true},
                           {"x", false}, {"0.4", true}, {"", false},  {" 0 ", false}};

// Stored conditions: usable ones and ones that break the grammar.
struct ConditionText
{
    const char* text;
    bool usable;
    bool rawCommas = false; // as a version that let a comma split the condition wrote it
};
const ConditionText kConditions[] = {
    {"", true},
    {"Age\u00a74\u00a72\u00a730", true},
    {"City\u00a710\u00a70\u00a7Z\u00fcrich, Bern; here", true},
    {"TavIsSent\u00a71\u00a70\u00a70\u00a30\u00a3Age\u00a74\u00a73\u00a718", true},
    {"Name\u00a710\u00a70\u00a7a|b", true},
    {"Age\u00a74\u00a79\u00a730", false},
    {"Age\u00a74\u00a72\u00a7abc", false},
    {"Age\u00a74\u00a72", false},
    {"City\u00a710\u00a70\u00a7a,b", false, true},
};
const char* const kTables[] = {"Clients", "My Table", "T,1", "Cli[ents", "\u00c9l\u00e8ves"};
const char* const kFields[] = {"Email", "e-mail; work", "E]mail", "Adresse|2"};

template <typename T, std::size_t N> const T& choose(const T (&values)[N], quint8 choice)
{
    return values[choice % N];
}

// Builds a document from values, reads it and compares each field with the value written.
void checkBuiltHeader(const QByteArray& input, const lw::SearchHeaderOptions& options)
{
    const auto opt = [&input](int i) { return 1 + i < input.size() ? quint8(input[1 + i]) : quint8(0); };
    const QList<QByteArray> texts = input.mid(12).split('\0');
    const auto text = [&texts](int i) { return i < texts.size() ? cleaned(texts.at(i)) : QString(); };

    static const char* const versions[] = {"5.0.0", "4.1", "4.9.0", nullptr, "4.2", "4.4.1"};
    const quint8 versionChoice = opt(0) % 6;
    const char* version = versions[versionChoice];
    const bool unknownVersion = versionChoice == 4;
    const bool fullHeader = version && !unknownVersion;
    const QString lineBreak = opt(0) & 8 ? QStringLiteral("\n") : QStringLiteral("\r\n");
    const bool inHead = opt(0) & 16;
    const QString prefix = opt(0) & 32 ? QStringLiteral("<html>") + lineBreak : QString();
    const quint8 leftOut = opt(1);
    const bool blanks = opt(9) & 1;
    const bool foreignEntry = opt(9) & 2;

    // The values written.
    const QString fromName = text(0);
    const QString fromMail = text(1);
    const QString subject = text(2);
    const NumberText& priority = choose(kNumbers, opt(3));
    const NumberText& format = choose(kNumbers, opt(4));
    const NumberText& receipt = choose(kNumbers, opt(5));

    // The attachment rows: a merged field, files that exist (one with separators in its name),
    // one that has gone, with flags from the table.
    static const QString folder = [] {
        const QString dir = QFileInfo(fuzz::scratchFile(QStringLiteral("attached.txt"), "x")).absolutePath();
        fuzz::scratchFile(QStringLiteral("a,b;c|d &#44;.txt"), "x");
        return dir;
    }();
    QString named = text(3).remove(QLatin1Char('/')).remove(QLatin1Char('\n'));
    // A file name of whole characters, short enough for any file system.
    named.removeIf([](QChar c) { return c.isSurrogate(); });
    named.truncate(40);
    const QString namedPath = folder + QStringLiteral("/n-") + named + QStringLiteral(".txt");
    if (opt(6) & 32)
        fuzz::scratchFile(QStringLiteral("n-") + named + QStringLiteral(".txt"), "x");
    else
        QFile::remove(namedPath);
    struct Attachment
    {
        QString path;
        int parts; // "path", "path,dynamic" or "path,dynamic,merged"
        const FlagText* dynamic;
        const FlagText* merged;
        bool exists;
    };
    QList<Attachment> rows;
    const quint8 a = opt(6);
    const FlagText* f1 = &choose(kFlags, opt(7));
    const FlagText* f2 = &choose(kFlags, opt(7) / 8);
    if (a & 1)
        rows.append({QStringLiteral("[File field]"), 3, f2, f1, false});
    if (a & 2)
        rows.append({folder + QStringLiteral("/attached.txt"), a & 64 ? 2 : 3, f1, &kFlags[0], true});
    if (a & 4)
        rows.append({folder + QStringLiteral("/a,b;c|d &#44;.txt"), 3, f2, &kFlags[0], true});
    if (a & 8)
        rows.append({folder + QStringLiteral("/gone.txt"), 3, f1, &kFlags[0], false});
    if (a & 16)
        rows.append({folder + QStringLiteral("/attached.txt"), 1, &kFlags[0], &kFlags[0], true});
    rows.append({namedPath, 3, f1, &kFlags[0], bool(opt(6) & 32)});
    QString attachmentEntry;
    QList<lw::MailAttachment> attachments;
    for (const Attachment& row : rows) {
        attachmentEntry += escaped(row.path, QStringLiteral("|;,"));
        if (row.parts > 1)
            attachmentEntry += QLatin1Char(',') + QLatin1String(row.dynamic->text);
        if (row.parts > 2)
            attachmentEntry += QLatin1Char(',') + QLatin1String(row.merged->text);
        attachmentEntry += QLatin1Char(';');
        const bool merged = row.parts > 2 && row.merged->set;
        if (merged || row.exists) {
            lw::MailAttachment read;
            read.path = row.path;
            read.isMerged = merged;
            read.isDynamic = !merged && row.parts > 1 && row.dynamic->set;
            attachments.append(read);
        }
    }

    // The data source.
    const QString databasePath = text(4);
    const QString table = QString::fromUtf8(choose(kTables, opt(8)));
    const QString field = QString::fromUtf8(choose(kFields, opt(8) / 8));
    const ConditionText& condition = choose(kConditions, opt(8) / 32 + opt(9) / 4);
    const bool unsafeName = table.contains(QLatin1Char('[')) || table.contains(QLatin1Char(']')) ||
                            field.contains(QLatin1Char('[')) || field.contains(QLatin1Char(']'));
    QString databaseEntry = escaped(databasePath, QStringLiteral("|,")) + QLatin1Char(',') +
                            escaped(table, QStringLiteral("|,")) + QLatin1Char(',') +
                            escaped(field, QStringLiteral("|,"));
    if (*condition.text || (opt(2) & 8))
        databaseEntry +=
            QLatin1Char(',') + escaped(QString::fromUtf8(condition.text),
                                       condition.rawCommas ? QStringLiteral("|") : QStringLiteral("|,"));

    QStringList entries{
        QStringLiteral("FROMNAME:") + escaped(fromName, QStringLiteral("|")),
        QStringLiteral("FROMMAIL:") + escaped(fromMail, QStringLiteral("|")),
        QStringLiteral("SUBJECT:") + escaped(subject, QStringLiteral("|")),
        QStringLiteral("PRIORITY:") + QLatin1String(priority.text),
        QStringLiteral("FORMATTEXT:") + QLatin1String(format.text),
        QStringLiteral("RECEIPT:") + QLatin1String(receipt.text),
        QStringLiteral("ATTACHMENT=") + attachmentEntry,
        QStringLiteral("DATABASE=") + databaseEntry,
    };
    // Blanks around the values, which the reader trims.
    if (blanks) {
        for (QString& entry : entries) {
            const qsizetype at = entry.indexOf(QRegularExpression(QStringLiteral("[:=]"))) + 1;
            entry = entry.left(at) + QStringLiteral("  ") + entry.mid(at) + QStringLiteral(" ");
        }
    }
    // The first entry names the header; the others come in any order, some left out.
    QList<int> order{1, 2, 3, 4, 5, 6, 7};
    std::rotate(order.begin(), order.begin() + opt(2) % 7, order.end());
    if (opt(2) & 128)
        std::reverse(order.begin(), order.end());
    QStringList line{entries.at(0)};
    for (int i : std::as_const(order)) {
        if (!(leftOut & (1 << i)))
            line << entries.at(i);
    }
    const bool whole = !(leftOut & 0xFE);
    if (foreignEntry && whole)
        line << QStringLiteral("SIGNATURE:other program");

    const QString body = QStringLiteral("<p>") + text(5).remove(QLatin1Char('\r'));
    QString document = prefix + (inHead ? QStringLiteral("<HEAD>") : QString()) +
                       QStringLiteral("<INPUT TYPE=HIDDEN VALUE=\"") + line.join(QLatin1Char('|')) +
                       QStringLiteral("\"ENDVALUE>") + (inHead ? QStringLiteral("</HEAD>") : QString()) +
                       lineBreak;
    if (version)
        document +=
            QStringLiteral("<!--Letterwind V") + QLatin1String(version) + QStringLiteral("-->") + lineBreak;
    document += body;

    const auto read = lw::readDocumentFile(fuzz::scratchFile(QStringLiteral("built.htm"), document.toUtf8()));
    fuzz::check(read.has_value(), "a document made of values is read");
    lw::MailDocumentData doc;
    // What the document held before: an entry left out or out of range keeps it.
    doc.m_priority = qint16(opt(10) % 3);
    doc.m_html = opt(10) & 4;
    doc.m_receipt = opt(10) & 8;
    const lw::MailDocumentData before = doc;
    const lw::SearchHeaderResult result = lw::readHeader(*read, doc, options);

    const auto given = [&leftOut, unknownVersion](int entry) {
        return !unknownVersion && !(leftOut & (1 << entry));
    };
    const auto inRange = [](const NumberText& n) { return n.value && *n.value >= 0 && *n.value <= 2; };
    QStringList wrong;
    const auto expect = [&wrong](bool holds, const QString& what) {
        if (!holds)
            wrong << what;
    };
    expect(result.headerRead == !unknownVersion, QStringLiteral("header read"));
    expect(result.unknownVersion == unknownVersion, QStringLiteral("unknown version"));
    expect(doc.m_fromName == (fromName.isEmpty() || unknownVersion ? options.defaultFromName : fromName),
           QStringLiteral("sender's name: ") + doc.m_fromName);
    expect(doc.m_fromAddress == (fromMail.isEmpty() || !given(1) ? options.defaultFromMail : fromMail),
           QStringLiteral("sender's address: ") + doc.m_fromAddress);
    expect(doc.m_subject == (given(2) ? subject : before.m_subject),
           QStringLiteral("subject: ") + doc.m_subject);
    expect(doc.m_priority == (given(3) && inRange(priority) ? *priority.value : before.m_priority),
           QStringLiteral("priority: %1 from \"%2\"").arg(doc.m_priority).arg(QLatin1String(priority.text)));
    expect(doc.m_html == (given(4) && inRange(format) ? *format.value != 1 : before.m_html),
           QStringLiteral("format: %1 from \"%2\"").arg(doc.m_html).arg(QLatin1String(format.text)));
    expect(doc.m_receipt == (given(5) && inRange(receipt) ? *receipt.value != 0 : before.m_receipt),
           QStringLiteral("receipt: %1 from \"%2\"").arg(doc.m_receipt).arg(QLatin1String(receipt.text)));
    const bool attachmentsRead = fullHeader && given(6);
    expect(doc.attachments == (attachmentsRead ? attachments : before.attachments),
           QStringLiteral("attachments: %1 rows, %2 written")
               .arg(doc.attachments.size())
               .arg(attachments.size()));
    const bool sourceRead = fullHeader && given(7) && !unsafeName;
    expect(doc.m_databasePath == (sourceRead ? databasePath : QString()),
           QStringLiteral("database: ") + doc.m_databasePath);
    expect(doc.m_databaseTable == (sourceRead ? table : QString()),
           QStringLiteral("table: ") + doc.m_databaseTable);
    expect(doc.m_emailField == (sourceRead ? field : QString()),
           QStringLiteral("field: ") + doc.m_emailField);
    const bool conditionTaken = sourceRead && condition.usable && *condition.text;
    expect(doc.m_storedCondition == (conditionTaken ? QString::fromUtf8(condition.text) : QString()),
           QStringLiteral("condition: ") + doc.m_storedCondition);
    expect(doc.m_sqlCondition.isEmpty() == !conditionTaken,
           QStringLiteral("SQL condition: ") + doc.m_sqlCondition);
    expect(result.conditionDropped == (sourceRead && !condition.usable), QStringLiteral("condition dropped"));
    const bool unreadSource = fullHeader && given(7) && unsafeName;
    const bool unreadForeign = !unknownVersion && foreignEntry && whole;
    expect(result.unreadEntries.size() == int(unreadSource) + int(unreadForeign),
           QStringLiteral("unread entries: ") + result.unreadEntries.join(QStringLiteral(" / ")));
    expect(doc.m_version == (version ? QString::fromLatin1(version) : QStringLiteral("4.0")),
           QStringLiteral("version: ") + doc.m_version);
    // The header line and the version comment go; the rest is the body.
    const QString bodyRead = unknownVersion ? *read : prefix + body;
    expect(doc.m_body == bodyRead, QStringLiteral("body: ") + doc.m_body.left(200));
    fuzz::check(wrong.isEmpty(), "each entry is read as written",
                wrong.join(QLatin1Char('\n')) + QStringLiteral("\n") + document.left(2000));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const lw::SearchHeaderOptions options = readerOptions();
    if (size > 0 && data[0] == 1) {
        checkBuiltHeader(fuzz::bytes(data, size), options);
        return 0;
    }
    const auto text =
        lw::readDocumentFile(fuzz::scratchFile(QStringLiteral("document.htm"), fuzz::bytes(data, size)));
    if (!text)
        return 0;
    fuzz::check(
        std::none_of(text->begin(), text->end(), [](QChar c) { return lw::isStrayControl(c.unicode()); }),
        "a document is read without stray control characters");

    lw::MailDocumentData doc;
    const lw::SearchHeaderResult read = lw::readHeader(*text, doc, options);
    fuzz::check(read.body == doc.m_body, "the body returned is the document's body");
    fuzz::check(read.headerRead || read.body == *text, "without a header line the whole text is the body");
    fuzz::check(read.body.size() <= text->size(), "the body is no longer than the file");
    fuzz::check(doc.m_priority >= 0 && doc.m_priority <= 2, "the priority is an entry of the list",
                QString::number(doc.m_priority));
    fuzz::check(doc.m_storedCondition.isEmpty() || lw::condition::isStoredCondition(doc.m_storedCondition),
                "a condition taken follows the stored grammar", doc.m_storedCondition);
    fuzz::check(doc.m_storedCondition.isEmpty() == doc.m_sqlCondition.isEmpty(),
                "a stored condition is taken with its SQL form", describe(doc));
    if (!read.headerRead)
        return 0;

    // Saved with a header and opened again, the document is the one that was read.
    QString error;
    const QString saved = fuzz::scratchFile(QStringLiteral("saved.htm"), QByteArray());
    fuzz::check(lw::saveMailWithHeader(saved, doc, kVersion, &error), "the document can be saved", error);
    const auto again = lw::readDocumentFile(saved);
    fuzz::check(again.has_value(), "the saved document can be read");
    lw::MailDocumentData reread;
    const lw::SearchHeaderResult second = lw::readHeader(*again, reread, options);
    fuzz::check(second.headerRead && second.unreadEntries.isEmpty() && !second.conditionDropped,
                "the saved header is read whole", second.unreadEntries.join(QLatin1Char('\n')));
    reread.m_version = doc.m_version;
    // The body's line breaks are written as CR LF.
    reread.m_body = lw::withCrLf(reread.m_body);
    doc.m_body = lw::withCrLf(doc.m_body);
    fuzz::check(reread == doc, "the saved document reads back as it was read",
                describe(doc) + QStringLiteral("\n") + describe(reread));
    return 0;
}
