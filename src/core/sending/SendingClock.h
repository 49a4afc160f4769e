#pragma once

#include <QDateTime>

class QObject;

namespace lw {

class SendingTimer;

// The time as the sending window and the document schedule see it: the current moment and
// their one-second timers. The program uses the system clock; tests install one they move by
// hand.
class SendingClock
{
public:
    virtual ~SendingClock() = default;

    virtual QDateTime now() const = 0;
    // A stopped timer owned by parent.
    virtual SendingTimer* createTimer(QObject* parent) = 0;

    // The program-wide clock: the system clock unless another is installed.
    static SendingClock& instance();
    // Installs a clock (nullptr goes back to the system clock). The caller keeps it alive.
    static void setInstance(SendingClock* clock);
};

} // namespace lw
