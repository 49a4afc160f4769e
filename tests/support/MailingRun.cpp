/*
 * Prepares settings and a document for a mailing, drives the engine through it, and reads the
 * recipients back from the recorded jobs. Call useQuickSettings() first, since it replaces the
 * whole settings record.
 */
#include "MailingRun.h"

#include "ManualClock.h"
#include "recipients/ConditionForms.h"
#include "sending/SendingEngine.h"
#include "settings/SettingsRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace mailingrun {

void useQuickSettings(bool updateDatabase)
{
    lw::appSettings() = lw::SettingsRecord();
    lw::appSettings().m_smtpServer = QStringLiteral("smtp.example.org");
    lw::appSettings().m_mailsPerGroup = 100;
    lw::appSettings().m_minInterval = 0;
    lw::appSettings().m_updateDatabaseWhileSending = updateDatabase;
}

lw::SendingDocument document(const QString& databasePath, const QString& table, const QString& storedCondition)
{
    lw::SendingDocument d;
    d.fromName = QStringLiteral("Club");
    d.fromMail = QStringLiteral("club@example.org");
    d.subject = QStringLiteral("Hello [Name]");
    d.body = QStringLiteral("Hello [Name]\r\n");
    d.databasePath = databasePath;
    d.databaseTable = table;
    d.databaseField = QStringLiteral("Email");
    d.condition = lw::condition::sqlFromStoredCondition(storedCondition);
    d.conditionText = d.condition.text;
    return d;
}

void runToEnd(lw::SendingEngine& engine, ManualClock& clock)
{
    QElapsedTimer wall;
    wall.start();
    // The limit is measured in real time, not on the manual clock. Reaching it returns without any
    // error, so the caller must check the engine's state.
    while (engine.state() != lw::SendingEngine::State::Ended && wall.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // While a message is on the wire in the Sending state, only events are processed, so its
        // answer arrives without the clock moving. In other states the clock moves on each pass.
        if (engine.state() != lw::SendingEngine::State::Sending || !engine.isMessageOnWire())
            clock.advance(1);
    }
}

QStringList recipients(const QList<lw::SmtpJob>& jobs)
{
    QStringList to;
    for (const lw::SmtpJob& job : jobs)
        to << job.recipient;
    return to;
}

QStringList recipientNames(const QList<lw::SmtpJob>& jobs)
{
    QStringList names;
    for (const lw::SmtpJob& job : jobs)
        names << job.recipient.section(QLatin1Char('@'), 0, 0);
    return names;
}

} // namespace mailingrun
