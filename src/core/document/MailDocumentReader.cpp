#include "document/MailDocumentReader.h"

#include "common/Numbers.h"
#include "common/PathHelpers.h"
#include "document/HeaderEscape.h"
#include "document/MailDocumentData.h"
#include "recipients/ConditionForms.h"
#include "settings/SettingsRecord.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lw {
namespace {

const QString kHeadOpen = QStringLiteral("<HEAD>");
const QString kHeadClose = QStringLiteral("</HEAD>");
const QString kValueStart = QStringLiteral("<INPUT TYPE=HIDDEN VALUE=\"");
const QString kHeaderStart = kValueStart + QStringLiteral("FROMNAME:");
const QString kEndMarker = QStringLiteral("ENDVALUE>");
const QString kVersionMarker = QStringLiteral("<!--Letterwind");
const QString kVersionPrefix = QStringLiteral("<!--Letterwind V");
const QString kCommentEnd = QStringLiteral("-->");
const QString kNoCommentVersion = QStringLiteral("4.0");
// The names the entries of the header line begin with, in the order the writer puts them.
const std::array<QString, 8> kHeaderKeys = {
    QStringLiteral("FROMNAME:"),   QStringLiteral("FROMMAIL:"), QStringLiteral("SUBJECT:"),
    QStringLiteral("PRIORITY:"),   QStringLiteral("FORMATTEXT:"), QStringLiteral("RECEIPT:"),
    QStringLiteral("ATTACHMENT="), QStringLiteral("DATABASE="),
};

// Where the lines in front of the body lie in a document text.
struct Layout
{
    bool hasHeader = false;
    QString value;             // the hidden value, between its quotes
    qsizetype prefixStart = 0; // first character of the header line
    qsizetype headerEnd = 0;   // behind the header line and its line break
    bool hasComment = false;
    QString version;          // as versions were always read: from a cut of 21 characters
    QString commentText;      // everything between "<!--Letterwind V" and "-->"
    qsizetype commentEnd = 0; // behind the version comment and its line break
};

// Behind the one line break (CR LF or a bare LF) at pos, or pos when there is none.
qsizetype behindLineBreak(const QString& text, qsizetype pos)
{
    if (text.mid(pos, 2) == QLatin1String("\r\n"))
        return pos + 2;
    if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
        return pos + 1;
    return pos;
}

qsizetype lineEnd(const QString& text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
        ++end;
    return end;
}

Layout locate(const QString& text)
{
    Layout layout;
    const qsizetype h = text.indexOf(kHeaderStart);
    const qsizetype e = h < 0 ? -1 : text.indexOf(kEndMarker, h + kHeaderStart.size());
    if (e >= 0) {
        layout.hasHeader = true;
        const qsizetype valueStart = h + kValueStart.size();
        // The character in front of the marker is the value's closing quote.
        layout.value = text.mid(valueStart, e - 1 - valueStart);
        layout.prefixStart =
            h >= kHeadOpen.size() && text.mid(h - kHeadOpen.size(), kHeadOpen.size()) == kHeadOpen
                ? h - kHeadOpen.size()
                : h;
        qsizetype end = e + kEndMarker.size();
        if (text.mid(end, kHeadClose.size()) == kHeadClose)
            end += kHeadClose.size();
        layout.headerEnd = behindLineBreak(text, end);
    }

    const qsizetype c = layout.hasHeader ? layout.headerEnd : 0;
    const qsizetype close = text.indexOf(kCommentEnd, c);
    if (text.mid(c, kVersionMarker.size()) == kVersionMarker && close >= 0 && close < lineEnd(text, c)) {
        layout.hasComment = true;
        QString cut = text.mid(c, 21);
        cut.remove(kVersionPrefix);
        cut.remove(QStringLiteral("--"));
        layout.version = cut;
        if (text.mid(c, kVersionPrefix.size()) == kVersionPrefix)
            layout.commentText = text.mid(c + kVersionPrefix.size(), close - c - kVersionPrefix.size());
        layout.commentEnd = behindLineBreak(text, close + kCommentEnd.size());
    } else {
        layout.version = kNoCommentVersion;
    }
    return layout;
}

QString withoutKey(const QString& stored, const QString& key)
{
    return stored.startsWith(key) ? stored.mid(key.size()) : stored;
}

QString textField(const QString& stored, const QString& key)
{
    return unescapeHeaderValue(trimBlanks(withoutKey(stored, key)));
}

std::optional<qint16> numberField(const QString& stored, const QString& key)
{
    return toInt16(leadingNumber(withoutKey(stored, key)));
}

bool isSet(const QString& part)
{
    return leadingNumber(part) != 0;
}

void readAttachments(const QString& stored, MailDocumentData& doc, const SearchHeaderOptions& options)
{
    QStringList entries =
        splitHeaderList(trimBlanks(withoutKey(stored, QStringLiteral("ATTACHMENT="))), QLatin1Char(';'));
    // Every entry ends with ";": the text behind the last one is no entry.
    entries.removeLast();
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(','));
        MailAttachment row;
        row.path = unescapeHeaderValue(trimBlanks(parts.at(0)));
        row.isMerged = parts.size() > 2 && isSet(parts.at(2));
        row.isDynamic =
            !row.isMerged && options.useDynamicAttachment && parts.size() > 1 && isSet(parts.at(1));
        // A merged row names a field, not a file; a file that has gone is left out.
        if (row.isMerged || isFileExist(row.path))
            doc.attachments.append(row);
    }
}

bool isSafeName(const QString& name)
{
    // Both names go into SQL between square brackets.
    return !name.contains(QLatin1Char('[')) && !name.contains(QLatin1Char(']'));
}

// False when the file held a condition that the document cannot keep. *unreadable is set when
// the entry names a data source that cannot be taken at all.
bool readDataSource(const QString& stored, MailDocumentData& doc, const SearchHeaderOptions& options,
                    bool* unreadable)
{
    const QString entry = trimBlanks(withoutKey(stored, QStringLiteral("DATABASE=")));
    const QStringList raw = entry.split(QLatin1Char(','));
    if (raw.size() < 3) {
        *unreadable = !entry.isEmpty();
        return true;
    }
    QStringList parts;
    for (const QString& part : raw)
        parts.append(unescapeHeaderValue(part));
    if (!isSafeName(parts.at(1)) || !isSafeName(parts.at(2))) {
        *unreadable = true;
        return true;
    }

    doc.m_databasePath = parts.at(0);
    doc.m_databaseTable = parts.at(1);
    doc.m_emailField = parts.at(2);
    if (parts.size() > 4) {
        // Written by a version that let a comma in a field name split the condition.
        doc.m_sqlCondition.clear();
        doc.m_storedCondition.clear();
        return false;
    }
    if (parts.size() < 4 || parts.at(3).isEmpty())
        return true;

    const QString sql = options.sqlCondition ? options.sqlCondition(parts.at(3)) : QString();
    if (sql.isEmpty()) {
        // A stored form without its SQL form would show a filter and send to everyone.
        doc.m_sqlCondition.clear();
        doc.m_storedCondition.clear();
        return false;
    }
    doc.m_storedCondition = parts.at(3);
    doc.m_sqlCondition = sql;
    return true;
}

} // namespace

SearchHeaderOptions SearchHeaderOptions::fromSettings(const SettingsRecord& settings)
{
    SearchHeaderOptions options;
    options.defaultFromName = settings.m_fromName;
    options.defaultFromMail = settings.m_fromMail;
    options.useDynamicAttachment = settings.m_dynamicAttachments;
    options.currentVersion = settings.m_version;
    options.sqlCondition = [](const QString& stored) { return condition::sqlFromStoredCondition(stored).text; };
    return options;
}

QStringList knownDocumentVersions()
{
    return {QStringLiteral("4.1"),   QStringLiteral("4.4.1"), QStringLiteral("4.5.0"),
            QStringLiteral("4.5.1"), QStringLiteral("4.9.0"), QStringLiteral("5.0.0")};
}

QString documentVersion(const QString& strText)
{
    return locate(strText).version;
}

SearchHeaderResult readHeader(const QString& strText, MailDocumentData& doc,
                                const SearchHeaderOptions& options)
{
    SearchHeaderResult result;
    const Layout layout = locate(strText);

    doc.m_version = layout.version;
    bool fullHeader = knownDocumentVersions().contains(layout.version);
    // The program's own version is recognised whole, however long it is.
    if (layout.hasComment && !options.currentVersion.isEmpty() &&
        layout.commentText == options.currentVersion) {
        doc.m_version = options.currentVersion;
        fullHeader = true;
    }
    result.unknownVersion = layout.hasComment && !fullHeader;

    if (layout.hasHeader && !result.unknownVersion) {
        result.headerRead = true;
        // Each entry is found by the name it begins with, so a missing entry does not shift the
        // ones behind it; an entry without a known name keeps its place in the line.
        std::array<std::optional<QString>, kHeaderKeys.size()> fields;
        QStringList unnamed;
        QList<int> unnamedPlaces;
        const QStringList parts = layout.value.split(QLatin1Char('|'));
        for (int i = 0; i < parts.size(); ++i) {
            const auto key = std::find_if(kHeaderKeys.begin(), kHeaderKeys.end(),
                                          [&](const QString& k) { return parts.at(i).startsWith(k); });
            const auto k = std::distance(kHeaderKeys.begin(), key);
            if (key != kHeaderKeys.end() && !fields[k]) {
                fields[k] = parts.at(i);
            } else {
                unnamed << parts.at(i);
                unnamedPlaces << i;
            }
        }
        for (int j = 0; j < unnamed.size(); ++j) {
            const int place = unnamedPlaces.at(j);
            if (place < int(fields.size()) && !fields[place])
                fields[place] = unnamed.at(j);
            else if (!trimBlanks(unnamed.at(j)).isEmpty())
                result.unreadEntries << unnamed.at(j);
        }
        const auto field = [&fields](int i) { return fields[i]; };

        if (const auto p = field(0))
            doc.m_fromName = textField(*p, QStringLiteral("FROMNAME:"));
        if (const auto p = field(1))
            doc.m_fromAddress = textField(*p, QStringLiteral("FROMMAIL:"));
        if (const auto p = field(2))
            doc.m_subject = textField(*p, QStringLiteral("SUBJECT:"));
        // Numbers outside what the controls offer leave them as they were.
        if (const auto p = field(3)) {
            const auto n = numberField(*p, QStringLiteral("PRIORITY:"));
            if (n && *n >= 0 && *n <= 2)
                doc.m_priority = *n;
        }
        if (const auto p = field(4)) {
            // 1 ticks "plain text"; 0 and the half-ticked 2 leave it unticked.
            const auto n = numberField(*p, QStringLiteral("FORMATTEXT:"));
            if (n && *n >= 0 && *n <= 2)
                doc.m_html = *n != 1;
        }
        if (const auto p = field(5)) {
            const auto n = numberField(*p, QStringLiteral("RECEIPT:"));
            if (n && *n >= 0 && *n <= 2)
                doc.m_receipt = *n != 0;
        }
        if (fullHeader) {
            if (const auto p = field(6))
                readAttachments(*p, doc, options);
            if (const auto p = field(7)) {
                bool unreadable = false;
                result.conditionDropped = !readDataSource(*p, doc, options, &unreadable);
                if (unreadable)
                    result.unreadEntries << *p;
            }
        }
    }

    if (doc.m_fromName.isEmpty())
        doc.m_fromName = options.defaultFromName;
    if (doc.m_fromAddress.isEmpty())
        doc.m_fromAddress = options.defaultFromMail;

    if (result.headerRead) {
        // Exactly the two lines the writer put in front of the body go; anything before the
        // header line and every line of the body stay.
        const qsizetype bodyStart = layout.hasComment ? layout.commentEnd : layout.headerEnd;
        result.body = strText.left(layout.prefixStart) + strText.mid(bodyStart);
    } else {
        // Without a header, or of a version not known here: nothing is taken away.
        result.body = strText;
    }
    doc.m_body = result.body;
    return result;
}

QString unreadEntriesMessage(const QStringList& entries)
{
    return QStringLiteral("Part of this document's header could not be read and has been left out:\r\n") +
           entries.join(QStringLiteral("\r\n"));
}

QString conditionDroppedMessage()
{
    return QStringLiteral("The recipient condition stored in this document could not be read and has "
                          "been left out.\r\nThe mailing would now go to every address of the table: "
                          "set the condition again before sending.");
}

} // namespace lw
