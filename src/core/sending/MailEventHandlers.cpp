#include "sending/MailEventHandlers.h"

#include "sending/BadMailLog.h"
#include "sending/StatusList.h"
#include "sending/SmtpMailer.h"
#include "text/TextTable.h"

namespace lw {

MailEventHandlers::MailEventHandlers(SmtpMailer& mailer, StatusList& statusList, MailCounts& counts,
                                     bool isTest, QObject* parent)
    : QObject(parent), m_mail(mailer), m_status(statusList), m_counts(counts), m_testRun(isTest)
{
    connect(&mailer, &SmtpMailer::progress, this, &MailEventHandlers::onProgress);
    connect(&mailer, &SmtpMailer::sendFailed, this, &MailEventHandlers::onSendFailed);
    connect(&mailer, &SmtpMailer::sendSucceeded, this, &MailEventHandlers::onSendSucceeded);
    connect(&mailer, &SmtpMailer::statusChanged, this, &MailEventHandlers::onStatus);
}

void MailEventHandlers::onProgress(qint32 percent)
{
    emit currentMailProgress(percent, QString::number(percent) + '%');
    if (percent == 100)
        emit currentMailBarEmptied();
}

void MailEventHandlers::onSendFailed(const QString& explanation)
{
    // A message the server may have taken is neither sent nor failed: the explanation says so.
    const bool inDoubt = m_mail.isInDoubt();
    m_status.clear();
    m_status.setColour(StatusList::Red);
    m_status.addLine(inDoubt ? explanation : text::loadText(210));
    m_status.showEnd();
    // A server that refused the session (its greeting, STARTTLS, the login) never saw the
    // recipient: the failure is the server's, and the run ends with its answer. Only a message
    // the server took into a mail transaction is this recipient's failure.
    if (!m_mail.isSessionRefused()) {
        const MessageOrigin origin =
            m_origin ? m_origin() : MessageOrigin{QString(), m_counts.m_processedCount};
        // The line names the recipient even when the server's answer does not.
        const bool named =
            origin.address.isEmpty() || explanation.contains(origin.address, Qt::CaseInsensitive);
        const QString why = explanation.isEmpty() && !named ? text::loadText(210) : explanation;
        QString reason;
        if (!logBadMail(named ? QString() : origin.address, why, origin.processed, &reason))
            emit logFailed(reason);
        if (inDoubt)
            ++m_counts.m_inDoubtCount;
        else
            ++m_counts.m_badCount;
    }
    emit defaultCursorRequested();
    if (m_testRun)
        emit testMessageFailed();
}

void MailEventHandlers::onSendSucceeded()
{
    ++m_counts.m_sentCount;
    m_status.addLine(QStringLiteral("Completed"));
    m_status.showEnd();
}

void MailEventHandlers::onStatus(const QString& status)
{
    m_status.setColour(StatusList::Black);
    m_status.setBold(false);
    m_status.addLine(status);
    m_status.showEnd();
}

} // namespace lw
