#pragma once

#include <QObject>

namespace lw {

// A repeating timer of the sending window or the document schedule. The clock that makes it
// decides when it ticks, so a test can run a one-minute pause without waiting a minute.
class SendingTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SendingTimer() override = default;

    // Starts (or restarts) ticking every intervalMs milliseconds; the first tick comes one
    // interval from now.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

} // namespace lw
