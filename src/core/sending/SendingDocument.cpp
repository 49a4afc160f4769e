/*
 * Copies a mail document into the separate structure a run works from; the MailDocument overload
 * hands its data to the other, so both give the same result.
 */
#include "sending/SendingDocument.h"

#include "document/MailDocument.h"
#include "document/MailDocumentData.h"
#include "recipients/ConditionForms.h"

namespace lw {

SendingDocument SendingDocument::fromDocument(const MailDocumentData& document)
{
    // A field added to the structure must be assigned here too, or runs see its default.
    SendingDocument d;
    d.fromName = document.m_fromName;
    d.fromMail = document.m_fromAddress;
    d.subject = document.m_subject;
    d.body = document.m_body;
    d.isHtml = document.m_html;
    d.isReceipt = document.m_receipt;
    d.priorityIndex = document.m_priority;
    d.attachments = document.attachments;
    d.databasePath = document.m_databasePath;
    d.databaseTable = document.m_databaseTable;
    d.databaseField = document.m_emailField;
    d.conditionText = document.m_sqlCondition;
    // Built from the stored form alone; conditionText is not consulted.
    d.condition = condition::sqlFromStoredCondition(document.m_storedCondition);
    return d;
}

SendingDocument SendingDocument::fromDocument(const MailDocument& document)
{
    return fromDocument(document.data());
}

} // namespace lw
