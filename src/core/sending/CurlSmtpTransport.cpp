#include "sending/CurlSmtpTransport.h"

#include "sending/CurlSmtpWorker.h"

#include <mutex>

namespace lw {

namespace {

constexpr int kReportMilliseconds = 100;

} // namespace

CurlSmtpTransport::CurlSmtpTransport(QObject* parent) : MailTransport(parent)
{
    // Not thread-safe in every libcurl build: done once, before a worker thread can use it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    m_worker = new CurlSmtpWorker;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &CurlSmtpWorker::sessionRefused, this, &MailTransport::sessionRefused,
            Qt::QueuedConnection);
    connect(m_worker, &CurlSmtpWorker::certificateUnusable, this, &MailTransport::certificateUnusable,
            Qt::QueuedConnection);
    connect(m_worker, &CurlSmtpWorker::inDoubt, this, &MailTransport::inDoubt, Qt::QueuedConnection);
    connect(
        m_worker, &CurlSmtpWorker::finished, this,
        [this](bool succeeded, const QString& explanation, const QStringList& lines, int percent) {
            // What the timer has not taken yet came before the rest that the message ends with.
            passOnReport();
            if (!m_serials.isEmpty())
                m_serials.dequeue();
            if (m_serials.isEmpty())
                m_reportTimer.stop();
            for (const QString& line : lines)
                emit status(line);
            if (percent >= 0)
                emit progress(percent);
            emit finished(succeeded, explanation);
        },
        Qt::QueuedConnection);
    m_reportTimer.setInterval(kReportMilliseconds);
    connect(&m_reportTimer, &QTimer::timeout, this, &CurlSmtpTransport::passOnReport);
    m_thread.setObjectName(QStringLiteral("smtp"));
    m_thread.start();
}

CurlSmtpTransport::~CurlSmtpTransport()
{
    m_worker->abort();
    m_thread.quit();
    m_thread.wait();
}

void CurlSmtpTransport::passOnReport()
{
    if (m_serials.isEmpty())
        return;
    int percent = -1;
    const QStringList lines = m_worker->takeReport(m_serials.head(), &percent);
    for (const QString& line : lines)
        emit status(line);
    if (percent >= 0)
        emit progress(percent);
}

void CurlSmtpTransport::send(const SmtpJob& job)
{
    const quint64 serial = ++m_lastSerial;
    m_serials.enqueue(serial);
    if (!m_reportTimer.isActive())
        m_reportTimer.start();
    // Known to the worker before the message is: a release may come before it starts.
    if (job.endHold != 0)
        m_worker->holdMessageEnd(job.endHold);
    if (m_worker->enqueue(job, serial))
        startWorker();
}

void CurlSmtpTransport::startWorker()
{
    CurlSmtpWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->runQueued(); }, Qt::QueuedConnection);
}

void CurlSmtpTransport::releaseMessageEnd(quint64 hold)
{
    m_worker->releaseMessageEnd(hold);
}

void CurlSmtpTransport::dropMessageEnd(quint64 hold)
{
    m_worker->dropMessageEnd(hold);
}

void CurlSmtpTransport::holdWaitingMessages(bool hold)
{
    m_worker->holdWaitingMessages(hold);
}

void CurlSmtpTransport::cancel()
{
    m_worker->abort();
}

void CurlSmtpTransport::closeConnection()
{
    // A message whose end is held would keep the worker, and so the close, waiting: it is
    // dropped with the connection instead.
    m_worker->dropHeldMessageEnds();
    if (m_worker->enqueueClose())
        startWorker();
}

} // namespace lw
