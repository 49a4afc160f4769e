#include "AheadMailTransport.h"

#include <QTimer>

void AheadMailTransport::send(const lw::SmtpJob& job)
{
    jobs.append(job);
    m_waiting.append(job);
    beginNext();
}

void AheadMailTransport::beginNext()
{
    if (m_onWire || m_waiting.isEmpty())
        return;
    // Held, a message whose end is held back waits; one that is not could not have been held.
    if (m_held && m_waiting.first().endHold != 0)
        return;
    m_wire = m_waiting.takeFirst();
    m_onWire = true;
    m_endPending = m_wire.endHold != 0;
    log << QStringLiteral("begin:") + m_wire.recipient;
    if (!m_endPending)
        log << QStringLiteral("commit:") + m_wire.recipient;
}

void AheadMailTransport::releaseMessageEnd(quint64 hold)
{
    if (m_onWire && m_endPending && m_wire.endHold == hold) {
        m_endPending = false;
        log << QStringLiteral("commit:") + m_wire.recipient;
        return;
    }
    for (lw::SmtpJob& job : m_waiting) {
        if (job.endHold == hold)
            job.endHold = 0; // it goes out whole when its turn comes
    }
}

void AheadMailTransport::dropMessageEnd(quint64 hold)
{
    m_waiting.removeIf([hold](const lw::SmtpJob& job) { return job.endHold == hold; });
    if (m_onWire && m_endPending && m_wire.endHold == hold) {
        // Its transfer is cut: the server drops it, and nothing is reported for it.
        log << QStringLiteral("cut:") + m_wire.recipient;
        m_onWire = false;
        m_endPending = false;
        beginNext();
    }
}

void AheadMailTransport::holdWaitingMessages(bool hold)
{
    m_held = hold;
    if (!hold)
        beginNext();
}

void AheadMailTransport::closeConnection()
{
    m_waiting.removeIf([](const lw::SmtpJob& job) { return job.endHold != 0; });
    if (m_onWire && m_endPending) {
        log << QStringLiteral("cut:") + m_wire.recipient;
        m_onWire = false;
        m_endPending = false;
    }
}

void AheadMailTransport::accept()
{
    if (!m_onWire || m_endPending)
        return;
    m_onWire = false;
    QTimer::singleShot(0, this, [this] {
        emit progress(100);
        emit finished(true, QString());
        beginNext();
    });
}
