// The document window's programmed send and its hand-off to the sending window.
#include "document/FrmMail.h"

#include "common/Prompter.h"
#include "document/EmlPreview.h"
#include "document/MailDocument.h"
#include "document/WorkingCopy.h"
#include "sending/FrmSendMail.h"
#include "sending/MailingHandOff.h"
#include "sending/SendSchedule.h"
#include "sending/SendingClock.h"
#include "sending/SendingTimer.h"
#include "settings/SettingsRecord.h"
#include "shell/MdiMenu.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

namespace lw {

using text::LoadResString;

void FrmMail::chkSendAutomatic_Click()
{
    SettingsRecord& s = mdVar();
    if (m_chkSendAutomatic->isChecked()) {
        if (m_document->isScheduled())
            return;
        if (!CheckProgramming(m_document->mailingHeader(), s.g_isSendAutomatic)) {
            m_chkSendAutomatic->setChecked(false); // the cancel path below
            return;
        }
        const QDateTime now = SendingClock::instance().now();
        m_dtDateTime->show();
        const QDateTime moment = schedule::programmedMoment(now);
        {
            const QSignalBlocker block(m_dtDateTime);
            m_dtDateTime->setMinimumDateTime(schedule::earliestMoment(now));
            m_dtDateTime->setDateTime(moment);
        }
        m_chkSendAutomatic->setText(LoadResString(144));
        m_sendTicker.reset();
        m_document->setSchedule(moment);
        s.g_isSendAutomatic = true;
        m_objTimeSendAuto->start(1000);
        setStatusPanel(3, schedule::statusText(moment));
        if (m_main)
            m_main->setScheduleStatusVisible(true);
        return;
    }
    m_chkSendAutomatic->setText(LoadResString(143));
    m_dtDateTime->hide();
    m_objTimeSendAuto->stop();
    // A document that was never programmed leaves another document's programming alone.
    if (m_document->isScheduled()) {
        s.g_isSendAutomatic = false;
        if (m_main)
            m_main->setScheduleStatusVisible(false);
    }
    m_document->clearSchedule();
}

void FrmMail::showScheduleEnded()
{
    // Another window (the sending window, once its run is over) ended the programmed send.
    if (m_document->isScheduled() || !m_chkSendAutomatic->isChecked())
        return;
    mdVar().g_isSendAutomatic = false;
    if (m_main)
        m_main->setScheduleStatusVisible(false);
    {
        const QSignalBlocker block(m_chkSendAutomatic);
        m_chkSendAutomatic->setChecked(false);
    }
    m_chkSendAutomatic->setText(LoadResString(143));
    m_dtDateTime->hide();
    m_objTimeSendAuto->stop();
}

void FrmMail::clearSchedule()
{
    if (m_chkSendAutomatic->isChecked())
        m_chkSendAutomatic->setChecked(false);
    else
        chkSendAutomatic_Click();
}

void FrmMail::dtDateTime_Change()
{
    if (!m_document->isScheduled())
        return;
    {
        const QSignalBlocker block(m_dtDateTime);
        m_dtDateTime->setMinimumDateTime(schedule::earliestMoment(SendingClock::instance().now()));
    }
    m_document->setScheduledAt(schedule::currentMinute(m_dtDateTime->dateTime()));
    m_sendTicker.reset();
    setStatusPanel(3, schedule::statusText(m_document->scheduledAt()));
}

void FrmMail::objTimeSendAuto_Timer()
{
    if (!m_document->isScheduled()) {
        m_objTimeSendAuto->stop();
        return;
    }
    // The sending window serves one run at a time: while another mailing runs, this one waits
    // and goes out late, once that run's window has closed.
    switch (m_sendTicker.tick(SendingClock::instance().now(), m_document->scheduledAt(), FrmSendMail::current() != nullptr)) {
    case schedule::SendTicker::Action::Wait:
    case schedule::SendTicker::Action::Postpone:
        return;
    case schedule::SendTicker::Action::Missed:
        // The document stays programmed: a new moment chosen in the picker still goes out.
        Prompter::tell(schedule::missedMinuteText(m_document->scheduledAt()), Prompter::Icon::Exclamation);
        return;
    case schedule::SendTicker::Action::Send:
        break;
    }
    // Stopped before the checks, whose questions may wait past the programmed minute.
    m_objTimeSendAuto->stop();
    sendMailing(true);
}

bool FrmMail::sendMailing(bool isTimerTriggered)
{
    if (FrmSendMail::current())
        return false;
    if (!CheckMailing(m_document->mailingHeader(), !m_document->isScheduled())) {
        // A programmed minute whose checks failed would otherwise stay programmed for ever.
        if (isTimerTriggered)
            clearSchedule();
        return false;
    }
    return FrmSendMail::showFor(m_document, m_main, false) != nullptr;
}

void FrmMail::SendMail()
{
    sendMailing(false);
}

void FrmMail::SendTestMail()
{
    const QString suggested = m_strTestAddress.isEmpty() ? mdVar().g_strSendTestTo : m_strTestAddress;
    const auto answer = Prompter::instance().input(LoadResString(288), LoadResString(289), suggested);
    if (!answer || answer->isEmpty())
        return;
    if (!isAcceptableTestAddress(*answer)) {
        Prompter::tell(LoadResString(290), Prompter::Icon::None);
        return;
    }
    m_strTestAddress = *answer;
    FrmSendMail::showFor(m_document, m_main, true, answer->trimmed());
}

void FrmMail::ShowEmlFile()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString eml = workingcopy::emlTwin(m_workingCopyPath);
    QString error;
    const bool written = CreateEml(eml, fromNameText(), fromMailText(), fromMailText(), m_txtSubject->text(),
                                   bodyText(), m_document->isHtml(), qint16(m_cmbPriority->currentIndex()), &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        Prompter::tell(error, Prompter::Icon::Exclamation);
        return;
    }
    // Shown by the desktop's program for mail files; without one nothing opens.
    QDesktopServices::openUrl(QUrl::fromLocalFile(eml));
}

} // namespace lw
