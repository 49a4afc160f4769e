#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace lw {

class StatusList;
class SmtpMailer;

// The counts of a run that the mail component's events change.
struct MailCounts
{
    qint32 m_sentCount = 0;      // messages the component reported as sent
    qint32 m_badCount = 0;       // bad addresses and failed messages
    qint32 m_inDoubtCount = 0;   // messages the server had whole but never confirmed
    qint32 m_processedCount = 0; // records taken so far (the failing record is this + 1)
};

// Whom a message was for: the address its record holds and the number of records the run had
// taken before that one (its line in the bad-mail log is this + 1).
struct MessageOrigin
{
    QString address;
    qint32 processed = 0;
};

// What the sending window does with the mail component's events: the status list, the counts,
// the bad-mail log, and the message's progress. The window shows the rest (bar, label, buttons,
// cursor) from the signals.
class MailEventHandlers : public QObject
{
    Q_OBJECT

public:
    MailEventHandlers(SmtpMailer& mailer, StatusList& statusList, MailCounts& counts, bool isTest,
                      QObject* parent = nullptr);

    void onProgress(qint32 percent);
    void onSendFailed(const QString& explanation);
    void onSendSucceeded();
    void onStatus(const QString& status);

    // Tells whom the message that ends now was for. Without it, a failure is logged against the
    // record after the m_processedCount records taken, with the server's explanation alone.
    void setOrigin(std::function<MessageOrigin()> origin) { m_origin = std::move(origin); }

signals:
    // lblPercentCurrentMail shows label; the message bar is filled up to percent.
    void currentMailProgress(int percent, const QString& label);
    // After a 100: the bar is emptied for the next message.
    void currentMailBarEmptied();
    // A test message failed: Close and the report buttons come on, the run buttons go off.
    void testMessageFailed();
    void defaultCursorRequested();
    // The bad-mail log could not be written.
    void logFailed(const QString& reason);

private:
    SmtpMailer& m_mail;
    StatusList& m_status;
    MailCounts& m_counts;
    bool m_testRun = false;
    std::function<MessageOrigin()> m_origin;
};

} // namespace lw
