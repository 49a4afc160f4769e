#pragma once

#include "sending/SendingDocument.h"
#include "sending/SmtpJob.h"

#include <QList>
#include <QString>
#include <QStringList>

class ManualClock;

namespace lw {
class SendingEngine;
}

// Mass mailings as the tests run them without a server: the engine's messages go to a
// FakeMailTransport, and a ManualClock stands in for the time.
namespace mailingrun {

// Settings for a run that goes straight through: one group, no pause. The status columns are
// written when updateDatabase is set.
void useQuickSettings(bool updateDatabase);

// A document that mails the table's Email field under the stored condition (none when empty),
// from "Club <club@example.org>", with the subject "Hello [Name]" and the body "Hello [Name]".
lw::SendingDocument document(const QString& databasePath, const QString& table,
                             const QString& storedCondition = QString());

// Runs a loaded engine until its run ends (20 seconds at the most), moving the clock whenever
// no message is on the wire.
void runToEnd(lw::SendingEngine& engine, ManualClock& clock);

// Each message's recipient, in the order they were sent.
QStringList recipients(const QList<lw::SmtpJob>& jobs);

// The part before the "@" of each message's recipient, in the order they were sent.
QStringList recipientNames(const QList<lw::SmtpJob>& jobs);

} // namespace mailingrun
