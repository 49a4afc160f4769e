#pragma once

#include "document/MailAttachment.h"
#include "recipients/SqlCondition.h"

#include <QList>
#include <QString>

namespace lw {

class MailDocument;
struct MailDocumentData;

// What a run sends: the document's texts, options, attachments and data source as they were
// when the run was handed over. A run never reads the document window again, so editing (or
// closing) the document while it runs changes nothing of the mailing.
struct SendingDocument
{
    QString fromName;
    QString fromMail;
    QString subject;
    QString body; // CR LF line ends
    bool isHtml = false;
    bool isReceipt = false;
    qint16 priorityIndex = -1;
    QList<MailAttachment> attachments;

    QString databasePath;
    QString databaseTable;
    QString databaseField; // the address field
    // The condition shown to the user, and the bound form that runs (from the stored form).
    QString conditionText;
    SqlCondition condition;

    // From the document as its file keeps it: the bound condition comes from the stored form.
    static SendingDocument fromDocument(const MailDocumentData& document);
    // What the sending window runs, as the document stands now.
    static SendingDocument fromDocument(const MailDocument& document);
};

} // namespace lw
