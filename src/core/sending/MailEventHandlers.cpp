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
    QString reason;
    if (!logBadMail(QString(), explanation, m_counts.m_processedCount, &reason))
        emit logFailed(reason);
    if (inDoubt)
        ++m_counts.m_inDoubtCount;
    else
        ++m_counts.m_badCount;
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
