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
    connect(m_worker, &CurlSmtpWorker::inDoubt, this, &MailTransport::inDoubt, Qt::QueuedConnection);
    connect(
        m_worker, &CurlSmtpWorker::finished, this,
        [this](bool succeeded, const QString& explanation, const QStringList& lines, int percent) {
            m_reportTimer.stop();
            // What the timer has not taken yet came before the rest that the message ends with.
            passOnReport();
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
    int percent = -1;
    const QStringList lines = m_worker->takeReport(&percent);
    for (const QString& line : lines)
        emit status(line);
    if (percent >= 0)
        emit progress(percent);
}

void CurlSmtpTransport::send(const SmtpJob& job)
{
    m_reportTimer.start();
    CurlSmtpWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, job] { worker->run(job); }, Qt::QueuedConnection);
}

void CurlSmtpTransport::holdMessageEnd()
{
    m_worker->holdMessageEnd();
}

void CurlSmtpTransport::releaseMessageEnd()
{
    m_worker->releaseMessageEnd();
}

void CurlSmtpTransport::cancel()
{
    m_worker->abort();
}

void CurlSmtpTransport::closeConnection()
{
    // A message whose end is held would keep the worker, and so the close, waiting: it is
    // dropped with the connection instead.
    m_worker->dropHeldMessageEnd();
    CurlSmtpWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeConnection(); }, Qt::QueuedConnection);
}

} // namespace lw
