/*
 * Records each job and answers it from the event loop, so send() has returned before the outcome
 * arrives.
 */
#include "FakeMailTransport.h"

#include <QTimer>

void FakeMailTransport::send(const lw::SmtpJob& job)
{
    jobs.append(job);
    // A null string marks success, so an empty but non-null explanation still counts as a failure.
    const QString failure = m_failures.isEmpty() ? QString() : m_failures.takeFirst();
    const QStringList lines = statusLines;
    QTimer::singleShot(0, this, [this, failure, lines] {
        for (const QString& line : lines)
            emit status(line);
        emit progress(50);
        if (failure.isNull()) {
            emit progress(100);
            emit finished(true, QString());
        } else if (failure.startsWith(kSessionMark)) {
            emit sessionRefused();
            emit finished(false, failure.mid(1));
        } else {
            emit finished(false, failure);
        }
    });
}
