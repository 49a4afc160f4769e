/*
 * Fills the public members of the caller's SmtpMailer from the application settings and the values
 * passed in, then either sends the message or composes it in the background. Both ways go through
 * setUpMessage(), so a message composed in advance is set up exactly as one sent at once. The
 * mailer carries the state between calls, and each set-up overwrites what the previous message
 * left there, except the login name and password, which change only with a complete login.
 */
#include "sending/SendOneMail.h"

#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"
#include "settings/SmtpServerAddress.h"

namespace lw {

qint32 priorityLevel(qint16 priorityIndex)
{
    switch (priorityIndex) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 5;
    // Also catches -1, the priorityIndex a SendingDocument starts with.
    default:
        return 0;
    }
}

void setSmtpAccount(SmtpMailer& mailer, const SettingsRecord& settings)
{
    const SmtpServerAddress server = smtpServerOf(settings);
    mailer.m_smtpHost = server.host;
    mailer.m_smtpPort = server.port;
    if (!settings.m_smtpUserName.isEmpty() && !settings.m_smtpPassword.isEmpty()) {
        mailer.m_useLogin = true;
        mailer.m_loginName = settings.m_smtpUserName;
        mailer.m_loginPassword = settings.m_smtpPassword;
    } else {
        // Has to be written, not left alone: the same mailer serves message after message and
        // would otherwise keep the true set for an earlier account.
        mailer.m_useLogin = false;
    }
    mailer.m_caCertificates = settings.m_smtpCertFile;
}

namespace {

void setUpMessage(SmtpMailer& mailer, const QString& body, const QString& recipient,
                  const QString& senderAddress, const QString& senderName, const QString& subject,
                  const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt)
{
    // Asked for at each message, so the message follows the settings as they stand when it is set
    // up, not as they were when the run began.
    const SettingsRecord& settings = appSettings();
    mailer.m_addressCheckLevel = settings.m_emailValidation;
    mailer.m_listDelimiter = QStringLiteral(";");
    setSmtpAccount(mailer, settings);
    mailer.m_senderAddress = senderAddress;
    mailer.m_senderName = senderName;
    mailer.m_recipient = recipient;
    mailer.m_replyTo = senderAddress;
    mailer.m_subject = subject;
    mailer.m_body = body;
    mailer.m_attachmentPaths = attachments.trimmed();
    mailer.m_html = isHtml;
    mailer.m_priority = priorityLevel(priorityIndex);
    mailer.m_readReceipt = readReceipt;
}

} // namespace

bool sendOneMail(SmtpMailer& mailer, const QString& body, const QString& recipient,
                 const QString& senderAddress, const QString& senderName, const QString& subject,
                 const QString& attachments, bool isHtml, qint16 priorityIndex, bool readReceipt,
                 QString* error)
{
    setUpMessage(mailer, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    if (mailer.send())
        return true;
    // Written only on a refusal: after a success the caller's string keeps what it held.
    if (error)
        *error = mailer.lastError();
    return false;
}

std::optional<ComposingJob> composeOneMail(SmtpMailer& mailer, const QString& body,
                                           const QString& recipient, const QString& senderAddress,
                                           const QString& senderName, const QString& subject,
                                           const QString& attachments, bool isHtml, qint16 priorityIndex,
                                           bool readReceipt, QString* error)
{
    setUpMessage(mailer, body, recipient, senderAddress, senderName, subject, attachments, isHtml,
                 priorityIndex, readReceipt);
    // Must follow setUpMessage(), whose values the message is composed from.
    auto job = mailer.composeInBackground();
    if (!job && error)
        *error = mailer.lastError();
    return job;
}

} // namespace lw
