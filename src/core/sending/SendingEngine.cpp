#include "sending/SendingEngine.h"

#include "common/Numbers.h"
#include "common/Prompter.h"
#include "recipients/UnreadableDates.h"
#include "sending/AttachmentList.h"
#include "sending/BadMailLog.h"
#include "sending/ConnectionProbe.h"
#include "sending/MailTransport.h"
#include "sending/PositionFile.h"
#include "sending/RecipientTable.h"
#include "sending/SendOneMail.h"
#include "sending/SendingClock.h"
#include "sending/SendingReport.h"
#include "sending/SendingTimer.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace lw {
namespace {

using text::loadText;

constexpr int kTickMs = 1000;
// The probe tries again after this many ticks without an answer, and the run gives up at the
// last one.
constexpr qint32 kConnectRetryTicks[] = {5, 10, 15};
constexpr qint32 kConnectGiveUpTicks = 25;
// After Stop, a message on the wire has this many ticks to end on its own; a server that holds
// its answer longer is not waited for.
constexpr qint32 kStopGraceTicks = 2;
// Start-up stores this size when the registry holds none that can be used; a run falls back
// on it too, so a group can never be empty.
constexpr qint32 kDefaultMailInGroup = 50;
} // namespace

SendingEngine::SendingEngine(SendingDocument document, bool isTest, QString testAddress, SendingClock& clock,
                             std::unique_ptr<ConnectionProbe> probe, std::unique_ptr<MailTransport> transport,
                             QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_testRun(isTest),
      m_testAddress(std::move(testAddress)), m_clock(clock), m_connectionProbe(std::move(probe)),
      m_transport(std::move(transport))
{
    m_connectTimer = m_clock.createTimer(this);
    m_clockTimer = m_clock.createTimer(this);
    m_waitTimer = m_clock.createTimer(this);
    m_stopWaitTimer = m_clock.createTimer(this);
    connect(m_connectTimer, &SendingTimer::timeout, this, &SendingEngine::onConnectTimeout);
    connect(m_clockTimer, &SendingTimer::timeout, this, &SendingEngine::onClockTick);
    connect(m_waitTimer, &SendingTimer::timeout, this, &SendingEngine::onWaitTimeout);
    m_markRetry = new QTimer(this);
    m_markRetry->setSingleShot(true);
    connect(m_markRetry, &QTimer::timeout, this, &SendingEngine::tryPendingMark);
    connect(m_stopWaitTimer, &SendingTimer::timeout, this, &SendingEngine::onStopWaitTimeout);
}

SendingEngine::~SendingEngine()
{
    // The handlers hold references into this object and the component.
    m_handlers.reset();
    m_mailer.reset();
}

void SendingEngine::load()
{
    prepareRun();
    // The status columns are added when the first group begins, not before: a run that ends
    // before its first message leaves the table as it was.
    if (!m_testRun)
        tellUnreadableDates();
    changed();
}

void SendingEngine::tellUnreadableDates()
{
    if (!m_recipients || !m_recipients->isOpen())
        return;
    const auto found = condition::findUnreadableDates(*m_recipients->connection(), m_document.databaseTable,
                                                      m_document.condition);
    if (!found)
        return;
    // Told, not asked, as the condition's test said it; the lines stay up until the first
    // message is through and come back in the report.
    const QString note = condition::unreadableDatesNote(*found);
    if (note.isEmpty())
        return;
    for (const QString& line : note.split(QStringLiteral("\r\n"))) {
        m_statusList.addLine(line);
        warn(line);
    }
}

void SendingEngine::prepareRun()
{
    const SettingsRecord& s = appSettings();
    m_mailer =
        m_transport ? std::make_unique<SmtpMailer>(std::move(m_transport)) : std::make_unique<SmtpMailer>();
    m_handlers = std::make_unique<MailEventHandlers>(*m_mailer, m_statusList, m_counts, m_testRun);
    connect(m_handlers.get(), &MailEventHandlers::currentMailProgress, this,
            [this](int percent, const QString& label) {
                // The message bar follows its label: a message handed over stays shown full
                // until the next one starts from its own first percent.
                m_bars[int(Bar::CurrentMail)].label = label;
                m_bars[int(Bar::CurrentMail)].fill = qBound(0, percent, 100);
                changed();
            });
    connect(m_handlers.get(), &MailEventHandlers::defaultCursorRequested, this,
            [this] { setWaitCursor(false); });
    connect(m_handlers.get(), &MailEventHandlers::logFailed, this,
            [this](const QString& reason) { badMailLogFailed(reason); });
    m_handlers->setOrigin([this] {
        return m_onItsWay.empty() ? MessageOrigin{QString(), m_counts.m_processedCount} : m_onItsWay.front();
    });
    connect(m_mailer.get(), &SmtpMailer::sendFailed, this,
            [this](const QString& explanation) { m_failure = explanation; });
    connect(m_mailer.get(), &SmtpMailer::sendFinished, this, &SendingEngine::onMessageFinished);

    m_dblElapsedSeconds = 0;
    m_finished = false;
    m_continuing = false;
    m_stopRequested = false;
    m_counts = MailCounts();
    m_groupCount = 0;
    m_connectTick = 0;

    m_commands = Commands();
    m_commands.start = false;
    m_commands.printReport = false;
    m_commands.saveReport = false;
    // Nothing can be paused before the first message; Stop ends the wait.
    m_commands.pause = false;
    m_commands.stop = true;
    m_commands.close = false;

    m_infoVisible = true;
    m_timeText = QStringLiteral("00:00:00");

    m_connectionProbe->connectToServer(s);
    m_connectTimer->start(kTickMs);

    for (Bar b : {Bar::GroupMail, Bar::TotalMail})
        m_bars[int(b)].visible = !m_testRun;
    if (!m_testRun) {
        m_recipients = std::make_unique<RecipientTable>(m_document.databasePath, m_document.databaseTable,
                                                        m_document.databaseField, m_document.condition,
                                                        m_document.conditionText);
        m_recipients->open(s.m_updateDatabaseWhileSending);
    }

    m_waitSeconds = pauseSeconds();
    // A position kept by an earlier run stays as it is: this run has a file of its own.
    m_positionFilePath = unusedPositionFilePath(m_clock.now().date());
    m_state = State::Waiting;
}

void SendingEngine::onConnectTimeout()
{
    if (m_state != State::Waiting) {
        m_connectTimer->stop();
        return;
    }
    if (m_connectionProbe->state() == ConnectionProbe::Connected) {
        m_connectTimer->stop();
        m_connectionProbe->close();
        m_startedAt = wholeSecondsNow();
        if (m_testRun)
            sendTestMessage();
        else
            sendGroup();
        // The notice stays up during the first group's start; it goes once that has begun.
        m_infoVisible = false;
        changed();
        return;
    }
    setWaitCursor(true);
    if (m_stopRequested) {
        setWaitCursor(false);
        m_connectTimer->stop();
        endRun(kEndCancelled);
        return;
    }
    ++m_connectTick;
    if (m_connectTick >= kConnectGiveUpTicks) {
        m_connectionRefused = m_connectionProbe->isRefused();
        m_connectTimer->stop();
        m_connectionProbe->close();
        endRun(kEndNoConnection);
        return;
    }
    for (qint32 retry : kConnectRetryTicks) {
        if (m_connectTick == retry) {
            m_connectionProbe->close();
            m_connectionProbe->connectToServer(appSettings());
        }
    }
}

void SendingEngine::sendTestMessage()
{
    m_state = State::Sending;
    m_commands.pause = false; // one message: nothing to pause between
    changed();
    if (m_stopRequested) {
        endRun(kEndCancelled);
        return;
    }
    QString error;
    const auto attachments = makeAttachmentList(
        m_document.attachments, true, QSqlRecord(),
        [this](const QString& line) { m_statusList.addLine(line); }, &error);
    if (attachments) {
        setWaitCursor(true);
        m_messageOnWire = true;
        if (sendOneMail(*m_mailer, m_document.body, m_testAddress, m_document.fromMail, m_document.fromName,
                        m_document.subject, *attachments, m_document.isHtml, m_document.priorityIndex,
                        m_document.isReceipt, &error)) {
            expectOutcome(m_testAddress, 0);
            return; // the outcome comes with SendFinished
        }
        m_messageOnWire = false;
    }
    m_lastError = error;
    endRun(kEndTestError);
}

void SendingEngine::sendGroup()
{
    // One loop only: a second trigger while a group runs changes nothing.
    if (m_state == State::Sending || m_state == State::Finishing || m_state == State::Held ||
        m_state == State::Ended)
        return;
    m_sentInGroup = 0;
    // The group bar stays full through the pause and starts again with the group.
    m_bars[int(Bar::GroupMail)].fill = 0;
    m_bars[int(Bar::GroupMail)].label = QStringLiteral("0%");
    if (!m_continuing) {
        if (m_stopRequested) {
            endRun(kEndCancelled);
            m_mailer->closeConnection();
            return;
        }
        m_clockTimer->start(kTickMs);
        QString error;
        const RecipientTable::Start start =
            m_recipients->start(appSettings().m_updateDatabaseWhileSending, m_clock.now(), &error);
        if (start != RecipientTable::Start::Ready) {
            m_lastError = error;
            endRun(start == RecipientTable::Start::Unreadable ? kEndDatabaseError : kEndStatusNotRecorded);
            return;
        }
        m_totalCount = m_recipients->total();
        m_recordIndex = 0;
        writePosition();
    }
    m_continuing = false;
    m_groupRecords = qint32(qMin<qsizetype>(groupSize(), m_recipients->count() - m_recordIndex));
    m_state = State::Sending;
    // A pause asked for during the pause between groups still stands (it takes effect after
    // this group's first message).
    m_commands.start = m_pauseRequested;
    m_commands.pause = !m_pauseRequested;
    m_commands.stop = true;
    setSmtpAccount(*m_mailer, appSettings());
    m_mailer->openConnection();
    changed();
    runRecords();
}

void SendingEngine::beginGroupPause()
{
    discardAhead();
    ++m_groupCount;
    m_statusList.clear();
    m_statusList.setBold(true);
    m_statusList.addLine(QStringLiteral(" "));
    m_statusList.addLine(QString::number(m_groupCount) + loadText(204));
    m_statusList.addLine(QStringLiteral(" "));
    m_state = State::GroupPause;
    m_waitTimer->start(kTickMs);
    m_mailer->closeConnection();
    changed();
}

void SendingEngine::onWaitTimeout()
{
    if (m_state != State::GroupPause) {
        m_waitTimer->stop();
        return;
    }
    if (m_stopRequested) {
        m_waitTimer->stop();
        endRun(kEndCancelled);
        return;
    }
    --m_waitSeconds;
    if (m_waitSeconds <= 0) {
        m_statusList.clear();
        m_statusList.setBold(false);
        m_waitTimer->stop();
        m_waitSeconds = pauseSeconds();
        m_continuing = true;
        sendGroup();
        return;
    }
    m_statusList.setLine(3, loadText(211) + secondsAsClock(m_waitSeconds));
}

void SendingEngine::onClockTick()
{
    if (m_state == State::Ended || m_state == State::UserPaused) {
        m_clockTimer->stop();
        return;
    }
    // The run's time goes on while the user is asked; its end waits for the answer.
    if (m_finished && m_state != State::Held) {
        m_clockTimer->stop();
        endRun(kEndFinished);
        return;
    }
    // A message on the wire is seen through before a stop is honoured: its outcome decides
    // whether the record is marked as sent.
    if (!m_stopRequested || m_messageOnWire || m_marking || m_state == State::Held) {
        m_dblElapsedSeconds += 1;
        m_timeText = secondsAsClock(qint64(m_dblElapsedSeconds));
        changed();
        return;
    }
    m_clockTimer->stop();
    endRun(kEndCancelled);
}

void SendingEngine::startRun()
{
    if (m_state == State::Sending || m_state == State::GroupPause || m_state == State::Finishing) {
        // The run has not paused yet (a message is on the wire, or the pause between groups
        // is counting down): the request is withdrawn and the same loop goes on.
        m_pauseRequested = false;
        m_commands.start = false;
        m_commands.pause = true;
        changed();
        return;
    }
    if (m_state != State::UserPaused)
        return;
    m_pauseRequested = false;
    m_continuing = true;
    m_commands.start = false;
    m_commands.pause = true;
    m_clockTimer->start(kTickMs);
    sendGroup();
}

void SendingEngine::pauseRun()
{
    if (m_testRun ||
        (m_state != State::Sending && m_state != State::GroupPause && m_state != State::Finishing))
        return;
    m_pauseRequested = true;
    m_commands.start = true;
    m_commands.pause = false;
    changed();
}

void SendingEngine::confirmCancelRun()
{
    if (m_state == State::Ended || m_state == State::Held)
        return;
    // Nothing more goes out while the user decides, so that Yes stops where the question was
    // asked, as the user saw it.
    hold();
    const bool yes = Prompter::ask(loadText(215), Prompter::Buttons::YesNo, Prompter::Icon::Question,
                                   loadText(216)) == Prompter::Answer::Yes;
    // The run may have ended while the question was open.
    if (yes && m_state != State::Ended)
        m_stopRequested = true;
    resume();
    if (m_stopRequested && m_messageOnWire && m_state != State::Ended && !m_stopWaitTimer->isActive()) {
        m_stopWaitTicks = 0;
        m_stopWaitTimer->start(kTickMs);
    }
}

void SendingEngine::hold()
{
    m_resumeState = m_state;
    m_state = State::Held;
    if (m_mailer)
        m_mailer->holdWaitingMessages(true);
    changed();
}

void SendingEngine::resume()
{
    const quint64 heldEnd = std::exchange(m_heldEnd, 0);
    const bool recordsHeld = std::exchange(m_recordsHeld, false);
    const bool held = m_state == State::Held;
    if (held && m_stopRequested && m_mailer) {
        // Before the mailer wakes: what waits behind the message on the wire never begins at
        // the server after Yes.
        m_mailer->dropHeldMessages();
        discardAhead();
    }
    if (m_mailer)
        m_mailer->holdWaitingMessages(false);
    if (held)
        m_state = m_resumeState;
    // A run that ended while the question was open shows its boxes now.
    for (auto& box : std::exchange(m_heldBoxes, {}))
        box();
    // An ended (or paused) run has let go of everything it held.
    if (!held)
        return;
    if (heldEnd != 0 && m_stopRequested) {
        // The message that was to follow never had its end: the server drops it, and its
        // record stays the next one, as after any stop between two messages.
        stopBeforeHeldEnd();
        return;
    }
    // The timers that stood still go on.
    if (m_state == State::Waiting)
        m_connectTimer->start(kTickMs);
    else if (m_state == State::GroupPause)
        m_waitTimer->start(kTickMs);
    if (heldEnd != 0) {
        m_mailer->releaseMessageEnd(heldEnd);
        prepareAhead();
    }
    if (recordsHeld && m_state == State::Sending && !m_messageOnWire)
        runRecords();
    changed();
}

void SendingEngine::stopBeforeHeldEnd()
{
    m_mailer->dropHeldMessages();
    discardAhead();
    m_messageOnWire = false;
    setWaitCursor(false);
    endRun(kEndCancelled);
}

void SendingEngine::showBox(std::function<void()> box)
{
    if (m_state == State::Held)
        m_heldBoxes.push_back(std::move(box));
    else
        box();
}

void SendingEngine::onStopWaitTimeout()
{
    if (!m_messageOnWire || m_state == State::Ended) {
        m_stopWaitTimer->stop();
        return;
    }
    if (++m_stopWaitTicks < kStopGraceTicks)
        return;
    // The message ends at once: failed when the server cannot have it yet, in doubt when it had
    // all of it. Its outcome then ends the run as any other.
    m_stopWaitTimer->stop();
    if (m_mailer) {
        m_messageAborted = true;
        m_mailer->abort();
    }
}

void SendingEngine::updateGroupProgress(qint32 count)
{
    // The share of the group being sent: the last one may hold fewer records than a group.
    const int p = progressPercent(count, m_groupRecords);
    m_bars[int(Bar::GroupMail)].label = QString::number(p) + QLatin1Char('%');
    fillBar(Bar::GroupMail, p);
}

void SendingEngine::updateTotalProgress()
{
    // The same count of addresses as the processed label beside it.
    const int p = progressPercent(processedAddresses(), m_totalCount);
    m_bars[int(Bar::TotalMail)].label = QString::number(p) + QLatin1Char('%');
    fillBar(Bar::TotalMail, p);
}

qint32 SendingEngine::processedAddresses() const
{
    return m_counts.m_processedCount - m_noAddressCount;
}

void SendingEngine::writePosition()
{
    QString error;
    if (!m_positionFile || m_positionFile->path() != m_positionFilePath)
        m_positionFile = std::make_unique<PositionFile>(m_positionFilePath);
    if (!m_positionFile->write(m_counts.m_processedCount, &error))
        warn(QStringLiteral("Cannot write the position file : ") + error);
}

void SendingEngine::badMailLogFailed(const QString& reason)
{
    // The first failure is the one that matters: the log is incomplete from there on.
    if (m_badMailLogWarning.isEmpty())
        m_badMailLogWarning = QStringLiteral("Cannot write the bad-mail log : ") + reason;
    warn(m_badMailLogWarning);
}

void SendingEngine::warn(const QString& warning)
{
    if (!m_warnings.contains(warning))
        m_warnings.append(warning);
}

qint32 SendingEngine::groupSize() const
{
    const qint32 size = appSettings().m_mailsPerGroup;
    return size >= 1 ? size : kDefaultMailInGroup;
}

qint32 SendingEngine::pauseSeconds() const
{
    const SettingsRecord& s = appSettings();
    const qint64 seconds = qint64(s.m_hourInterval) * 3600 + qint64(s.m_minInterval) * 60;
    return qint32(std::clamp<qint64>(seconds, 0, std::numeric_limits<qint32>::max()));
}

QDateTime SendingEngine::wholeSecondsNow() const
{
    QDateTime now = m_clock.now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

void SendingEngine::fillBar(Bar which, int percent)
{
    // Like strips drawn one after the other, a bar only grows until it is emptied.
    BarView& bar = m_bars[int(which)];
    bar.fill = qMax(bar.fill, qBound(0, percent, 100));
    changed();
}

void SendingEngine::setWaitCursor(bool wait)
{
    if (m_waitCursor == wait)
        return;
    m_waitCursor = wait;
    changed();
}

void SendingEngine::changed()
{
    emit viewChanged();
}

} // namespace lw
