#include "sending/SendingEngine.h"

#include "common/Numbers.h"
#include "common/Prompter.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "sending/AttachmentList.h"
#include "sending/BadMailLog.h"
#include "sending/ConnectionProbe.h"
#include "sending/MailTransport.h"
#include "sending/PlaceHolders.h"
#include "sending/PositionFile.h"
#include "sending/SendOneMail.h"
#include "sending/SendingClock.h"
#include "sending/SendingReport.h"
#include "sending/SendingTimer.h"
#include "sending/vbSendMail.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QFile>
#include <QSqlError>
#include <QTimer>
#include <QSqlField>
#include <algorithm>
#include <limits>

namespace lw {
namespace {

using text::LoadResString;

constexpr int kTickMs = 1000;
// The probe tries again after this many ticks without an answer, and the run gives up at the
// last one.
constexpr qint32 kConnectRetryTicks[] = {5, 10, 15};
constexpr qint32 kConnectGiveUpTicks = 25;
// After Stop, a message on the wire has this many ticks to end on its own; a server that holds
// its answer longer is not waited for.
constexpr qint32 kStopGraceTicks = 2;
const QString kRefusedText = QStringLiteral("The server refused the connection");
// Start-up stores this size when the registry holds none that can be used; a run falls back
// on it too, so a group can never be empty.
constexpr qint32 kDefaultMailInGroup = 50;
// A status column write waits this long for another program's lock at each try, so the window
// never stands still for long; the tries go on from a timer until the mark is given up.
constexpr int kMarkBusyTimeoutMs = 100;
constexpr int kMarkRetryMs = 100;
constexpr qint64 kMarkGiveUpMs = 3000;
// Once the run has stopped, the mark is still tried now and then until the window closes, so
// that a later mailing to the rest does not send that message again.
constexpr int kLateMarkRetryMs = 1000;
// The column that carries each record's row id out of the recipient query.
const QString kRowIdAlias = QStringLiteral("~rowid~");

const QString kStatusColumns[] = {
    QStringLiteral("TavIsSent YESNO"),
    QStringLiteral("TavDateSent DATE"),
    QStringLiteral("TavSendCount INTEGER DEFAULT 0"),
};

bool isValidAddress(const QString& address)
{
    return address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.')) && address.size() > 5;
}

QString unusableName(const QString& name)
{
    return QStringLiteral("The name \"%1\" cannot be used in a statement.").arg(name);
}

} // namespace

SendingEngine::SendingEngine(SendingDocument document, bool isTest, QString testAddress, SendingClock& clock,
                             std::unique_ptr<ConnectionProbe> probe, std::unique_ptr<MailTransport> transport,
                             QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_isTest(isTest),
      m_StrAdressTest(std::move(testAddress)), m_clock(clock), objWinSock(std::move(probe)),
      m_transport(std::move(transport))
{
    objTimeConnect = m_clock.createTimer(this);
    objTimeCountTime = m_clock.createTimer(this);
    objTimeWait = m_clock.createTimer(this);
    objTimeStopWait = m_clock.createTimer(this);
    connect(objTimeConnect, &SendingTimer::timeout, this, &SendingEngine::objTimeConnect_Timer);
    connect(objTimeCountTime, &SendingTimer::timeout, this, &SendingEngine::objTimeCountTime_Timer);
    connect(objTimeWait, &SendingTimer::timeout, this, &SendingEngine::objTimeWait_Timer);
    m_markRetry = new QTimer(this);
    m_markRetry->setSingleShot(true);
    connect(m_markRetry, &QTimer::timeout, this, &SendingEngine::tryPendingMark);
    connect(objTimeStopWait, &SendingTimer::timeout, this, &SendingEngine::objTimeStopWait_Timer);
}

SendingEngine::~SendingEngine()
{
    // The handlers hold references into this object and the component.
    m_handlers.reset();
    poSendMail.reset();
}

void SendingEngine::Form_Load()
{
    InitSending();
    if (mdVar().g_isUpdateDbDuringSending && !m_isTest)
        PrepareStatusColumns();
    changed();
}

void SendingEngine::InitSending()
{
    const SettingsRecord& s = mdVar();
    poSendMail =
        m_transport ? std::make_unique<vbSendMail>(std::move(m_transport)) : std::make_unique<vbSendMail>();
    m_handlers = std::make_unique<MailEventHandlers>(*poSendMail, m_lstStatus, m_counts, m_isTest);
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
    connect(m_handlers.get(), &MailEventHandlers::logFailed, this, [this](const QString& reason) {
        badMailLogFailed(reason);
    });
    connect(poSendMail.get(), &vbSendMail::SendFailed, this,
            [this](const QString& explanation) { m_lastError = explanation; });
    connect(poSendMail.get(), &vbSendMail::SendFinished, this, &SendingEngine::onSendFinished);

    m_dblElapsedSeconds = 0;
    m_isFinished = false;
    m_isContinuing = false;
    m_isStopRequested = false;
    m_counts = MailCounts();
    m_nGroups = 0;
    m_nConnectTick = 0;

    m_commands = Commands();
    m_commands.start = false;
    m_commands.printReport = false;
    m_commands.saveReport = false;
    // Nothing can be paused before the first message; Stop ends the wait.
    m_commands.pause = false;
    m_commands.stop = true;
    m_commands.close = false;

    m_isInfoVisible = true;
    m_strTime = QStringLiteral("00:00:00");

    objWinSock->connectToHost(s.g_strSMTP, s.g_nSMTPPort);
    objTimeConnect->start(kTickMs);

    for (Bar b : {Bar::GroupMail, Bar::TotalMail})
        m_bars[int(b)].visible = !m_isTest;
    if (!m_isTest) {
        m_cnRecipients = JetConnection::open(m_document.databasePath, &m_cnError);
        // Each record's status columns are committed before its next message; a commit that
        // waited on the disk each time would cost more than the message itself.
        if (m_cnRecipients && s.g_isUpdateDbDuringSending)
            m_isWriteAheadLog = m_cnRecipients->setWriteAheadLog(true);
    }

    m_nWaitSeconds = pauseSeconds();
    m_strPositionFile = positionFilePath(m_clock.now().date());
    m_state = State::Waiting;
}

void SendingEngine::PrepareStatusColumns()
{
    m_lstStatus.addLine(QStringLiteral("... Try to update database ..."));
    const auto table = jet::bracket(m_document.databaseTable);
    if (m_cnRecipients && table) {
        // A column that exists already, a saved query or a read-only file refuses the change;
        // the run goes on without it.
        for (const QString& column : kStatusColumns)
            m_cnRecipients->exec(QStringLiteral("Alter table ") + *table + QStringLiteral(" ADD COLUMN ") +
                                 column);
        m_cnRecipients->exec(QStringLiteral("UPDATE ") + *table +
                             QStringLiteral(" SET [TavSendCount]=0 WHERE TavSendCount IS NULL"));
    }
    m_lstStatus.clear();
}

void SendingEngine::objTimeConnect_Timer()
{
    if (m_state != State::Waiting) {
        objTimeConnect->stop();
        return;
    }
    if (objWinSock->state() == ConnectionProbe::Connected) {
        objTimeConnect->stop();
        objWinSock->close();
        m_dtStart = wholeSecondsNow();
        if (m_isTest)
            RunTestMail();
        else
            RunMailingGroup();
        // The notice stays up during the first group's start; it goes once that has begun.
        m_isInfoVisible = false;
        changed();
        return;
    }
    setWaitCursor(true);
    if (m_isStopRequested) {
        setWaitCursor(false);
        objTimeConnect->stop();
        EndSending(kEndCancelled);
        return;
    }
    ++m_nConnectTick;
    if (m_nConnectTick >= kConnectGiveUpTicks) {
        m_isConnectionRefused = objWinSock->isRefused();
        objTimeConnect->stop();
        objWinSock->close();
        EndSending(kEndNoConnection);
        return;
    }
    for (qint32 retry : kConnectRetryTicks) {
        if (m_nConnectTick == retry) {
            objWinSock->close();
            objWinSock->connectToHost(mdVar().g_strSMTP, mdVar().g_nSMTPPort);
        }
    }
}

void SendingEngine::RunTestMail()
{
    m_state = State::Sending;
    m_commands.pause = false; // one message: nothing to pause between
    changed();
    if (m_isStopRequested) {
        EndSending(kEndCancelled);
        return;
    }
    QString error;
    const auto attachments = BuildAttachmentList(
        m_document.attachments, true, QSqlRecord(),
        [this](const QString& line) { m_lstStatus.addLine(line); }, &error);
    if (attachments) {
        setWaitCursor(true);
        m_isMessageOnWire = true;
        if (SendOneMail(*poSendMail, m_document.body, m_StrAdressTest, m_document.fromMail,
                        m_document.fromName, m_document.subject, *attachments, m_document.isHtml,
                        m_document.priorityIndex, m_document.isReceipt, &error))
            return; // the outcome comes with SendFinished
        m_isMessageOnWire = false;
    }
    m_lastError = error;
    EndSending(kEndTestError);
}

void SendingEngine::RunMailingGroup()
{
    // One loop only: a second trigger while a group runs changes nothing.
    if (m_state == State::Sending || m_state == State::Finishing || m_state == State::Ended)
        return;
    m_nGroupCount = 0;
    // The group bar stays full through the pause and starts again with the group.
    m_bars[int(Bar::GroupMail)].fill = 0;
    m_bars[int(Bar::GroupMail)].label = QStringLiteral("0%");
    if (!m_isContinuing) {
        if (m_isStopRequested) {
            EndSending(kEndCancelled);
            poSendMail->CloseConnection();
            return;
        }
        objTimeCountTime->start(kTickMs);
        QString error;
        if (!openRecipients(&error)) {
            m_lastError = error;
            EndSending(kEndDatabaseError);
            return;
        }
        writePosition();
    }
    m_isContinuing = false;
    m_state = State::Sending;
    // A pause asked for during the pause between groups still stands (it takes effect after
    // this group's first message).
    m_commands.start = m_isPauseRequested;
    m_commands.pause = !m_isPauseRequested;
    m_commands.stop = true;
    SetSmtpAccount(*poSendMail, mdVar());
    poSendMail->OpenConnection();
    changed();
    runRecords();
}

bool SendingEngine::openRecipients(QString* error)
{
    if (!m_cnRecipients) {
        *error = m_cnError;
        return false;
    }
    const auto table = jet::bracket(m_document.databaseTable);
    if (!table) {
        *error = unusableName(m_document.databaseTable);
        return false;
    }
    const auto field = jet::bracket(m_document.databaseField);
    if (!field) {
        *error = unusableName(m_document.databaseField);
        return false;
    }
    const SqlCondition& condition = m_document.condition;
    if (!condition.canRun()) {
        *error = condition.error;
        return false;
    }
    // A condition shown to the user that has no form to run would widen the mailing to the
    // whole table.
    if (!m_document.conditionText.isEmpty() && condition.boundSql.isEmpty()) {
        *error = QStringLiteral("The condition of the mailing cannot be run :") + m_document.conditionText;
        return false;
    }

    m_strQuery = QStringLiteral("SELECT Count(") + *table + '.' + *field +
                 QStringLiteral(") as MailCount FROM ") + *table + condition.boundSql;
    {
        auto count = m_cnRecipients->select(m_strQuery, condition.params);
        if (!count || !count->next()) {
            *error = m_cnRecipients->lastError() + QStringLiteral("\r\n") + m_strQuery;
            return false;
        }
        m_nTotal = toInt32(count->value(0).toDouble()).value_or(0);
    }

    // A table gives its row ids, so each record's status columns can be written; a saved
    // query has none. Of a table only the row ids are kept, and each record is read when its
    // turn comes: a run of many recipients would otherwise hold the whole table in memory.
    const bool isTable = m_cnRecipients->hasTable(m_document.databaseTable);
    m_strQuery = (isTable ? QStringLiteral("Select rowid AS [") + kRowIdAlias + QStringLiteral("] from ")
                          : QStringLiteral("Select * from ")) +
                 *table + condition.boundSql;
    auto records = m_cnRecipients->select(m_strQuery, condition.params);
    if (!records) {
        *error = m_cnRecipients->lastError() + QStringLiteral("\r\n") + m_strQuery;
        return false;
    }
    m_rsRecipients.clear();
    m_rowIds.clear();
    m_current = QSqlRecord();
    m_currentIndex = -1;
    while (records->next()) {
        if (isTable)
            m_rowIds.append(records->value(0).toLongLong());
        else
            m_rsRecipients.append(records->record());
    }
    if (records->lastError().isValid()) {
        *error = records->lastError().text() + QStringLiteral("\r\n") + m_strQuery;
        return false;
    }
    m_isTableSource = isTable;
    m_nRecord = 0;
    return true;
}

void SendingEngine::runRecords()
{
    // Records whose address is refused go by without a message; the loop leaves as soon as one
    // message is on the wire and comes back when it is through.
    while (m_state == State::Sending && !m_isMessageOnWire) {
        if (m_nRecord >= recordCount()) {
            endOfRecords();
            return;
        }
        if (m_isStopRequested) {
            EndSending(kEndCancelled);
            poSendMail->CloseConnection();
            return;
        }
        if (m_nGroupCount >= groupSize()) {
            m_bars[int(Bar::GroupMail)].label = QStringLiteral("100%");
            m_bars[int(Bar::CurrentMail)].label = QStringLiteral("100%");
            m_bars[int(Bar::CurrentMail)].fill = 100;
            m_bars[int(Bar::GroupMail)].fill = 100;
            BeginGroupPause();
            return;
        }

        // A message composed in advance goes out only through startAheadMessage().
        m_ahead.reset();

        const QSqlRecord& record = recordAt(m_nRecord);
        const QVariant field = record.value(m_document.databaseField);
        // The count query leaves such a record out of the addresses of the run.
        if (field.isNull())
            ++m_nNoAddress;
        const QString address = field.toString().trimmed();
        if (!isValidAddress(address)) {
            failRecord(address, QString());
            endOfRecord();
            continue;
        }

        // The texts of the run are those of the document when it was handed over; only the
        // record changes from one message to the next.
        const MergedTexts texts = mergeTexts(record);
        QString error;
        const auto attachments = BuildAttachmentList(
            m_document.attachments, false, record, [this](const QString& line) { m_lstStatus.addLine(line); },
            &error);
        if (!attachments) {
            // The recipient's own attachment is missing: no message without it.
            failRecord(address, error);
            endOfRecord();
            continue;
        }
        setWaitCursor(true);
        m_isMessageOnWire = true;
        if (SendOneMail(*poSendMail, texts.body, address, texts.fromMail, texts.fromName, texts.subject,
                        *attachments, m_document.isHtml, m_document.priorityIndex, m_document.isReceipt,
                        &error)) {
            prepareAhead();
            return; // onSendFinished takes the record further
        }
        m_isMessageOnWire = false;
        // The component refused the message as set up (a merged sender, an attachment...):
        // the log tells why.
        failRecord(address, error);
        endOfRecord();
    }
}

SendingEngine::MergedTexts SendingEngine::mergeTexts(const QSqlRecord& record) const
{
    return {ReplacePlaceHolders(m_document.body, record, NullField::Empty),
            ReplacePlaceHolders(m_document.subject.trimmed(), record, NullField::Empty),
            ReplacePlaceHolders(m_document.fromMail.trimmed(), record, NullField::Empty),
            ReplacePlaceHolders(m_document.fromName.trimmed(), record, NullField::Empty)};
}

void SendingEngine::prepareAhead()
{
    m_ahead.reset();
    const qsizetype next = m_nRecord + 1;
    // A dynamic attachment's copy is written for its recipient, with its line in the status
    // list: that waits for the record's turn.
    const bool hasDynamicAttachment =
        std::any_of(m_document.attachments.cbegin(), m_document.attachments.cend(),
                    [](const MailAttachment& row) { return row.isDynamic; });
    if (m_isTest || m_state != State::Sending || m_isStopRequested || m_isPauseRequested ||
        hasDynamicAttachment || next >= recordCount() || m_nGroupCount + 1 >= groupSize())
        return;
    // Read now rather than when its turn comes: that is one message earlier, within the second.
    QSqlRecord record;
    if (m_isTableSource) {
        auto row = m_cnRecipients->rowById(m_document.databaseTable, m_rowIds.at(next));
        if (!row)
            return;
        record = std::move(*row);
    } else {
        record = m_rsRecipients.at(next);
    }
    // A record with a refused address or message takes the usual road, with its log lines.
    const QString address = record.value(m_document.databaseField).toString().trimmed();
    if (!isValidAddress(address))
        return;
    const auto attachments = BuildAttachmentList(m_document.attachments, false, record, StatusLineSink());
    if (!attachments)
        return;
    const MergedTexts texts = mergeTexts(record);
    auto job =
        ComposeOneMail(*poSendMail, texts.body, address, texts.fromMail, texts.fromName, texts.subject,
                       *attachments, m_document.isHtml, m_document.priorityIndex, m_document.isReceipt);
    if (job)
        m_ahead = AheadMessage{next, std::move(record), std::move(*job)};
}

// The same steps as marking the record, ending it and starting the next one, in another order:
// the next message, composed already, goes to the server first, so its envelope and text travel
// while this record is marked. Its end, which commits it at the server, is held back until the
// mark is written: a crash can still leave at most one message sent and not marked.
bool SendingEngine::startAheadMessage(bool markSent)
{
    if (!m_ahead || m_ahead->index != m_nRecord + 1 || m_state != State::Sending || m_isStopRequested ||
        m_isPauseRequested || m_nGroupCount + 1 >= groupSize())
        return false;
    AheadMessage ahead = std::move(*m_ahead);
    m_ahead.reset();
    // A message that could not be written, or the component busy (which cannot happen with
    // nothing on the wire): the usual road composes it again and logs why it fails.
    auto job = ahead.job.take();
    if (!job || !poSendMail->SendComposed(std::move(*job), markSent))
        return false;
    setWaitCursor(true);
    m_isMessageOnWire = true;
    auto next = [this, index = ahead.index, record = std::move(ahead.record), markSent]() mutable {
        // A pause asked for while the mark was awaited comes after the message on the wire.
        endOfRecord(false);
        if (m_isTableSource) {
            m_current = std::move(record);
            m_currentIndex = index;
        }
        if (markSent)
            poSendMail->ReleaseMessageEnd();
        prepareAhead();
    };
    if (markSent)
        markRecord(std::move(next));
    else
        next();
    return true;
}

qsizetype SendingEngine::recordCount() const
{
    return m_isTableSource ? m_rowIds.size() : m_rsRecipients.size();
}

const QSqlRecord& SendingEngine::recordAt(qsizetype index)
{
    if (!m_isTableSource)
        return m_rsRecipients.at(index);
    if (index != m_currentIndex) {
        m_currentIndex = index;
        m_current = QSqlRecord();
        // A row deleted since the run began reads as a record without an address.
        if (auto row = m_cnRecipients->rowById(m_document.databaseTable, m_rowIds.at(index)))
            m_current = std::move(*row);
    }
    return m_current;
}

void SendingEngine::failRecord(const QString& address, const QString& explanation)
{
    m_lstStatus.clear();
    m_lstStatus.setColour(StatusList::Red);
    m_lstStatus.addLine(QStringLiteral("Invalid or empty email address"));
    m_lstStatus.showEnd();
    QString reason;
    if (!LogBadMail(address, explanation, m_counts.m_nProcessed, &reason))
        badMailLogFailed(reason);
    if (!address.isEmpty())
        ++m_counts.m_nBad;
    else
        ++m_nEmpty;
    setWaitCursor(false);
}

void SendingEngine::onSendFinished(bool succeeded)
{
    if (!m_isMessageOnWire)
        return;
    if (m_isMarking) {
        // The message sent ahead ended while the previous record's mark was awaited; its end
        // is still held back, so this can only be a refusal. Its turn comes after the mark.
        m_deferredOutcome = succeeded;
        return;
    }
    m_isMessageOnWire = false;
    setWaitCursor(false);

    if (!succeeded && m_isMessageAborted && !poSendMail->isInDoubt()) {
        // Broken off by Stop before the server had all of it: the record was not sent, and it
        // stays the next one, so a resumed run takes it.
        EndSending(kEndCancelled);
        return;
    }
    if (m_isTest) {
        if (succeeded) {
            m_bars[int(Bar::CurrentMail)].fill = 100;
            m_isFinished = true;
            EndSending(kEndFinished);
        } else {
            EndSending(poSendMail->isSessionRefused() ? kEndSessionFailed : kEndTestError);
        }
        return;
    }

    if (!succeeded && poSendMail->isSessionRefused()) {
        // Nothing can go out over this server now: the run ends with the server's answer, and
        // the record stays the next one to send.
        EndSending(kEndSessionFailed);
        return;
    }
    // Only a message the server accepted is marked as sent.
    const bool markSent = succeeded && mdVar().g_isUpdateDbDuringSending;
    if (startAheadMessage(markSent))
        return;
    if (markSent)
        markRecord([this] { finishRecord(); });
    else
        finishRecord();
}

void SendingEngine::finishRecord()
{
    endOfRecord();
    if (m_state == State::Sending)
        runRecords();
}

void SendingEngine::markRecord(std::function<void()> next)
{
    const QSqlRecord& record = recordAt(m_nRecord);
    m_lstStatus.addLine(QStringLiteral("Update database ..."));
    QString error;
    const auto count = toInt16(record.value(QStringLiteral("TavSendCount")).toDouble() + 1);
    if (!m_cnRecipients || m_nRecord >= m_rowIds.size())
        error = QStringLiteral("The records of a saved query cannot be updated");
    else if (!count)
        error = QStringLiteral("TavSendCount cannot count beyond 32767");
    if (!error.isEmpty()) {
        // Known before the first message and the same for every record: the run goes on.
        QString reason;
        if (!LogBadMail(QStringLiteral("Cannot updating database."), error, m_counts.m_nProcessed, &reason))
            badMailLogFailed(reason);
        next();
        return;
    }
    m_pendingMark = PendingMark{m_rowIds.at(m_nRecord),
                                record.value(m_document.databaseField).toString().trimmed(),
                                m_counts.m_nProcessed + 1,
                                {{QStringLiteral("TavIsSent"), -1},
                                 {QStringLiteral("TavDateSent"), jet::dateText(m_clock.now())},
                                 {QStringLiteral("TavSendCount"), *count}}};
    m_afterMark = std::move(next);
    m_markWait.start();
    tryPendingMark();
}

bool SendingEngine::writePendingMark()
{
    if (!m_pendingMark || !m_cnRecipients)
        return false;
    m_cnRecipients->setBusyTimeout(kMarkBusyTimeoutMs);
    const bool written =
        m_cnRecipients->updateFields(m_document.databaseTable, m_pendingMark->rowId, m_pendingMark->values);
    m_cnRecipients->setBusyTimeout(JetConnection::kDefaultBusyTimeoutMs);
    if (!written) {
        m_markError = m_cnRecipients->lastError();
        return false;
    }
    return true;
}

void SendingEngine::tryPendingMark()
{
    if (!m_pendingMark)
        return;
    if (m_state == State::Ended) {
        // The run stopped for this mark: it is written as soon as the file lets it.
        if (writePendingMark()) {
            m_lstStatus.addLine(
                QStringLiteral("The status of %1 is now recorded.").arg(m_pendingMark->address));
            m_pendingMark.reset();
            if (m_isWriteAheadLog && m_cnRecipients && m_cnRecipients->setWriteAheadLog(false))
                m_isWriteAheadLog = false;
            changed();
        } else {
            m_markRetry->start(kLateMarkRetryMs);
        }
        return;
    }
    if (writePendingMark()) {
        m_pendingMark.reset();
        m_isMarking = false;
        auto next = std::move(m_afterMark);
        m_afterMark = nullptr;
        next();
        if (m_deferredOutcome && m_state != State::Ended) {
            const bool outcome = *m_deferredOutcome;
            m_deferredOutcome.reset();
            onSendFinished(outcome);
        }
        return;
    }
    if (m_markWait.elapsed() < kMarkGiveUpMs) {
        m_isMarking = true;
        m_markRetry->start(kMarkRetryMs);
        return;
    }
    m_isMarking = false;
    stopUnrecorded();
}

void SendingEngine::stopUnrecorded()
{
    const PendingMark& mark = *m_pendingMark;
    QString reason;
    if (!LogBadMail(QStringLiteral("Cannot updating database."), m_markError, mark.line - 1, &reason))
        badMailLogFailed(reason);
    m_lastError =
        QStringLiteral("The message to %1 (line %2 in database) was sent, but its status cannot be "
                       "recorded : %3")
            .arg(mark.address, QString::number(mark.line), m_markError) +
        QStringLiteral("\r\nThe mailing stops here so that no message is sent twice; a mailing to the "
                       "recipients not yet sent would send %1 again while its status is not recorded.")
            .arg(mark.address);
    m_afterMark = nullptr;
    m_deferredOutcome.reset();
    // A message sent ahead has its end still held back: closing the connection drops it at the
    // server, and its outcome is no longer looked at; the run stopped before that recipient,
    // whose failure would otherwise replace the report and be counted and logged.
    m_isMessageOnWire = false;
    m_handlers.reset();
    EndSending(kEndStatusNotRecorded);
    m_markRetry->start(kLateMarkRetryMs);
}

void SendingEngine::endOfRecord(bool mayPause)
{
    m_lstStatus.clear();
    ++m_nRecord;
    ++m_nGroupCount;
    ++m_counts.m_nProcessed;
    m_strMailsTreat = QString::number(processedAddresses()) + QStringLiteral(" / ") + QString::number(m_nTotal) +
                      QLatin1Char(' ') + LoadResString(315);
    UpdateGroupProgress(m_nGroupCount);
    UpdateTotalProgress();
    writePosition();
    if (mayPause && m_isPauseRequested) {
        objTimeCountTime->stop();
        EndSending(kEndPaused);
        setWaitCursor(false);
        return;
    }
    changed();
}

void SendingEngine::endOfRecords()
{
    m_ahead.reset();
    m_rsRecipients.clear();
    m_rowIds.clear();
    m_current = QSqlRecord();
    m_currentIndex = -1;
    m_nRecord = 0;
    poSendMail->CloseConnection();
    ++m_nGroups;
    for (Bar b : {Bar::GroupMail, Bar::CurrentMail, Bar::TotalMail}) {
        m_bars[int(b)].label = QStringLiteral("100%");
        m_bars[int(b)].fill = 100;
    }
    m_isFinished = true;
    m_state = State::Finishing;
    changed();
}

void SendingEngine::BeginGroupPause()
{
    m_ahead.reset();
    ++m_nGroups;
    m_lstStatus.clear();
    m_lstStatus.setBold(true);
    m_lstStatus.addLine(QStringLiteral(" "));
    m_lstStatus.addLine(QString::number(m_nGroups) + LoadResString(204));
    m_lstStatus.addLine(QStringLiteral(" "));
    m_state = State::GroupPause;
    objTimeWait->start(kTickMs);
    poSendMail->CloseConnection();
    changed();
}

void SendingEngine::objTimeWait_Timer()
{
    if (m_state != State::GroupPause) {
        objTimeWait->stop();
        return;
    }
    if (m_isStopRequested) {
        objTimeWait->stop();
        EndSending(kEndCancelled);
        return;
    }
    --m_nWaitSeconds;
    if (m_nWaitSeconds <= 0) {
        m_lstStatus.clear();
        m_lstStatus.setBold(false);
        objTimeWait->stop();
        m_nWaitSeconds = pauseSeconds();
        m_isContinuing = true;
        RunMailingGroup();
        return;
    }
    m_lstStatus.setLine(3, LoadResString(211) + secondsAsClock(m_nWaitSeconds));
}

void SendingEngine::objTimeCountTime_Timer()
{
    if (m_state == State::Ended || m_state == State::UserPaused) {
        objTimeCountTime->stop();
        return;
    }
    if (m_isFinished) {
        objTimeCountTime->stop();
        EndSending(kEndFinished);
        return;
    }
    // A message on the wire is seen through before a stop is honoured: its outcome decides
    // whether the record is marked as sent.
    if (!m_isStopRequested || m_isMessageOnWire || m_isMarking) {
        m_dblElapsedSeconds += 1;
        m_strTime = secondsAsClock(qint64(m_dblElapsedSeconds));
        changed();
        return;
    }
    objTimeCountTime->stop();
    EndSending(kEndCancelled);
}

void SendingEngine::StartSending()
{
    if (m_state == State::Sending || m_state == State::GroupPause || m_state == State::Finishing) {
        // The run has not paused yet (a message is on the wire, or the pause between groups
        // is counting down): the request is withdrawn and the same loop goes on.
        m_isPauseRequested = false;
        m_commands.start = false;
        m_commands.pause = true;
        changed();
        return;
    }
    if (m_state != State::UserPaused)
        return;
    m_isPauseRequested = false;
    m_isContinuing = true;
    m_commands.start = false;
    m_commands.pause = true;
    objTimeCountTime->start(kTickMs);
    RunMailingGroup();
}

void SendingEngine::PauseSending()
{
    if (m_isTest ||
        (m_state != State::Sending && m_state != State::GroupPause && m_state != State::Finishing))
        return;
    m_isPauseRequested = true;
    m_commands.start = true;
    m_commands.pause = false;
    changed();
}

void SendingEngine::ConfirmCancelSending()
{
    if (m_state == State::Ended)
        return;
    const bool yes = Prompter::ask(LoadResString(215), Prompter::Buttons::YesNo, Prompter::Icon::Question,
                                   LoadResString(216)) == Prompter::Answer::Yes;
    // The run may have ended while the question was open.
    if (yes && m_state != State::Ended) {
        m_isStopRequested = true;
        if (m_isMessageOnWire && !objTimeStopWait->isActive()) {
            m_nStopWaitTicks = 0;
            objTimeStopWait->start(kTickMs);
        }
    }
}

void SendingEngine::objTimeStopWait_Timer()
{
    if (!m_isMessageOnWire || m_state == State::Ended) {
        objTimeStopWait->stop();
        return;
    }
    if (++m_nStopWaitTicks < kStopGraceTicks)
        return;
    // The message ends at once: failed when the server cannot have it yet, in doubt when it had
    // all of it. Its outcome then ends the run as any other.
    objTimeStopWait->stop();
    if (poSendMail) {
        m_isMessageAborted = true;
        poSendMail->Abort();
    }
}

void SendingEngine::EndSending(qint32 reason)
{
    if (m_state == State::Ended)
        return;
    m_ahead.reset();
    setWaitCursor(false);
    m_isInfoVisible = false;
    objTimeCountTime->stop();
    m_dtEnd = wholeSecondsNow();
    m_lstStatus.clear();
    m_lstStatus.setBold(true);

    if (reason == kEndPaused) {
        m_lstStatus.setColour(StatusList::Blue);
        m_lstStatus.addLine(QStringLiteral("SENDING IN PAUSE"));
        m_state = State::UserPaused;
        m_commands.start = true;
        m_commands.pause = false;
        m_commands.stop = true;
        changed();
        return;
    }

    objTimeConnect->stop();
    objTimeWait->stop();
    objTimeStopWait->stop();
    if (poSendMail)
        poSendMail->CloseConnection();
    m_rsRecipients.clear();
    m_rowIds.clear();
    m_current = QSqlRecord();
    m_currentIndex = -1;
    if (m_isWriteAheadLog && m_cnRecipients) {
        // A file that another program keeps locked would hold the window for the whole wait.
        if (m_pendingMark)
            m_cnRecipients->setBusyTimeout(kMarkBusyTimeoutMs);
        if (m_cnRecipients->setWriteAheadLog(false))
            m_isWriteAheadLog = false;
        m_cnRecipients->setBusyTimeout(JetConnection::kDefaultBusyTimeoutMs);
    }
    m_endReason = reason;
    addReport(reason);
    RemoveDynamicAttachments();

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
    const SettingsRecord& s = mdVar();
    switch (reason) {
    case kEndFinished: {
        Prompter::ask(LoadResString(196), Prompter::Buttons::Ok, Prompter::Icon::None, LoadResString(197));
        if (m_counts.m_nBad != 0 || m_counts.m_nInDoubt != 0) {
            // The log is named after the day it was written on.
            const QString log = badMailLogPath(QDate::currentDate());
            // A log that could not be written is said at once, where the report points to it.
            const QString logWarning =
                m_badMailLogWarning.isEmpty() ? QString() : QStringLiteral("\r\n") + m_badMailLogWarning;
            Prompter::tell(LoadResString(314) + QStringLiteral("\r\n") + log + logWarning,
                           Prompter::Icon::None);
            m_lstStatus.addLine(LoadResString(314));
            m_lstStatus.addLine(log);
            if (!m_badMailLogWarning.isEmpty()) {
                m_lstStatus.addLine(m_badMailLogWarning);
                m_warnings.removeAll(m_badMailLogWarning);
            }
            m_lstStatus.addLine(QStringLiteral(" "));
        }
        m_lstStatus.setColour(StatusList::Blue);
        if (m_isTest) {
            m_lstStatus.addLine(LoadResString(205));
            m_lstStatus.addLine(m_StrAdressTest);
            break;
        }
        m_lstStatus.addLine(LoadResString(198) + systemDateTimeText(m_dtStart));
        m_lstStatus.addLine(LoadResString(199) + systemDateTimeText(m_dtEnd));
        m_lstStatus.addLine(LoadResString(200) + secondsAsClock(qint64(m_dblElapsedSeconds)));
        m_lstStatus.addLine(QStringLiteral(" "));
        m_lstStatus.addLine(QString::number(m_nTotal) + QLatin1Char(' ') + LoadResString(201));
        m_lstStatus.addLine(QString::number(m_counts.m_nSent) + QLatin1Char(' ') + LoadResString(202));
        m_lstStatus.addLine(QString::number(m_counts.m_nBad) + QLatin1Char(' ') + LoadResString(203));
        m_lstStatus.addLine(QStringLiteral(" "));
        m_lstStatus.addLine(QString::number(m_nEmpty) + QStringLiteral(" empty address"));
        m_lstStatus.addLine(QStringLiteral(" "));
        m_lstStatus.addLine(QString::number(m_nGroups) + QLatin1Char(' ') + LoadResString(204));
        m_lstStatus.addLine(QStringLiteral(" "));
        break;
    }
    case kEndCancelled:
        m_lstStatus.setColour(StatusList::Red);
        m_lstStatus.addLine(LoadResString(206));
        if (!m_isTest)
            m_lstStatus.addLine(QString::number(m_counts.m_nSent) + QLatin1Char(' ') + LoadResString(202));
        break;
    case kEndTestError:
        Prompter::tell(LoadResString(207), Prompter::Icon::Exclamation, LoadResString(207));
        m_lstStatus.setColour(StatusList::Red);
        m_lstStatus.addLine(LoadResString(207));
        if (!m_lastError.isEmpty())
            m_lstStatus.addLine(m_lastError);
        break;
    case kEndNoConnection:
        // A server that answers with a refusal is reachable: the computer is connected.
        Prompter::tell(m_isConnectionRefused ? LoadResString(209) + QStringLiteral("\r\n") + kRefusedText
                                             : LoadResString(208),
                       Prompter::Icon::Exclamation, LoadResString(209));
        m_lstStatus.setColour(StatusList::Red);
        m_lstStatus.addLine(LoadResString(302) + s.g_strSMTP);
        if (m_isConnectionRefused)
            m_lstStatus.addLine(kRefusedText);
        break;
    case kEndSessionFailed:
        Prompter::tell(LoadResString(209) + QStringLiteral("\r\n") + m_lastError, Prompter::Icon::Exclamation,
                       LoadResString(209));
        m_lstStatus.setColour(StatusList::Red);
        m_lstStatus.addLine(LoadResString(302) + s.g_strSMTP);
        m_lstStatus.addLine(m_lastError);
        break;
    case kEndStatusNotRecorded:
        Prompter::tell(m_lastError, Prompter::Icon::Exclamation, LoadResString(207));
        m_lstStatus.setColour(StatusList::Red);
        for (const QString& line : m_lastError.split(QStringLiteral("\r\n")))
            m_lstStatus.addLine(line);
        m_lstStatus.addLine(QStringLiteral(" "));
        m_lstStatus.addLine(QString::number(m_counts.m_nSent) + QLatin1Char(' ') + LoadResString(202));
        break;
    case kEndDatabaseError:
        Prompter::tell(m_lastError, Prompter::Icon::Exclamation, LoadResString(207));
        m_lstStatus.setColour(StatusList::Red);
        for (const QString& line : m_lastError.split(QStringLiteral("\r\n")))
            m_lstStatus.addLine(line);
        break;
    default:
        break;
    }
    if (m_counts.m_nInDoubt != 0) {
        m_lstStatus.setColour(StatusList::Red);
        m_lstStatus.addLine(QString::number(m_counts.m_nInDoubt) +
                            QStringLiteral(" in doubt: not confirmed by the server, so they may or may not have "
                                           "been delivered (see the bad-mail log)"));
    }
    if (!m_warnings.isEmpty()) {
        m_lstStatus.addLine(QStringLiteral(" "));
        for (const QString& warning : std::as_const(m_warnings))
            m_lstStatus.addLine(warning);
    }
    m_lstStatus.showEnd();
}

void SendingEngine::closeDown()
{
    if (!canClose())
        return;
    m_markRetry->stop();
    if (m_pendingMark && writePendingMark())
        m_pendingMark.reset();
    m_cnRecipients.reset();
    m_handlers.reset();
    poSendMail.reset();
    m_positionFile.reset();
    // A run cut short keeps its position, so the rest can be found again.
    if (!m_isStopRequested && m_endReason != kEndSessionFailed && m_endReason != kEndDatabaseError &&
        m_endReason != kEndStatusNotRecorded)
        QFile::remove(m_strPositionFile);
}

void SendingEngine::UpdateGroupProgress(qint32 count)
{
    const int p = progressPercent(count, groupSize());
    m_bars[int(Bar::GroupMail)].label = QString::number(p) + QLatin1Char('%');
    fillBar(Bar::GroupMail, p);
}

void SendingEngine::UpdateTotalProgress()
{
    // The same count of addresses as the processed label beside it.
    const int p = progressPercent(processedAddresses(), m_nTotal);
    m_bars[int(Bar::TotalMail)].label = QString::number(p) + QLatin1Char('%');
    fillBar(Bar::TotalMail, p);
}

qint32 SendingEngine::processedAddresses() const
{
    return m_counts.m_nProcessed - m_nNoAddress;
}

void SendingEngine::writePosition()
{
    QString error;
    if (!m_positionFile || m_positionFile->path() != m_strPositionFile)
        m_positionFile = std::make_unique<PositionFile>(m_strPositionFile);
    if (!m_positionFile->write(m_counts.m_nProcessed, &error))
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
    const qint32 size = mdVar().g_nMailInGroup;
    return size >= 1 ? size : kDefaultMailInGroup;
}

qint32 SendingEngine::pauseSeconds() const
{
    const SettingsRecord& s = mdVar();
    const qint64 seconds = qint64(s.g_nHourInterval) * 3600 + qint64(s.g_nMinInterval) * 60;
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
    if (m_isWaitCursor == wait)
        return;
    m_isWaitCursor = wait;
    changed();
}

void SendingEngine::changed()
{
    emit viewChanged();
}

} // namespace lw
