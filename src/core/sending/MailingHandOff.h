#pragma once

#include "document/MailAttachment.h"

#include <QList>
#include <QString>

// What a document checks before it hands itself to the sending window, and before it lets
// itself be programmed for a minute. Every failing check tells the user what is missing.
namespace lw {

class MailDocument;

// The document's fields the checks look at.
struct MailingHeader
{
    QString databasePath; // empty: no data source
    QString fromName;
    QString fromMail;
    QString subject;
    QList<MailAttachment> attachments;
};

// The fields of the document as it stands now.
MailingHeader mailingHeaderOf(const MailDocument& document);

// The mass mailing's checks, in order: a data source, a sender name, a reply address, a subject
// (or the user's word to go on without one), dynamic attachments whose templates can be merged
// (dynamicTemplateRefusal), and unless the send is programmed the user's confirmation. False
// when the mailing must not start.
bool checkMailing(const MailingHeader& header, bool askConfirmation);

// The checks made when the user ticks "Send automatically": no other document programmed, a
// data source, a sender name, a reply address, a subject (or the user's word). False when the
// programming is refused.
bool checkProgramming(const MailingHeader& header, bool isAnotherProgrammed);

// A test address as typed: at least 5 characters, holding "." and "@".
bool isAcceptableTestAddress(const QString& answer);

} // namespace lw
