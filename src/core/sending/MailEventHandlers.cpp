#include "sending/MailEventHandlers.h"

#include "sending/BadMailLog.h"
#include "sending/StatusList.h"
#include "sending/vbSendMail.h"
#include "text/TextTable.h"

namespace lw {

MailEventHandlers::MailEventHandlers(vbSendMail& poSendMail, StatusList& lstStatus, MailCounts& counts,
                                     bool isTest, QObject* parent)
    : QObject(parent), m_mail(poSendMail), m_status(lstStatus), m_counts(counts), m_isTest(isTest)
{
    connect(&poSendMail, &vbSendMail::Progress, this, &MailEventHandlers::poSendMail_Progress);
    connect(&poSendMail, &vbSendMail::SendFailed, this, &MailEventHandlers::poSendMail_SendFailed);
    connect(&poSendMail, &vbSendMail::SendSuccesful, this, &MailEventHandlers::poSendMail_SendSuccesful);
    connect(&poSendMail, &vbSendMail::Status, this, &MailEventHandlers::poSendMail_Status);
}

void MailEventHandlers::poSendMail_Progress(qint32 lPercentCompete)
{
    emit currentMailProgress(lPercentCompete, QString::number(lPercentCompete) + '%');
    if (lPercentCompete == 100)
        emit currentMailBarEmptied();
}

void MailEventHandlers::poSendMail_SendFailed(const QString& Explanation)
{
    // A message the server may have taken is neither sent nor failed: the explanation says so.
    const bool inDoubt = m_mail.isInDoubt();
    m_status.clear();
    m_status.setColour(StatusList::Red);
    m_status.addLine(inDoubt ? Explanation : text::LoadResString(210));
    m_status.showEnd();
    QString reason;
    if (!LogBadMail(QString(), Explanation, m_counts.m_nProcessed, &reason))
        emit logFailed(reason);
    if (inDoubt)
        ++m_counts.m_nInDoubt;
    else
        ++m_counts.m_nBad;
    emit defaultCursorRequested();
    if (m_isTest)
        emit testMessageFailed();
}

void MailEventHandlers::poSendMail_SendSuccesful()
{
    ++m_counts.m_nSent;
    m_status.addLine(QStringLiteral("Completed"));
    m_status.showEnd();
}

void MailEventHandlers::poSendMail_Status(const QString& Status)
{
    m_status.setColour(StatusList::Black);
    m_status.setBold(false);
    m_status.addLine(Status);
    m_status.showEnd();
}

} // namespace lw
