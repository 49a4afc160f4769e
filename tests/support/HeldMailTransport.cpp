/*
 * Holds one message at a time and leaves its outcome to the test. A job with a nonzero endHold
 * becomes final at releaseMessageEnd(), others as soon as they are sent. The outcome calls share
 * finish(), which reports from the event loop.
 */
#include "HeldMailTransport.h"

#include <QTimer>

void HeldMailTransport::send(const lw::SmtpJob& job)
{
    Q_ASSERT(!m_holding); // a transport takes one message at a time
    jobs.append(job);
    log << QStringLiteral("send:") + job.recipient;
    m_holding = true;
    m_endHeld = job.endHold != 0;
    if (m_endHeld) {
        ++heldEnds;
        m_commitPending = true;
    } else if (onCommit) {
        onCommit(job);
    }
    QTimer::singleShot(0, this, [this] {
        emit status(QStringLiteral("250 2.1.5 OK"));
        emit progress(40);
    });
}

void HeldMailTransport::closeConnection()
{
    log << QStringLiteral("close");
    // Only a message whose end is still held fails here; one already committed stays on the wire
    // until the test ends it.
    if (m_holding && m_commitPending) {
        m_commitPending = false;
        m_endHeld = false;
        ++droppedEnds;
        finish(false, QStringLiteral("Connection closed before the end of the message"), false);
    }
}

void HeldMailTransport::releaseMessageEnd(quint64)
{
    m_endHeld = false;
    // The held job is the last one recorded, because send() asserts that no other is on the wire.
    if (m_commitPending && onCommit)
        onCommit(jobs.last());
    m_commitPending = false;
}

void HeldMailTransport::accept()
{
    finish(true, QString(), false);
}

void HeldMailTransport::reject(const QString& explanation)
{
    finish(false, explanation, false);
}

void HeldMailTransport::refuseSession(const QString& explanation)
{
    finish(false, explanation, true);
}

void HeldMailTransport::finish(bool succeeded, const QString& explanation, bool refused)
{
    Q_ASSERT(m_holding);
    // Cleared before the events are queued, so a slot on finished() can send the next message.
    m_holding = false;
    QTimer::singleShot(0, this, [this, succeeded, explanation, refused] {
        if (succeeded)
            emit progress(100);
        if (refused)
            emit sessionRefused();
        emit finished(succeeded, explanation);
    });
}

QList<QStringList> HeldMailTransport::sessions() const
{
    QList<QStringList> result;
    QStringList current;
    for (const QString& entry : log) {
        if (entry == QLatin1String("close")) {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            // Drops the five characters of "send:". A log of send:a, send:b, close, close, send:c
            // gives two sessions, [a, b] and [c].
            current << entry.mid(5);
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}
