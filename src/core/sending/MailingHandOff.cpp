#include "sending/MailingHandOff.h"

#include "common/Prompter.h"
#include "text/TextTable.h"

namespace lw {
namespace {

using text::LoadResString;

bool senderAndSubjectGiven(const MailingHeader& header)
{
    if (header.fromName.isEmpty()) {
        Prompter::tell(LoadResString(291), Prompter::Icon::Exclamation, LoadResString(292));
        return false;
    }
    if (header.fromMail.isEmpty()) {
        Prompter::tell(LoadResString(293), Prompter::Icon::Exclamation, LoadResString(292));
        return false;
    }
    if (header.subject.isEmpty() &&
        Prompter::ask(LoadResString(294) + QStringLiteral("\r\n") + LoadResString(295),
                      Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                      LoadResString(292)) != Prompter::Answer::Yes)
        return false;
    return true;
}

} // namespace

bool CheckMailing(const MailingHeader& header, bool askConfirmation)
{
    if (header.databasePath.isEmpty()) {
        Prompter::tell(LoadResString(273), Prompter::Icon::Information, LoadResString(272));
        return false;
    }
    if (!senderAndSubjectGiven(header))
        return false;
    if (askConfirmation &&
        Prompter::ask(LoadResString(296), Prompter::Buttons::YesNo, Prompter::Icon::Question,
                      LoadResString(216)) != Prompter::Answer::Yes)
        return false;
    return true;
}

bool CheckProgramming(const MailingHeader& header, bool isAnotherProgrammed)
{
    if (isAnotherProgrammed) {
        Prompter::tell(LoadResString(274), Prompter::Icon::Information, LoadResString(275));
        return false;
    }
    if (header.databasePath.isEmpty()) {
        Prompter::tell(LoadResString(273), Prompter::Icon::Information, LoadResString(273));
        return false;
    }
    return senderAndSubjectGiven(header);
}

bool isAcceptableTestAddress(const QString& answer)
{
    return answer.size() >= 5 && answer.contains(QLatin1Char('.')) && answer.contains(QLatin1Char('@'));
}

} // namespace lw
