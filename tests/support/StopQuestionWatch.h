#pragma once

#include "common/Prompter.h"
#include "sending/SendingEngine.h"

#include <functional>

class ManualClock;
class ScriptedPrompter;
class SmtpTestServer;

// What a mailing to a real server did while the user was asked whether to stop.
struct StopQuestionWatch
{
    // MAIL commands the server had once the message at the server when the question opened was
    // through, and again after the wait; messages received and records marked then.
    int begun = -1;
    int begunLater = -1;
    int received = -1;
    int marked = -1;
    lw::SendingEngine::State state = lw::SendingEngine::State::Ended;
    lw::SendingEngine::State resumeState = lw::SendingEngine::State::Ended;

    // Scripts the next answer to the Stop question. While it is open: waits until the message
    // at the server when it opened has ended and its record is taken, lets the clock run for
    // longer than a pause between groups and than the wait for the server (clock may be null:
    // the run's timers then keep real time), and watches the server for a second more, long
    // enough for a message begun by mistake to reach it. marked counts the records marked sent.
    void answerWith(lw::Prompter::Answer answer, ScriptedPrompter& prompter, const lw::SendingEngine& engine,
                    const SmtpTestServer& server, ManualClock* clock, std::function<int()> markedCount);
};
