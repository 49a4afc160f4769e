// Each record's turn: its message, the one composed ahead behind it, and how each one ended.
#include "sending/SendingEngine.h"

#include "sending/AttachmentList.h"
#include "sending/BadMailLog.h"
#include "sending/MailTransport.h"
#include "sending/PlaceHolders.h"
#include "sending/PositionFile.h"
#include "sending/RecipientTable.h"
#include "sending/SendOneMail.h"
#include "sending/SendingTimer.h"
#include "sending/SmtpMailer.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <algorithm>

namespace lw {
namespace {

using text::loadText;

// The line of a record that another program changed (or deleted) since the run began, so
// that the run's condition no longer selects it.
const QString kLeftOutText =
    QStringLiteral("Left out: changed since the mailing began, no longer selected by its condition");
// The line of a record whose key names another person than when the run began (or none).
const QString kOtherPersonText = QStringLiteral("Left out: ") + otherPersonText();

bool isValidAddress(const QString& address)
{
    return address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.')) && address.size() > 5;
}

} // namespace

void SendingEngine::runRecords()
{
    // Records whose address is refused go by without a message; the loop leaves as soon as one
    // message is on the wire and comes back when it is through.
    while (m_state == State::Sending && !m_messageOnWire) {
        if (m_recordIndex >= m_recipients->count()) {
            endOfRecords();
            return;
        }
        if (m_stopRequested) {
            endRun(kEndCancelled);
            m_mailer->closeConnection();
            return;
        }
        if (m_sentInGroup >= groupSize()) {
            m_bars[int(Bar::GroupMail)].label = QStringLiteral("100%");
            m_bars[int(Bar::CurrentMail)].label = QStringLiteral("100%");
            m_bars[int(Bar::CurrentMail)].fill = 100;
            m_bars[int(Bar::GroupMail)].fill = 100;
            beginGroupPause();
            return;
        }

        // A message composed in advance goes out only through startAheadMessage().
        discardAhead();

        const QSqlRecord* found = m_recipients->recordAt(m_recordIndex);
        if (!found) {
            leaveOutRecord();
            endOfRecord();
            continue;
        }
        const QSqlRecord& record = *found;
        const QVariant field = record.value(m_document.databaseField);
        // The count query leaves such a record out of the addresses of the run.
        if (field.isNull())
            ++m_noAddressCount;
        const QString address = field.toString().trimmed();
        if (!isValidAddress(address)) {
            failRecord(address, QString(), field.isNull());
            endOfRecord();
            continue;
        }

        // The texts of the run are those of the document when it was handed over; only the
        // record changes from one message to the next.
        const MergedTexts texts = mergeTexts(record);
        QString error;
        const auto attachments = makeAttachmentList(
            m_document.attachments, false, record,
            [this](const QString& line) { m_statusList.addLine(line); }, &error);
        if (!attachments) {
            // The recipient's own attachment is missing: no message without it.
            failRecord(address, error);
            endOfRecord();
            continue;
        }
        setWaitCursor(true);
        m_messageOnWire = true;
        if (sendOneMail(*m_mailer, texts.body, address, texts.fromMail, texts.fromName, texts.subject,
                        *attachments, m_document.isHtml, m_document.priorityIndex, m_document.isReceipt,
                        &error)) {
            expectOutcome(address, 0);
            prepareAhead();
            return; // takeOutcome() takes the record further
        }
        m_messageOnWire = false;
        // The component refused the message as set up (a merged sender, an attachment...):
        // the log tells why.
        failRecord(address, error);
        endOfRecord();
    }
}

SendingEngine::MergedTexts SendingEngine::mergeTexts(const QSqlRecord& record) const
{
    return {replacePlaceHolders(m_document.body, record, NullField::Empty),
            replacePlaceHolders(m_document.subject.trimmed(), record, NullField::Empty),
            replacePlaceHolders(m_document.fromMail.trimmed(), record, NullField::Empty),
            replacePlaceHolders(m_document.fromName.trimmed(), record, NullField::Empty)};
}

void SendingEngine::prepareAhead()
{
    // Where the mailer takes them, the next messages wait behind the one on the wire, which
    // they follow at once, so a record that takes this window longer than usual never keeps the
    // connection waiting; each one's end still waits for the mark of the one before. Elsewhere
    // the next message is composed in advance and goes when its turn comes.
    const bool handOver = m_messageOnWire && m_mailer->takesMessagesAhead();
    const std::size_t depth = handOver ? std::size_t(SmtpMailer::kMessagesAhead) : 1;
    while (m_ahead.size() < depth && prepareAheadMessage(handOver)) {
    }
}

bool SendingEngine::prepareAheadMessage(bool handOver)
{
    const qsizetype ahead = qsizetype(m_ahead.size()) + 1;
    const qsizetype next = m_recordIndex + ahead;
    // A dynamic attachment's copy is written for its recipient, with its line in the status
    // list: that waits for the record's turn.
    const bool hasDynamicAttachment =
        std::any_of(m_document.attachments.cbegin(), m_document.attachments.cend(),
                    [](const MailAttachment& row) { return row.isDynamic; });
    if (m_testRun || m_state != State::Sending || m_stopRequested || m_pauseRequested ||
        hasDynamicAttachment || next >= m_recipients->count() || m_sentInGroup + ahead >= groupSize())
        return false;
    // Read now rather than when its turn comes: that is one message earlier, within the second.
    auto row = m_recipients->readRecord(next);
    if (!row)
        return false;
    QSqlRecord record = std::move(*row);
    // A record with a refused address or message takes the usual road, with its log lines.
    const QString address = record.value(m_document.databaseField).toString().trimmed();
    if (!isValidAddress(address))
        return false;
    const auto attachments = makeAttachmentList(m_document.attachments, false, record, StatusLineSink());
    if (!attachments)
        return false;
    const MergedTexts texts = mergeTexts(record);
    auto job =
        composeOneMail(*m_mailer, texts.body, address, texts.fromMail, texts.fromName, texts.subject,
                       *attachments, m_document.isHtml, m_document.priorityIndex, m_document.isReceipt);
    if (!job)
        return false;
    AheadMessage message{next, std::move(record), std::move(*job), address};
    if (handOver) {
        // It may still be being written: the mailer's thread waits for it, not this one.
        if (!m_mailer->sendComposed(std::move(message.job), true))
            return false; // the usual road composes it again
        message.handedOver = true;
        message.endHold = m_mailer->lastEndHold();
        expectOutcome(address, ahead);
    }
    m_ahead.push_back(std::move(message));
    return true;
}

void SendingEngine::discardAhead()
{
    if (std::any_of(m_ahead.cbegin(), m_ahead.cend(), [](const AheadMessage& m) { return m.handedOver; }))
        m_mailer->dropHeldMessages();
    m_ahead.clear();
    // A dropped message never ends: the last ones handed over are those.
    while (m_onItsWay.size() > std::size_t(m_mailer->messagesOnTheirWay()))
        m_onItsWay.pop_back();
}

// The same steps as marking the record, ending it and starting the next one, in another order:
// the next message, composed already, goes to the server first (or went already, behind this
// one), so its envelope and text travel while this record is marked. Its end, which commits it
// at the server, is held back until the mark is written: a crash can still leave at most one
// message sent and not marked.
bool SendingEngine::startAheadMessage(bool markSent)
{
    // A message whose outcome came in already has ended: it is taken whatever was asked since.
    const bool endedAlready = !m_deferredOutcomes.empty();
    if (m_ahead.empty() || m_ahead.front().index != m_recordIndex + 1 || resumeState() != State::Sending ||
        (!endedAlready && (m_stopRequested || m_pauseRequested)) || m_sentInGroup + 1 >= groupSize())
        return false;
    // While held, only a message the mailer has already may become the one on the wire: it does
    // not begin before the run goes on.
    if (m_state == State::Held && !m_ahead.front().handedOver)
        return false;
    AheadMessage ahead = std::move(m_ahead.front());
    m_ahead.pop_front();
    quint64 endHold = ahead.endHold;
    if (!ahead.handedOver) {
        // A message that could not be written, or the component busy (which cannot happen with
        // nothing on the wire): the usual road composes it again and logs why it fails.
        auto job = ahead.job.take();
        if (!job || !m_mailer->sendComposed(std::move(*job), markSent))
            return false;
        endHold = markSent ? m_mailer->lastEndHold() : 0;
        expectOutcome(ahead.address, 1);
    }
    setWaitCursor(true);
    m_messageOnWire = true;
    auto next = [this, index = ahead.index, record = std::move(ahead.record), endHold]() mutable {
        // A pause asked for while the mark was awaited comes after the message on the wire.
        endOfRecord(false);
        m_recipients->takeRecord(index, std::move(record));
        // This message's own end: the one behind it stays held until this one is marked, and
        // all of it while the run is held.
        if (endHold != 0 && m_state == State::Held) {
            m_heldEnd = endHold;
            return;
        }
        if (endHold != 0 && m_stopRequested) {
            // Stop was answered while the mark was awaited: this message never gets its end,
            // and its record stays the next one.
            stopBeforeHeldEnd();
            return;
        }
        if (endHold != 0)
            m_mailer->releaseMessageEnd(endHold);
        prepareAhead();
    };
    if (markSent)
        markRecord(std::move(next));
    else
        next();
    return true;
}

void SendingEngine::failRecord(const QString& address, const QString& explanation, bool noAddress)
{
    m_statusList.clear();
    m_statusList.setColour(StatusList::Red);
    m_statusList.addLine(QStringLiteral("Invalid or empty email address"));
    m_statusList.showEnd();
    QString reason;
    // An empty address has nothing to tell its record by but its line.
    const QString why = address.isEmpty() && explanation.isEmpty() ? loadText(195).trimmed() : explanation;
    if (!logBadMail(address, why, m_counts.m_processedCount, &reason))
        badMailLogFailed(reason);
    if (!address.isEmpty())
        ++m_counts.m_badCount;
    else if (!noAddress) // a Null one is no address of the run's count: it is reported on its own
        ++m_emptyCount;
    setWaitCursor(false);
}

void SendingEngine::leaveOutRecord()
{
    QString why;
    QString address; // the one the run took with the key, so the log says who was left out
    switch (m_recipients->missing()) {
    case RecipientTable::Missing::NotSelected:
        why = kLeftOutText;
        ++m_leftOutCount;
        break;
    case RecipientTable::Missing::OtherPerson:
        why = kOtherPersonText;
        address = m_recipients->addressAt(m_recordIndex).toString().trimmed();
        ++m_otherPersonCount;
        break;
    case RecipientTable::Missing::Unreadable:
        why = QStringLiteral("Cannot read the record : ") + m_recipients->readError();
        ++m_counts.m_badCount;
        break;
    }
    m_statusList.clear();
    m_statusList.setColour(StatusList::Red);
    m_statusList.addLine(why);
    m_statusList.showEnd();
    QString reason;
    if (!logBadMail(address, why, m_counts.m_processedCount, &reason))
        badMailLogFailed(reason);
    setWaitCursor(false);
}

void SendingEngine::expectOutcome(const QString& address, qsizetype offset)
{
    m_onItsWay.push_back({address, m_counts.m_processedCount + qint32(offset)});
}

void SendingEngine::onMessageFinished(bool succeeded)
{
    const MessageOutcome outcome{succeeded, std::exchange(m_failure, QString()), m_mailer->isSessionRefused(),
                                 m_mailer->isInDoubt(), m_mailer->isCertificateUnusable()};
    if (!m_onItsWay.empty())
        m_onItsWay.pop_front();
    if (!m_messageOnWire)
        return;
    if (m_marking) {
        // A message sent ahead ended while the record before it waited for its mark; its end
        // is still held back, so this can only be a refusal. Its turn comes after the mark, and
        // after those of the messages before it that ended meanwhile too.
        m_deferredOutcomes.push_back(outcome);
        return;
    }
    takeOutcome(outcome);
}

void SendingEngine::takeOutcome(const MessageOutcome& outcome)
{
    if (!m_messageOnWire)
        return;
    m_messageOnWire = false;
    // A message that ended (refused, or cut off) has no end left to hold back.
    m_heldEnd = 0;
    setWaitCursor(false);
    const bool succeeded = outcome.succeeded;
    if (!succeeded)
        m_lastError = outcome.explanation;

    if (!succeeded && m_messageAborted && !outcome.inDoubt) {
        // Broken off by Stop before the server had all of it: the record was not sent, and it
        // stays the next one, so a resumed run takes it.
        endRun(kEndCancelled);
        return;
    }
    if (m_testRun) {
        if (succeeded) {
            m_bars[int(Bar::CurrentMail)].fill = 100;
            m_finished = true;
            endRun(kEndFinished);
        } else {
            endRun(outcome.certificateUnusable ? kEndCertificateUnusable
                   : outcome.sessionRefused    ? kEndSessionFailed
                                               : kEndTestError);
        }
        return;
    }

    if (!succeeded && outcome.sessionRefused) {
        // Nothing can go out over this server now: the run ends with the server's answer, and
        // the record stays the next one to send.
        endRun(outcome.certificateUnusable ? kEndCertificateUnusable : kEndSessionFailed);
        return;
    }
    // Only a message the server accepted is marked as sent.
    const bool markSent = succeeded && appSettings().m_updateDatabaseWhileSending;
    if (startAheadMessage(markSent))
        return;
    discardAhead();
    if (markSent)
        markRecord([this] { finishRecord(); });
    else
        finishRecord();
}

void SendingEngine::finishRecord()
{
    endOfRecord();
    if (m_state == State::Held)
        m_recordsHeld = true;
    else if (m_state == State::Sending)
        runRecords();
}

void SendingEngine::endOfRecord(bool mayPause)
{
    m_statusList.clear();
    ++m_recordIndex;
    ++m_sentInGroup;
    ++m_counts.m_processedCount;
    m_processedText = QString::number(processedAddresses()) + QStringLiteral(" / ") +
                      QString::number(m_totalCount) + QLatin1Char(' ') + loadText(315);
    updateGroupProgress(m_sentInGroup);
    updateTotalProgress();
    writePosition();
    if (mayPause && m_pauseRequested) {
        m_clockTimer->stop();
        endRun(kEndPaused);
        setWaitCursor(false);
        return;
    }
    changed();
}

void SendingEngine::endOfRecords()
{
    discardAhead();
    m_recipients->release();
    m_recordIndex = 0;
    m_mailer->closeConnection();
    ++m_groupCount;
    for (Bar b : {Bar::GroupMail, Bar::CurrentMail, Bar::TotalMail}) {
        m_bars[int(b)].label = QStringLiteral("100%");
        m_bars[int(b)].fill = 100;
    }
    m_finished = true;
    m_state = State::Finishing;
    changed();
}

} // namespace lw
