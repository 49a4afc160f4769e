// The document window's programmed send and its hand-off to the sending window.
#include "document/MailDocumentWindow.h"

#include "common/Prompter.h"
#include "document/EmlPreview.h"
#include "document/MailDocument.h"
#include "document/WorkingCopy.h"
#include "sending/SendingWindow.h"
#include "sending/MailingHandOff.h"
#include "sending/SendSchedule.h"
#include "sending/SendingClock.h"
#include "sending/SendingTimer.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

namespace lw {

using text::loadText;

void MailDocumentWindow::onScheduleToggled()
{
    SettingsRecord& s = appSettings();
    if (m_scheduleCheck->isChecked()) {
        if (m_document->isScheduled())
            return;
        if (!checkProgramming(mailingHeaderOf(*m_document), s.m_sendAutomatic)) {
            m_scheduleCheck->setChecked(false); // the cancel path below
            return;
        }
        const QDateTime now = SendingClock::instance().now();
        m_scheduleEdit->show();
        const QDateTime moment = schedule::programmedMoment(now);
        {
            const QSignalBlocker block(m_scheduleEdit);
            m_scheduleEdit->setMinimumDateTime(schedule::earliestMoment(now));
            m_scheduleEdit->setDateTime(moment);
        }
        m_scheduleCheck->setText(loadText(144));
        m_sendTicker.reset();
        m_document->setSchedule(moment);
        s.m_sendAutomatic = true;
        m_scheduleTimer->start(1000);
        setStatusPanel(3, schedule::statusText(moment));
        if (m_main)
            m_main->setScheduleStatusVisible(true);
        return;
    }
    m_scheduleCheck->setText(loadText(143));
    m_scheduleEdit->hide();
    m_scheduleTimer->stop();
    // A document that was never programmed leaves another document's programming alone.
    if (m_document->isScheduled()) {
        s.m_sendAutomatic = false;
        if (m_main)
            m_main->setScheduleStatusVisible(false);
    }
    m_document->clearSchedule();
}

void MailDocumentWindow::showScheduleEnded()
{
    // Another window (the sending window, once its run is over) ended the programmed send.
    if (m_document->isScheduled() || !m_scheduleCheck->isChecked())
        return;
    appSettings().m_sendAutomatic = false;
    if (m_main)
        m_main->setScheduleStatusVisible(false);
    {
        const QSignalBlocker block(m_scheduleCheck);
        m_scheduleCheck->setChecked(false);
    }
    m_scheduleCheck->setText(loadText(143));
    m_scheduleEdit->hide();
    m_scheduleTimer->stop();
}

void MailDocumentWindow::clearSchedule()
{
    if (m_scheduleCheck->isChecked())
        m_scheduleCheck->setChecked(false);
    else
        onScheduleToggled();
}

void MailDocumentWindow::onScheduleTimeChanged()
{
    if (!m_document->isScheduled())
        return;
    {
        const QSignalBlocker block(m_scheduleEdit);
        m_scheduleEdit->setMinimumDateTime(schedule::earliestMoment(SendingClock::instance().now()));
    }
    m_document->setScheduledAt(schedule::currentMinute(m_scheduleEdit->dateTime()));
    m_sendTicker.reset();
    setStatusPanel(3, schedule::statusText(m_document->scheduledAt()));
}

void MailDocumentWindow::onScheduleTimeout()
{
    if (!m_document->isScheduled()) {
        m_scheduleTimer->stop();
        return;
    }
    // The sending window serves one run at a time: while another mailing runs, this one waits
    // and goes out late, once that run's window has closed.
    switch (m_sendTicker.tick(SendingClock::instance().now(), m_document->scheduledAt(), SendingWindow::current() != nullptr)) {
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
    m_scheduleTimer->stop();
    sendMailing(true);
}

bool MailDocumentWindow::sendMailing(bool isTimerTriggered)
{
    if (SendingWindow::current())
        return false;
    if (!checkMailing(mailingHeaderOf(*m_document), !m_document->isScheduled())) {
        // A programmed minute whose checks failed would otherwise stay programmed for ever.
        if (isTimerTriggered)
            clearSchedule();
        return false;
    }
    return SendingWindow::showFor(m_document, m_main, false) != nullptr;
}

void MailDocumentWindow::startMailing()
{
    sendMailing(false);
}

void MailDocumentWindow::sendTestMail()
{
    const QString suggested = m_testAddress.isEmpty() ? appSettings().m_sendTestTo : m_testAddress;
    const auto answer = Prompter::instance().input(loadText(288), loadText(289), suggested);
    if (!answer || answer->isEmpty())
        return;
    if (!isAcceptableTestAddress(*answer)) {
        Prompter::tell(loadText(290), Prompter::Icon::None);
        return;
    }
    m_testAddress = *answer;
    SendingWindow::showFor(m_document, m_main, true, answer->trimmed());
}

void MailDocumentWindow::showEmlFile()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString eml = workingcopy::emlTwin(m_workingCopyPath);
    QString error;
    const bool written = createEml(eml, fromNameText(), fromMailText(), fromMailText(), m_subjectEdit->text(),
                                   bodyText(), m_document->isHtml(), qint16(m_priorityCombo->currentIndex()), &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        Prompter::tell(error, Prompter::Icon::Exclamation);
        return;
    }
    // Shown by the desktop's program for mail files. Without a way to hand it over, the desktop
    // says nothing to the user; the program does.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(eml)))
        Prompter::tell(emlNotShownMessage(eml), Prompter::Icon::Exclamation);
}

} // namespace lw
