#pragma once

#include "document/MailAttachment.h"

#include <QList>
#include <QString>

// Writing a mailing document file. With header, the file holds three lines, each ended by
// CR LF: the header line (a head element with one hidden input whose value carries the fields),
// the version comment, and the body. Without header it holds the body and CR LF.
namespace lw {

struct MailDocumentData;

// The attachment entries of the header: "path,dynamic,merged;" per row, in list order.
QString attachmentList(const QList<MailAttachment>& rows);

// The data-source entry of the header: path, table, e-mail field and stored condition,
// joined by ",". A document without data source gives ",,,".
QString dataSourceEntry(const QString& databasePath, const QString& databaseTable,
                        const QString& databaseFields, const QString& cryptedCondition);

// "<HEAD><INPUT TYPE=HIDDEN VALUE="FROMNAME:...|...|DATABASE=..."ENDVALUE></HEAD>"
QString headerLine(const MailDocumentData& doc);

// "<!--Letterwind V" + version + "-->"
QString versionComment(const QString& version);

// The whole file as text, line breaks included, without stray control characters (see
// withoutStrayControls).
QString composeMailWithHeader(const MailDocumentData& doc, const QString& version);
QString composeMailText(const QString& body);

// Create or replace the file. False, with a reason, when it could not be written; the file
// then keeps what it held before.
bool saveMailWithHeader(const QString& path, const MailDocumentData& doc, const QString& version,
                        QString* error = nullptr);
bool saveMailText(const QString& path, const QString& body, QString* error = nullptr);

// What the user is told when a document could not be written.
QString saveFailedMessage(const QString& path, const QString& reason);

} // namespace lw
