/*
 * Measures, from inside a scripted prompt, whether a sending engine stays quiet: it lets the
 * message under way finish, takes the server's MAIL count, moves time on and counts again.
 */
#include "StopQuestionWatch.h"

#include "ManualClock.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// Serves events until done() holds or the time is up; whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

// The callback runs later and holds this object, the engine, the server and the clock by address,
// so they must outlive the prompt.
void StopQuestionWatch::answerWith(lw::Prompter::Answer answer, ScriptedPrompter& prompter,
                                   const lw::SendingEngine& engine, const SmtpTestServer& server,
                                   ManualClock* clock, std::function<int()> markedCount)
{
    prompter.answer(answer, [this, &engine, &server, clock, markedCount] {
        // Read before events are served, so that a rise means a message was dealt with during the
        // wait.
        const int processed = engine.processed();
        if (engine.isMessageOnWire())
            waitUntil(
                [&] {
                    return engine.processed() > processed ||
                           engine.state() == lw::SendingEngine::State::Ended;
                },
                15000);
        begun = server.mailCommandCount();
        if (clock) {
            for (int i = 0; i < 70; ++i) {
                // Events are served after each single step, so a timer that comes due along the
                // way can act before time moves on.
                clock->advance(1);
                QCoreApplication::processEvents();
            }
        }
        // Nothing should begin: a message begun by mistake would reach the server within a second.
        waitUntil([&] { return server.mailCommandCount() != begun; }, 1000);
        begunLater = server.mailCommandCount();
        received = int(server.messages().size());
        marked = markedCount();
        state = engine.state();
        resumeState = engine.resumeState();
    });
}
