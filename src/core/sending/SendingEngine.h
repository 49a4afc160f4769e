#pragma once

#include "common/Prompter.h"
#include "sending/MailEventHandlers.h"
#include "sending/MailTransport.h"
#include "sending/SendingDocument.h"
#include "sending/SmtpJob.h"
#include "sending/SmtpMailer.h"
#include "sending/StatusList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace lw {

class ConnectionProbe;
class PositionFile;
class RecipientTable;
class SendingClock;
class SendingTimer;

// Why a run stopped (endRun's reason).
enum SendEndReason : qint32
{
    kEndFinished = 0,
    kEndCancelled = 1,
    kEndPaused = 2,
    kEndTestError = 9,
    kEndNoConnection = 10,
    // The server could not be reached or refused the session or the login during the run.
    kEndSessionFailed = 11,
    // The recipients could not be read (database, table, field or condition).
    kEndDatabaseError = 12,
    // A message went out but its record's status columns could not be written: the run stops
    // before another message becomes final, so that none is sent twice.
    kEndStatusNotRecorded = 13,
    // The certificate file named for the server cannot be used (a pipe, a folder, too large...):
    // nothing was said to the server.
    kEndCertificateUnusable = 14,
};

// Why a record was left out whose key no longer names the person the run selected (the row was
// deleted, its id given to another, or the table renumbered by another program).
QString otherPersonText();

// The heading of the sending window after a run that stopped on one of the errors above (the
// database's); empty for any other end.
QString stoppedRunHeading(qint32 reason);

// The engine of the sending window: one run, either one test message or the mass mailing of a
// document to every recipient of its data source, in groups separated by a timed pause.
//
// It waits once a second until the SMTP server's port answers, reads the recipients, and hands
// one message at a time to the mail component; the component answers later, so the window stays
// free to serve its buttons and timers while a message is on the wire. Pause and Stop are
// honoured between two messages only, and there is never more than one message on the wire.
// While the user is asked whether to stop, the run is held: the message on the wire ends and is
// marked, and nothing more goes to the server before the answer; a run that ends meanwhile
// shows its boxes once the question is answered.
//
// Everything visible (status list, labels, bars, buttons, cursor) is held here and announced
// by viewChanged(); the window only shows it and forwards its buttons.
class SendingEngine : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Waiting,    // for the SMTP server's port to answer
        Sending,    // a group (or the test message) is running
        GroupPause, // counting down between two groups
        UserPaused, // the user paused; the records and the SMTP connection stay open
        Finishing,  // the records are done; the next elapsed-time tick ends the run
        Held,       // the user is asked whether to stop; the answer goes back to resumeState()
        Ended,
    };
    enum class Bar
    {
        CurrentMail,
        GroupMail,
        TotalMail,
    };
    struct BarView
    {
        int fill = 0;  // percent of the bar drawn in its colour
        QString label; // the percentage label beside it
        bool visible = true;
    };
    struct Commands
    {
        bool start = false;
        bool pause = false;
        bool stop = true;
        bool saveReport = false;
        bool printReport = false;
        bool close = false;
    };

    // transport: the mail component's transport; nullptr for the program's SMTP transport.
    SendingEngine(SendingDocument document, bool isTest, QString testAddress, SendingClock& clock,
                  std::unique_ptr<ConnectionProbe> probe, std::unique_ptr<MailTransport> transport = nullptr,
                  QObject* parent = nullptr);
    ~SendingEngine() override;

    // Prepares the run and starts waiting for the server (the window's load).
    void load();

    // The toolbar's commands.
    void startRun();
    void pauseRun();
    // Asks whether to cancel, the run held meanwhile; Yes makes the run stop before its next
    // message, No lets it go on where it was.
    void confirmCancelRun();

    // The close of the window: the records and the component are let go, and the position file
    // is deleted unless the run was cut short. Only an ended run can be closed.
    bool canClose() const { return m_state == State::Ended; }
    void closeDown();

    State state() const { return m_state; }
    // While Held, the state the run goes back to after No; otherwise state().
    State resumeState() const { return m_state == State::Held ? m_resumeState : m_state; }
    bool isTest() const { return m_testRun; }
    bool isMessageOnWire() const { return m_messageOnWire; }
    qint32 endReason() const { return m_endReason; }

    StatusList& statusList() { return m_statusList; }
    const StatusList& statusList() const { return m_statusList; }
    const Commands& commands() const { return m_commands; }
    const BarView& bar(Bar which) const { return m_bars[int(which)]; }
    bool isInfoVisible() const { return m_infoVisible; }
    bool isWaitCursor() const { return m_waitCursor; }
    QString timeText() const { return m_timeText; }
    QString mailsTreatText() const { return m_processedText; }

    // The run's counts.
    qint32 total() const { return m_totalCount; }
    qint32 sent() const { return m_counts.m_sentCount; }
    qint32 bad() const { return m_counts.m_badCount; }
    // Messages the server had whole and never confirmed: they may or may not have arrived.
    qint32 inDoubt() const { return m_counts.m_inDoubtCount; }
    qint32 empty() const { return m_emptyCount; }
    qint32 groups() const { return m_groupCount; }
    qint32 processed() const { return m_counts.m_processedCount; }
    QString positionFile() const { return m_positionFilePath; }

signals:
    // Something the window shows has changed (the status list announces its own changes).
    void viewChanged();
    void ended(qint32 reason);

private:
    // While Held, the message on the wire is seen through and its record marked, but no message
    // starts and none is made final at the server: the next one's end stays held back, and the
    // timers of the wait for the server and of the pause between groups stand still. resume()
    // goes on from there, or stops if a stop was asked meanwhile.
    void hold();
    void resume();
    // The end-of-run boxes wait while the run is Held: none opens inside the Stop question.
    void showBox(std::function<void()> box);
    void tellLater(const QString& text, Prompter::Icon icon, const QString& title = QString());
    // Ends the run before the message on the wire, whose end is held back, becomes final.
    void stopBeforeHeldEnd();
    void prepareRun();
    // Tells the user how many records hold a value in a date field of the condition that is no
    // date, which no date comparison selects.
    void tellUnreadableDates();
    void onConnectTimeout();
    void sendTestMessage();
    void sendGroup();
    void beginGroupPause();
    void onWaitTimeout();
    void onClockTick();
    void onStopWaitTimeout();
    void endRun(qint32 reason);
    void updateGroupProgress(qint32 count);
    void updateTotalProgress();

    void runRecords();
    // noAddress: the record's address field is Null.
    void failRecord(const QString& address, const QString& explanation, bool noAddress = false);
    // The current record, which no longer meets the run's condition, is no longer the person
    // its key named when the run began, or cannot be read, gets no message.
    void leaveOutRecord();
    // The document's texts merged with one record.
    struct MergedTexts
    {
        QString body, subject, fromMail, fromName;
    };
    MergedTexts mergeTexts(const QSqlRecord& record) const;
    // Composes the next record's message while the current one is on the wire, where nothing
    // can come between the two: same group, no dynamic attachment to write, no pause or stop asked.
    void prepareAhead();
    bool prepareAheadMessage(bool handOver);
    bool startAheadMessage(bool markSent);
    // Lets go of the message composed in advance; if it was handed over, the server never gets
    // its end.
    void discardAhead();
    // mayPause: a pause asked for is honoured here; not while the next message is on the wire.
    void endOfRecord(bool mayPause = true);
    void endOfRecords();
    // How a message ended, as the mailer said when it did: its flags and explanation are those
    // of the last message only, and a message behind may end before this one's turn comes.
    struct MessageOutcome
    {
        bool succeeded = false;
        QString explanation;
        bool sessionRefused = false;
        bool inDoubt = false;
        bool certificateUnusable = false;
    };
    void onMessageFinished(bool succeeded);
    void takeOutcome(const MessageOutcome& outcome);
    // The outcomes that came in while a mark was awaited, in the order of their messages.
    void takeDeferredOutcomes();
    // A message goes to the mailer for the record after offset records from the current one.
    void expectOutcome(const QString& address, qsizetype offset);
    // Marks the current record as sent, then goes on with next. When the file is locked by
    // another program the mark is tried again from a timer for a few seconds, the window
    // staying free meanwhile; when it cannot be written the run stops instead.
    void markRecord(std::function<void()> next);
    void tryPendingMark();
    bool writePendingMark();
    void stopUnrecorded();
    void finishRecord();
    // Records taken that had an address: the count the processed label and the total bar show.
    qint32 processedAddresses() const;
    void writePosition();
    void warn(const QString& warning);
    void badMailLogFailed(const QString& reason);
    void addReport(qint32 reason);
    // What the end of a run says when statuses of messages sent could not be recorded.
    QString unrecordedNote() const;
    // A run cut short keeps its position file when the window closes, so the rest can be
    // found again.
    bool keepsPosition() const;

    qint32 groupSize() const;
    qint32 pauseSeconds() const;
    QDateTime wholeSecondsNow() const;
    void fillBar(Bar which, int percent);
    void setWaitCursor(bool wait);
    void changed();

    SendingDocument m_document;
    bool m_testRun = false;
    QString m_testAddress;
    SendingClock& m_clock;
    StatusList m_statusList;
    MailCounts m_counts; // m_sentCount, m_badCount and m_processedCount, shared with the event handlers
    std::unique_ptr<ConnectionProbe> m_connectionProbe;
    std::unique_ptr<MailTransport> m_transport; // until the component takes it
    std::unique_ptr<SmtpMailer> m_mailer;
    std::unique_ptr<MailEventHandlers> m_handlers;
    SendingTimer* m_connectTimer = nullptr;
    SendingTimer* m_clockTimer = nullptr;
    SendingTimer* m_waitTimer = nullptr;
    // After Stop, how long a message on the wire may still take before it is broken off.
    SendingTimer* m_stopWaitTimer = nullptr;
    qint32 m_stopWaitTicks = 0;
    bool m_messageAborted = false; // the message on the wire was broken off after Stop

    // Run state.
    State m_state = State::Waiting;
    double m_dblElapsedSeconds = 0;
    qint32 m_waitSeconds = 0;
    bool m_continuing = false;
    qint32 m_connectTick = 0;
    QDateTime m_startedAt;
    QDateTime m_endedAt;
    bool m_pauseRequested = false;
    // The recipients, taken whole when the run starts (a statement left open would keep the
    // status columns written meanwhile from being committed).
    std::unique_ptr<RecipientTable> m_recipients;
    qsizetype m_recordIndex = 0; // the current record
    // The next record's message, composed in advance (see prepareAhead()).
    struct AheadMessage
    {
        qsizetype index = -1;
        QSqlRecord record;
        ComposingJob job;
        QString address;
        // Handed to the mailer already, its end held back: it waits behind the message on the
        // wire, so the connection never waits for this window (see startAheadMessage()).
        bool handedOver = false;
        quint64 endHold = 0;
    };
    // The records after the current one, in order.
    std::deque<AheadMessage> m_ahead;
    qint32 m_totalCount = 0;
    QString m_positionFilePath;
    std::unique_ptr<PositionFile> m_positionFile; // kept open during the run
    bool m_stopRequested = false;
    qint32 m_emptyCount = 0;
    qint32 m_noAddressCount = 0;      // records whose address field is null
    qint32 m_leftOutCount = 0;        // records changed since the run began, no longer selected
    qint32 m_otherPersonCount = 0;    // keys that name another row than when the run began
    qint32 m_unrecordedCount = 0;     // messages sent whose status could not be written
    bool m_connectionRefused = false; // the server answered the last attempt with a refusal
    qint32 m_groupCount = 0;
    bool m_finished = false;
    qint32 m_sentInGroup = 0; // records taken by the current call of sendGroup
    // Records the current call of sendGroup takes: a whole group, or the rest when fewer are left.
    qint32 m_groupRecords = 0;

    bool m_messageOnWire = false;
    State m_resumeState = State::Waiting; // while Held
    // While Held: the end of the message on the wire, not released yet, whether the records
    // wait to be gone on with, and the boxes of a run that ended meanwhile.
    quint64 m_heldEnd = 0;
    bool m_recordsHeld = false;
    std::vector<std::function<void()>> m_heldBoxes;
    // The status columns of the record whose message the server accepted, until written.
    struct PendingMark
    {
        QVariantList rowKey;
        // The record its message was made from: the write reaches only a row that still holds it.
        QSqlRecord record;
        QString address;
        qint32 line = 0; // 1-based position of the record in the run
        QList<std::pair<QString, QVariant>> values;
    };
    std::optional<PendingMark> m_pendingMark;
    bool m_marking = false;            // the run waits for the mark before it goes on
    std::function<void()> m_afterMark; // what follows the mark
    // Of the messages sent ahead that ended meanwhile; only refusals, as their ends are held.
    std::deque<MessageOutcome> m_deferredOutcomes;
    QString m_failure; // the explanation of the message now ending
    // Whom each message handed to the mailer and not yet ended was for, in their order.
    std::deque<MessageOrigin> m_onItsWay;
    QTimer* m_markRetry = nullptr;
    QElapsedTimer m_markWait;
    QString m_markError;
    QString m_lastError;
    qint32 m_endReason = -1;
    QStringList m_warnings;
    QString m_badMailLogWarning; // the first failure to write the bad-mail log

    // What the window shows.
    Commands m_commands;
    BarView m_bars[3];
    bool m_infoVisible = true;
    bool m_waitCursor = false;
    QString m_timeText;
    QString m_processedText;
};

} // namespace lw
