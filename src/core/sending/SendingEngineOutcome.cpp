// What a run leaves behind: each recipient's status columns, written before the next message
// becomes final at the server, and the report when the run ends.
#include "sending/SendingEngine.h"

#include "common/Numbers.h"
#include "common/Prompter.h"
#include "sending/AttachmentList.h"
#include "sending/BadMailLog.h"
#include "sending/MailTransport.h"
#include "sending/PositionFile.h"
#include "sending/RecipientTable.h"
#include "sending/SendingClock.h"
#include "sending/SendingReport.h"
#include "sending/SendingTimer.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"
#include "settings/SmtpServerAddress.h"
#include "text/TextTable.h"

#include <QSqlError>
#include <QTimer>
#include <algorithm>

namespace lw {
namespace {

using text::loadText;

const QString kRefusedText = QStringLiteral("The server refused the connection");
// The certificate file named for the server could not be used: not a failure of the connection.
const QString kCertificateUnusableTitle = QStringLiteral("The certificate file cannot be used");
// A status column write waits this long for another program's lock at each try, so the window
// never stands still for long; the tries go on from a timer until the mark is given up.
constexpr int kMarkBusyTimeoutMs = 100;
constexpr int kMarkRetryMs = 100;
constexpr qint64 kMarkGiveUpMs = 3000;
// Once the run has stopped, the mark is still tried now and then until the window closes, so
// that a later mailing to the rest does not send that message again.
constexpr int kLateMarkRetryMs = 1000;

} // namespace

QString otherPersonText()
{
    return QStringLiteral("another program changed the table during the mailing; a mailing to those not "
                          "yet sent reaches them");
}

QString stoppedRunHeading(qint32 reason)
{
    switch (reason) {
    case kEndStatusNotRecorded:
        return QStringLiteral("Mailing stopped: the status of the recipients cannot be recorded");
    case kEndDatabaseError:
        return QStringLiteral("Mailing stopped: the recipients cannot be read");
    case kEndCertificateUnusable:
        return kCertificateUnusableTitle;
    default:
        return {};
    }
}

void SendingEngine::markRecord(std::function<void()> next)
{
    const QSqlRecord* record = m_recipients->recordAt(m_recordIndex);
    m_statusList.addLine(QStringLiteral("Update database ..."));
    if (!m_recipients->isOpen() || !m_recipients->isTable() || m_recordIndex >= m_recipients->count()) {
        // Known before the first message and the same for every record: the run goes on, and
        // its end says how many were not recorded.
        ++m_unrecordedCount;
        QString reason;
        if (!logBadMail(QStringLiteral("Cannot updating database."),
                        QStringLiteral("The records of a saved query cannot be updated"),
                        m_counts.m_processedCount, &reason))
            badMailLogFailed(reason);
        next();
        return;
    }
    // The count holds at the top of its 16-bit range: the record is still marked as sent.
    const double previous = record ? record->value(QStringLiteral("TavSendCount")).toDouble() : 0;
    const qint16 count = toInt16(std::clamp(previous + 1, -32768.0, 32767.0)).value_or(1);
    m_pendingMark =
        PendingMark{m_recipients->keyAt(m_recordIndex), record ? *record : QSqlRecord(),
                    record ? record->value(m_document.databaseField).toString().trimmed() : QString(),
                    m_counts.m_processedCount + 1, RecipientTable::statusValues(count, m_clock.now())};
    m_afterMark = std::move(next);
    m_markWait.start();
    tryPendingMark();
}

bool SendingEngine::writePendingMark()
{
    if (!m_pendingMark || !m_recipients || !m_recipients->isOpen())
        return false;
    return m_recipients->writeStatus(m_pendingMark->rowKey, m_pendingMark->record, m_pendingMark->values,
                                     kMarkBusyTimeoutMs, &m_markError);
}

void SendingEngine::tryPendingMark()
{
    if (!m_pendingMark)
        return;
    if (m_state == State::Ended) {
        // The run stopped for this mark: it is written as soon as the file lets it.
        if (writePendingMark()) {
            m_statusList.addLine(
                QStringLiteral("The status of %1 is now recorded.").arg(m_pendingMark->address));
            m_pendingMark.reset();
            changed();
        } else {
            m_markRetry->start(kLateMarkRetryMs);
        }
        return;
    }
    if (writePendingMark()) {
        m_pendingMark.reset();
        m_marking = false;
        auto next = std::move(m_afterMark);
        m_afterMark = nullptr;
        next();
        takeDeferredOutcomes();
        return;
    }
    if (m_markWait.elapsed() < kMarkGiveUpMs) {
        m_marking = true;
        m_markRetry->start(kMarkRetryMs);
        return;
    }
    m_marking = false;
    stopUnrecorded();
}

void SendingEngine::takeDeferredOutcomes()
{
    // Each in its turn; one that starts a mark which waits for the file leaves the rest to it.
    while (!m_marking && !m_deferredOutcomes.empty()) {
        if (m_state == State::Ended) {
            m_deferredOutcomes.clear();
            return;
        }
        const MessageOutcome outcome = std::move(m_deferredOutcomes.front());
        m_deferredOutcomes.pop_front();
        takeOutcome(outcome);
    }
}

void SendingEngine::stopUnrecorded()
{
    const PendingMark& mark = *m_pendingMark;
    QString reason;
    if (!logBadMail(QStringLiteral("Cannot updating database."), m_markError, mark.line - 1, &reason))
        badMailLogFailed(reason);
    m_lastError =
        QStringLiteral("The message to %1 (line %2 in database) was sent, but its status cannot be "
                       "recorded : %3")
            .arg(mark.address, QString::number(mark.line), m_markError) +
        QStringLiteral("\r\nThe mailing stops here so that no message is sent twice; a mailing to the "
                       "recipients not yet sent would send %1 again while its status is not recorded.")
            .arg(mark.address);
    m_afterMark = nullptr;
    m_deferredOutcomes.clear();
    // A message sent ahead has its end still held back: closing the connection drops it at the
    // server, and its outcome is no longer looked at; the run stopped before that recipient,
    // whose failure would otherwise replace the report and be counted and logged.
    m_messageOnWire = false;
    m_handlers.reset();
    // The record's message went whole: it counts as taken, in the labels, the bars and the
    // position, as any other.
    endOfRecord(false);
    m_bars[int(Bar::CurrentMail)].fill = 100;
    m_bars[int(Bar::CurrentMail)].label = QStringLiteral("100%");
    endRun(kEndStatusNotRecorded);
    m_markRetry->start(kLateMarkRetryMs);
}

void SendingEngine::endRun(qint32 reason)
{
    if (m_state == State::Ended)
        return;
    discardAhead();
    setWaitCursor(false);
    m_infoVisible = false;
    m_clockTimer->stop();
    m_endedAt = wholeSecondsNow();
    m_statusList.clear();
    m_statusList.setBold(true);

    if (reason == kEndPaused) {
        m_statusList.setColour(StatusList::Blue);
        m_statusList.addLine(QStringLiteral("SENDING IN PAUSE"));
        m_state = State::UserPaused;
        m_commands.start = true;
        m_commands.pause = false;
        m_commands.stop = true;
        changed();
        return;
    }

    m_connectTimer->stop();
    m_waitTimer->stop();
    m_stopWaitTimer->stop();
    if (m_mailer)
        m_mailer->closeConnection();
    if (m_recipients)
        m_recipients->release();
    m_endReason = reason;
    addReport(reason);
    removeDynamicAttachments();

    m_state = State::Ended;
    m_commands.close = true;
    m_commands.printReport = true;
    m_commands.saveReport = true;
    m_commands.start = false;
    m_commands.pause = false;
    m_commands.stop = false;
    setWaitCursor(false);
    changed();
    emit ended(reason);
}

void SendingEngine::addReport(qint32 reason)
{
    const SettingsRecord& s = appSettings();
    // Each box shows what the run says now, whenever it opens.
    switch (reason) {
    case kEndFinished: {
        const QString finished =
            loadText(196) + (m_unrecordedCount != 0 ? QStringLiteral("\r\n") + unrecordedNote() : QString());
        showBox([finished] {
            Prompter::ask(finished, Prompter::Buttons::Ok, Prompter::Icon::None, loadText(197));
        });
        if (m_counts.m_badCount != 0 || m_counts.m_inDoubtCount != 0) {
            // The log is named after the day it was written on.
            const QString log = badMailLogPath(QDate::currentDate());
            // A log that could not be written is said at once, where the report points to it.
            const QString logWarning =
                m_badMailLogWarning.isEmpty() ? QString() : QStringLiteral("\r\n") + m_badMailLogWarning;
            tellLater(loadText(314) + QStringLiteral("\r\n") + log + logWarning, Prompter::Icon::None);
            m_statusList.addLine(loadText(314));
            m_statusList.addLine(log);
            if (!m_badMailLogWarning.isEmpty()) {
                m_statusList.addLine(m_badMailLogWarning);
                m_warnings.removeAll(m_badMailLogWarning);
            }
            m_statusList.addLine(QStringLiteral(" "));
        }
        m_statusList.setColour(StatusList::Blue);
        if (m_testRun) {
            m_statusList.addLine(loadText(205));
            m_statusList.addLine(m_testAddress);
            break;
        }
        m_statusList.addLine(loadText(198) + systemDateTimeText(m_startedAt));
        m_statusList.addLine(loadText(199) + systemDateTimeText(m_endedAt));
        m_statusList.addLine(loadText(200) + secondsAsClock(qint64(m_dblElapsedSeconds)));
        m_statusList.addLine(QStringLiteral(" "));
        m_statusList.addLine(QString::number(m_totalCount) + QLatin1Char(' ') + loadText(201));
        m_statusList.addLine(QString::number(m_counts.m_sentCount) + QLatin1Char(' ') + loadText(202));
        m_statusList.addLine(QString::number(m_counts.m_badCount) + QLatin1Char(' ') + loadText(203));
        m_statusList.addLine(QStringLiteral(" "));
        m_statusList.addLine(QString::number(m_emptyCount) + QStringLiteral(" empty address"));
        // Apart from the addresses counted above, so that those add up.
        if (m_noAddressCount != 0)
            m_statusList.addLine(
                QString::number(m_noAddressCount) +
                (m_noAddressCount == 1 ? QStringLiteral(" record") : QStringLiteral(" records")) +
                QStringLiteral(" without an address (Null)"));
        if (m_leftOutCount != 0)
            m_statusList.addLine(QString::number(m_leftOutCount) +
                                 QStringLiteral(" left out: changed since the "
                                                "mailing began, no longer "
                                                "selected by its condition"));
        if (m_otherPersonCount != 0)
            m_statusList.addLine(QString::number(m_otherPersonCount) + QStringLiteral(" left out: ") +
                                 otherPersonText());
        m_statusList.addLine(QStringLiteral(" "));
        m_statusList.addLine(QString::number(m_groupCount) + QLatin1Char(' ') + loadText(204));
        m_statusList.addLine(QStringLiteral(" "));
        break;
    }
    case kEndCancelled:
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(loadText(206));
        if (!m_testRun)
            m_statusList.addLine(QString::number(m_counts.m_sentCount) + QLatin1Char(' ') + loadText(202));
        break;
    case kEndTestError:
        tellLater(loadText(207), Prompter::Icon::Exclamation, loadText(207));
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(loadText(207));
        if (!m_lastError.isEmpty())
            m_statusList.addLine(m_lastError);
        break;
    case kEndNoConnection: {
        // A server that answers with a refusal is reachable: the computer is connected.
        const QString server = loadText(302) + smtpServerOf(s).toDisplayString();
        tellLater(
            (m_connectionRefused ? loadText(209) + QStringLiteral("\r\n") + kRefusedText : loadText(208)) +
                QStringLiteral("\r\n") + server,
            Prompter::Icon::Exclamation, loadText(209));
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(server);
        if (m_connectionRefused)
            m_statusList.addLine(kRefusedText);
        break;
    }
    case kEndSessionFailed:
        tellLater(loadText(209) + QStringLiteral("\r\n") + m_lastError, Prompter::Icon::Exclamation,
                  loadText(209));
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(loadText(302) + smtpServerOf(s).toDisplayString());
        m_statusList.addLine(m_lastError);
        break;
    case kEndStatusNotRecorded:
        tellLater(m_lastError, Prompter::Icon::Exclamation, QStringLiteral("Status cannot be recorded"));
        m_statusList.setColour(StatusList::Red);
        for (const QString& line : m_lastError.split(QStringLiteral("\r\n")))
            m_statusList.addLine(line);
        m_statusList.addLine(QStringLiteral(" "));
        m_statusList.addLine(QString::number(m_counts.m_sentCount) + QLatin1Char(' ') + loadText(202));
        break;
    case kEndCertificateUnusable:
        // The file and why are the whole story: the server was never contacted.
        tellLater(m_lastError, Prompter::Icon::Exclamation, kCertificateUnusableTitle);
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(m_lastError);
        break;
    case kEndDatabaseError:
        tellLater(m_lastError, Prompter::Icon::Exclamation, QStringLiteral("Recipients cannot be read"));
        m_statusList.setColour(StatusList::Red);
        for (const QString& line : m_lastError.split(QStringLiteral("\r\n")))
            m_statusList.addLine(line);
        break;
    default:
        break;
    }
    if (m_positionFile && keepsPosition())
        m_statusList.addLine(QStringLiteral("Position in database kept in : ") + m_positionFilePath);
    if (m_unrecordedCount != 0) {
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(unrecordedNote());
    }
    if (m_counts.m_inDoubtCount != 0) {
        m_statusList.setColour(StatusList::Red);
        m_statusList.addLine(
            QString::number(m_counts.m_inDoubtCount) +
            QStringLiteral(" in doubt: not confirmed by the server, so they may or may not have "
                           "been delivered (see the bad-mail log)"));
    }
    if (!m_warnings.isEmpty()) {
        m_statusList.addLine(QStringLiteral(" "));
        for (const QString& warning : std::as_const(m_warnings))
            m_statusList.addLine(warning);
    }
    m_statusList.showEnd();
}

void SendingEngine::tellLater(const QString& text, Prompter::Icon icon, const QString& title)
{
    showBox([text, icon, title] { Prompter::tell(text, icon, title); });
}

void SendingEngine::closeDown()
{
    if (!canClose())
        return;
    m_markRetry->stop();
    if (m_pendingMark && writePendingMark())
        m_pendingMark.reset();
    if (m_recipients)
        m_recipients->close();
    m_handlers.reset();
    m_mailer.reset();
    m_positionFile.reset();
    if (!keepsPosition())
        QFile::remove(m_positionFilePath);
}

QString SendingEngine::unrecordedNote() const
{
    return QString::number(m_unrecordedCount) +
           QStringLiteral(
               " statuses not recorded: a mailing to those not yet sent would mail these recipients "
               "again.");
}

bool SendingEngine::keepsPosition() const
{
    return m_stopRequested || m_endReason == kEndSessionFailed || m_endReason == kEndCertificateUnusable ||
           m_endReason == kEndDatabaseError || m_endReason == kEndStatusNotRecorded;
}

} // namespace lw
