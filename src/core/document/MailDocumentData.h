#pragma once

#include "document/MailAttachment.h"

#include <QList>
#include <QString>

namespace lw {

// Everything a mailing document keeps in its file: what the document window loads into its
// fields and controls and what it hands back to be saved. Names follow the window's public
// fields where it has them; the others stand for the control named in the comment.
//
// The three link-style lists are not here: the document file does not keep them (the style
// block they describe lives in the body's head).
struct MailDocumentData
{
    // Format version of the file it was read from; "4.0" for a file without version comment.
    QString m_version;

    QString m_fromName;               // txtFromName
    QString m_fromAddress;               // txtFromMail: sender and reply address
    QString m_subject;                // txtSubject
    qint16 m_priority = 1;              // cmbPriority entry: 0 High, 1 Normal, 2 Low
    bool m_html = false;             // chkIsNotHtml unticked
    bool m_receipt = false;          // chkReceipt
    QList<MailAttachment> attachments; // lstAttachment rows, in list order

    QString m_databasePath;     // recipients database file; empty: no data source
    QString m_databaseTable;    // table or saved query
    QString m_emailField;   // the one field that holds the addresses
    QString m_sqlCondition;        // SQL form, " WHERE ..." or empty
    QString m_storedCondition; // the stored form the file keeps

    QString m_body; // bodyEdit: HTML source or plain text, lines ended by CR LF

    friend bool operator==(const MailDocumentData&, const MailDocumentData&) = default;
};

} // namespace lw
