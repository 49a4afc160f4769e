/*
 * Puts the checks before a mailing, or before its programming, to the user as message boxes. Both
 * checks work on a MailingHeader, the copy of the document's fields that mailingHeaderOf makes,
 * and share the sender and subject test. They stop at the first failure, so one complaint is shown
 * at a time, and their bool is the whole result: no mailing is started here.
 */
#include "sending/MailingHandOff.h"

#include "common/Prompter.h"
#include "document/MailDocument.h"
#include "sending/AttachmentList.h"
#include "text/TextTable.h"

namespace lw {
namespace {

using text::loadText;

bool senderAndSubjectGiven(const MailingHeader& header)
{
    if (header.fromName.isEmpty()) {
        Prompter::tell(loadText(291), Prompter::Icon::Exclamation, loadText(292));
        return false;
    }
    if (header.fromMail.isEmpty()) {
        Prompter::tell(loadText(293), Prompter::Icon::Exclamation, loadText(292));
        return false;
    }
    // An empty subject is the one gap the user may accept: the question comes up only then, and
    // any answer but Yes refuses.
    if (header.subject.isEmpty() &&
        Prompter::ask(loadText(294) + QStringLiteral("\r\n") + loadText(295),
                      Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                      loadText(292)) != Prompter::Answer::Yes)
        return false;
    return true;
}

} // namespace

MailingHeader mailingHeaderOf(const MailDocument& document)
{
    const MailDocumentData data = document.data();
    return {data.m_databasePath, data.m_fromName, data.m_fromAddress, data.m_subject, data.attachments};
}

bool checkMailing(const MailingHeader& header, bool askConfirmation)
{
    if (header.databasePath.isEmpty()) {
        Prompter::tell(loadText(273), Prompter::Icon::Information, loadText(272));
        return false;
    }
    if (!senderAndSubjectGiven(header))
        return false;
    // Said before the run starts rather than for every recipient, none of whom would get it.
    if (const QString refusal = dynamicTemplateRefusal(header.attachments); !refusal.isEmpty()) {
        Prompter::tell(refusal, Prompter::Icon::Exclamation, loadText(304));
        return false;
    }
    // Asked last, so that the user confirms only a mailing that has passed the other checks. With
    // askConfirmation false no box opens here.
    if (askConfirmation &&
        Prompter::ask(loadText(296), Prompter::Buttons::YesNo, Prompter::Icon::Question,
                      loadText(216)) != Prompter::Answer::Yes)
        return false;
    return true;
}

bool checkProgramming(const MailingHeader& header, bool isAnotherProgrammed)
{
    if (isAnotherProgrammed) {
        Prompter::tell(loadText(274), Prompter::Icon::Information, loadText(275));
        return false;
    }
    if (header.databasePath.isEmpty()) {
        Prompter::tell(loadText(273), Prompter::Icon::Information, loadText(273));
        return false;
    }
    return senderAndSubjectGiven(header);
}

bool isAcceptableTestAddress(const QString& answer)
{
    return answer.size() >= 5 && answer.contains(QLatin1Char('.')) && answer.contains(QLatin1Char('@'));
}

} // namespace lw
