#include "sending/SendOneMail.h"

#include "sending/vbSendMail.h"
#include "settings/SettingsRecord.h"

namespace lw {

namespace {
constexpr qint32 kDefaultSmtpPort = 25;
}

qint32 priorityLevel(qint16 priorityIndex)
{
    switch (priorityIndex) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 5;
    default:
        return 0;
    }
}

void SetSmtpAccount(vbSendMail& poSendMail, const SettingsRecord& settings)
{
    poSendMail.SmtpHost = settings.g_strSMTP;
    poSendMail.SmtpPort =
        settings.g_nSMTPPort >= 1 && settings.g_nSMTPPort <= 65535 ? settings.g_nSMTPPort : kDefaultSmtpPort;
    if (!settings.g_strSMTPUserName.isEmpty() && !settings.g_strSMTPPassword.isEmpty()) {
        poSendMail.UseLogin = true;
        poSendMail.LoginName = settings.g_strSMTPUserName;
        poSendMail.LoginPassword = settings.g_strSMTPPassword;
    } else {
        poSendMail.UseLogin = false;
    }
    poSendMail.CaCertificates = settings.g_strSMTPCertFile;
}

namespace {

void setUpMessage(vbSendMail& poSendMail, const QString& body, const QString& recipient,
                  const QString& senderAddress, const QString& senderName, const QString& subject,
                  const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt)
{
    const SettingsRecord& settings = mdVar();
    poSendMail.AddressCheckLevel = settings.g_nEmailValidation;
    poSendMail.ListDelimiter = QStringLiteral(";");
    SetSmtpAccount(poSendMail, settings);
    poSendMail.SenderAddress = senderAddress;
    poSendMail.SenderName = senderName;
    poSendMail.Recipient = recipient;
    poSendMail.ReplyTo = senderAddress;
    poSendMail.MailSubject = subject;
    poSendMail.MailBody = body;
    poSendMail.Attachments = attachments.trimmed();
    poSendMail.HtmlFormat = isHtml;
    poSendMail.PriorityLevel = priorityLevel(priorityIndex);
    poSendMail.ReadReceipt = readReceipt;
}

} // namespace

bool SendOneMail(vbSendMail& poSendMail, const QString& body, const QString& recipient,
                 const QString& senderAddress, const QString& senderName, const QString& subject,
                 const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt,
                 QString* error)
{
    setUpMessage(poSendMail, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    if (poSendMail.Send())
        return true;
    if (error)
        *error = poSendMail.lastError();
    return false;
}

std::optional<ComposingJob> ComposeOneMail(vbSendMail& poSendMail, const QString& body,
                                           const QString& recipient, const QString& senderAddress,
                                           const QString& senderName, const QString& subject,
                                           const QString& attachments, bool isHtml, qint16 priorityIndex,
                                           bool readReceipt, QString* error)
{
    setUpMessage(poSendMail, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    auto job = poSendMail.ComposeInBackground();
    if (!job && error)
        *error = poSendMail.lastError();
    return job;
}

} // namespace lw
