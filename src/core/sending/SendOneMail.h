#pragma once

#include "sending/SmtpMailer.h"

#include <QString>
#include <optional>

namespace lw {

struct SettingsRecord;

// The component's priority for an entry of the document's priority list: High (0) 1,
// Normal (1) 3, Low (2) 5; no entry or any other gives 0.
qint32 priorityLevel(qint16 priorityIndex);

// Points the component at the configured server: the host and the port it is typed with (or
// nSMTPPort), and the login when both the user name and the password are set. Without a
// complete login, UseLogin goes off and the login members keep what they held.
void setSmtpAccount(SmtpMailer& mailer, const SettingsRecord& settings);

// Sets the component up for one message from the settings record and these values, and starts
// it. The reply address is the sender address; blanks around the attachment list are dropped.
// False, with the reason, when the component refused the message: the caller takes its
// failure path. Otherwise the outcome follows as the component's events.
bool sendOneMail(SmtpMailer& mailer, const QString& body, const QString& recipient,
                 const QString& senderAddress, const QString& senderName, const QString& subject,
                 const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt,
                 QString* error = nullptr);

// Sets the component up the same way and composes the message without starting it, in another
// thread (SmtpMailer::composeInBackground), so that it can go out the moment the component is
// free (SmtpMailer::sendComposed). Nothing, with the reason, when the component refused it.
std::optional<ComposingJob> composeOneMail(SmtpMailer& mailer, const QString& body,
                                           const QString& recipient, const QString& senderAddress,
                                           const QString& senderName, const QString& subject,
                                           const QString& attachments, bool isHtml, qint16 priorityIndex,
                                           bool readReceipt, QString* error = nullptr);

} // namespace lw
