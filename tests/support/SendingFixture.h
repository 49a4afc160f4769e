#pragma once

#include "ManualClock.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "sending/SendingDocument.h"

namespace lw {
class SendingEngine;
}

#include <QString>

#include <memory>

// What the tests of runs against a local SMTP server set up for each test function: a fresh
// environment, a prompter and a clock at a fixed start, and settings for one group with no
// pause that write the status columns.
class SendingFixture
{
protected:
    // For initTestCase: the program's texts in English.
    static void useEnglish();
    // For init and cleanup.
    void setUpRun();
    void tearDownRun();

    // A database of the given number of clients "C<i>" at "c<i>@example.org", in a table Clients
    // with the fields Name and Email; empty when it cannot be made.
    QString makeClients(int count);
    // A message from "Shop" to the table's Email field, with [Name] in its subject and body.
    lw::SendingDocument document(const QString& db) const;
    // Stops the run as the user does (Stop, then Yes), with the window's one-second ticks in
    // real time, until it ends or limitMs go by; the milliseconds it took.
    qint64 stopWithTicks(lw::SendingEngine& engine, qint64 limitMs);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
};
