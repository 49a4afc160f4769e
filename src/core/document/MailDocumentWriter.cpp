/*
 * Turns a mailing document into the text of its file and saves it. headerLine builds the first
 * line from the document's fields, composeMailWithHeader puts the version comment and the body
 * under it, and saveMailWithHeader passes the result to writeTextFile. Key names, separators and
 * escaping have to match what readHeader expects, so a change here needs its counterpart there.
 */
#include "document/MailDocumentWriter.h"

#include "common/TextFile.h"
#include "document/HeaderEscape.h"
#include "document/MailDocumentData.h"

#include <QStringList>

namespace lw {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Escaping comes first and the outer blanks are protected last, because the reader undoes it in
// reverse: it trims the field, then unescapes it. Unprotected blanks at either end would be lost
// in that trim.
QString textField(const QString& value)
{
    return protectOuterBlanks(escapeHeaderValue(value, kTextFieldSeparators));
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString attachmentList(const QList<MailAttachment>& rows)
{
    // A dynamic, unmerged row "a.pdf" becomes "a.pdf,1,0;". The ";" has to follow the last row
    // too, since the reader discards whatever stands behind the final one.
    QString entries;
    for (const MailAttachment& row : rows) {
        entries += protectOuterBlanks(escapeHeaderValue(row.path, kAttachmentPathSeparators));
        // A merged row never sends a dynamic copy, whatever the row says.
        entries += QLatin1Char(',') + flag(row.isDynamic && !row.isMerged) + QLatin1Char(',') +
                   flag(row.isMerged) + QLatin1Char(';');
    }
    return entries;
}

QString dataSourceEntry(const QString& databasePath, const QString& databaseTable,
                        const QString& databaseFields, const QString& cryptedCondition)
{
    // Each part is escaped before joining, so that a comma inside a name is not taken for a
    // separator: on more than four parts the reader drops the condition.
    const QStringList parts{escapeHeaderValue(databasePath, kDataSourceSeparators),
                            escapeHeaderValue(databaseTable, kDataSourceSeparators),
                            escapeHeaderValue(databaseFields, kDataSourceSeparators),
                            escapeHeaderValue(cryptedCondition, kDataSourceSeparators)};
    // The reader trims the entry as a whole, not each part.
    return protectOuterBlanks(parts.join(QLatin1Char(',')));
}

QString headerLine(const MailDocumentData& doc)
{
    // FORMATTEXT means plain text, hence the negated m_html. Only the stored condition is written;
    // the reader derives the SQL form from it again.
    const QStringList fields{
        QStringLiteral("FROMNAME:") + textField(doc.m_fromName),
        QStringLiteral("FROMMAIL:") + textField(doc.m_fromAddress),
        QStringLiteral("SUBJECT:") + textField(doc.m_subject),
        QStringLiteral("PRIORITY:") + QString::number(doc.m_priority),
        QStringLiteral("FORMATTEXT:") + flag(!doc.m_html),
        QStringLiteral("RECEIPT:") + flag(doc.m_receipt),
        QStringLiteral("ATTACHMENT=") + attachmentList(doc.attachments),
        QStringLiteral("DATABASE=") + dataSourceEntry(doc.m_databasePath, doc.m_databaseTable,
                                                      doc.m_emailField, doc.m_storedCondition),
    };
    return QStringLiteral("<HEAD><INPUT TYPE=HIDDEN VALUE=\"") + fields.join(QLatin1Char('|')) +
           QStringLiteral("\"ENDVALUE></HEAD>");
}

// The reader cuts 21 characters from the start of the comment, and the prefix takes 16, which
// leaves five: enough for "5.0.0". A longer version is recognised only when it equals the reader's
// currentVersion.
QString versionComment(const QString& version)
{
    return QStringLiteral("<!--Letterwind V") + version + QStringLiteral("-->");
}

QString composeMailWithHeader(const MailDocumentData& doc, const QString& version)
{
    // Stray control characters (pasted into a field, say) would make the file one the reader
    // refuses; the reader leaves them out as well.
    return withoutStrayControls(headerLine(doc) + kCrLf + versionComment(version) + kCrLf) +
           composeMailText(doc.m_body);
}

QString composeMailText(const QString& body)
{
    // Editors may hand the body over with bare line feeds; the file keeps CR LF.
    return withCrLf(withoutStrayControls(body)) + kCrLf;
}

bool saveMailWithHeader(const QString& path, const MailDocumentData& doc, const QString& version,
                        QString* error)
{
    return writeTextFile(path, composeMailWithHeader(doc, version), error);
}

bool saveMailText(const QString& path, const QString& body, QString* error)
{
    return writeTextFile(path, composeMailText(body), error);
}

QString saveFailedMessage(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("The document could not be saved:") + kCrLf + path;
    if (!reason.isEmpty())
        text += kCrLf + reason;
    return text;
}

} // namespace lw
