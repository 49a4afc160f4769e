#include "sending/SendOneMail.h"

#include "sending/SmtpMailer.h"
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

void setSmtpAccount(SmtpMailer& m_mailer, const SettingsRecord& settings)
{
    m_mailer.m_smtpHost = settings.m_smtpServer;
    m_mailer.m_smtpPort =
        settings.m_smtpPort >= 1 && settings.m_smtpPort <= 65535 ? settings.m_smtpPort : kDefaultSmtpPort;
    if (!settings.m_smtpUserName.isEmpty() && !settings.m_smtpPassword.isEmpty()) {
        m_mailer.m_useLogin = true;
        m_mailer.m_loginName = settings.m_smtpUserName;
        m_mailer.m_loginPassword = settings.m_smtpPassword;
    } else {
        m_mailer.m_useLogin = false;
    }
    m_mailer.m_caCertificates = settings.m_smtpCertFile;
}

namespace {

void setUpMessage(SmtpMailer& m_mailer, const QString& body, const QString& recipient,
                  const QString& senderAddress, const QString& senderName, const QString& subject,
                  const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt)
{
    const SettingsRecord& settings = appSettings();
    m_mailer.m_addressCheckLevel = settings.m_emailValidation;
    m_mailer.m_listDelimiter = QStringLiteral(";");
    setSmtpAccount(m_mailer, settings);
    m_mailer.m_senderAddress = senderAddress;
    m_mailer.m_senderName = senderName;
    m_mailer.m_recipient = recipient;
    m_mailer.m_replyTo = senderAddress;
    m_mailer.m_subject = subject;
    m_mailer.m_body = body;
    m_mailer.m_attachmentPaths = attachments.trimmed();
    m_mailer.m_html = isHtml;
    m_mailer.m_priority = priorityLevel(priorityIndex);
    m_mailer.m_readReceipt = readReceipt;
}

} // namespace

bool sendOneMail(SmtpMailer& m_mailer, const QString& body, const QString& recipient,
                 const QString& senderAddress, const QString& senderName, const QString& subject,
                 const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt,
                 QString* error)
{
    setUpMessage(m_mailer, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    if (m_mailer.send())
        return true;
    if (error)
        *error = m_mailer.lastError();
    return false;
}

std::optional<ComposingJob> composeOneMail(SmtpMailer& m_mailer, const QString& body,
                                           const QString& recipient, const QString& senderAddress,
                                           const QString& senderName, const QString& subject,
                                           const QString& attachments, bool isHtml, qint16 priorityIndex,
                                           bool readReceipt, QString* error)
{
    setUpMessage(m_mailer, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    auto job = m_mailer.composeInBackground();
    if (!job && error)
        *error = m_mailer.lastError();
    return job;
}

} // namespace lw
