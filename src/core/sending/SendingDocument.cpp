#include "sending/SendingDocument.h"

#include "document/MailDocumentData.h"
#include "recipients/ConditionForms.h"

namespace lw {

SendingDocument SendingDocument::fromDocument(const MailDocumentData& document)
{
    SendingDocument d;
    d.fromName = document.strFromName;
    d.fromMail = document.strFromMail;
    d.subject = document.strSubject;
    d.body = document.strBody;
    d.isHtml = document.m_isHtml;
    d.isReceipt = document.m_isReceipt;
    d.priorityIndex = document.nPriority;
    d.attachments = document.attachments;
    d.databasePath = document.m_strDatabasePath;
    d.databaseTable = document.m_strDatabaseTable;
    d.databaseField = document.m_strDatabaseFields;
    d.conditionText = document.m_strCondition;
    d.condition = condition::GetSqlCondition(document.m_strCryptedCondition);
    return d;
}

} // namespace lw
