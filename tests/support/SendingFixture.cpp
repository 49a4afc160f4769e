/*
 * Prepares and tears down the surroundings of one sending run, and supplies a client table and a
 * message that fit together. setUpRun() must come first, because makeClients() uses the
 * environment and stopWithTicks() uses the prompter and the clock. The document names the table
 * and field that makeClients() creates.
 */
#include "SendingFixture.h"

#include "RecipientsFixture.h"
#include "database/JetConnection.h"
#include "sending/SendingEngine.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

void SendingFixture::useEnglish()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void SendingFixture::setUpRun()
{
    m_env = std::make_unique<TestEnvironment>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 12, 14), QTime(9, 30, 0)));
    // Resets the whole record before the fields below are set, so that nothing a previous test
    // changed carries over.
    lw::appSettings() = lw::SettingsRecord();
    lw::appSettings().m_smtpServer = "127.0.0.1";
    lw::appSettings().m_mailsPerGroup = 100000;
    lw::appSettings().m_minInterval = 0;
    lw::appSettings().m_updateDatabaseWhileSending = true;
}

void SendingFixture::tearDownRun()
{
    // Released in the reverse order of their creation in setUpRun().
    m_clock.reset();
    m_prompter.reset();
    m_env.reset();
}

QString SendingFixture::makeClients(int count)
{
    const QString db = m_env->root() + "/clients.db";
    if (!RecipientsFixture::build(db, {"CREATE TABLE Clients (Name TEXT(50), Email TEXT(100))"}))
        return {};
    const auto c = lw::JetConnection::open(db);
    c->database().transaction();
    // Numbering starts at 0: a count of 3 gives C0, C1 and C2. The rows go in as one transaction,
    // and the path is returned only once it is committed.
    for (int i = 0; i < count; ++i)
        if (!c->exec("INSERT INTO Clients VALUES (?, ?)",
                     {QString("C%1").arg(i), QString("c%1@example.org").arg(i)}))
            return {};
    return c->database().commit() ? db : QString();
}

lw::SendingDocument SendingFixture::document(const QString& db) const
{
    lw::SendingDocument d;
    d.fromName = "Shop";
    d.fromMail = "shop@example.org";
    d.subject = "News for [Name]";
    d.body = "Dear [Name]\r\n";
    d.databasePath = db;
    d.databaseTable = "Clients";
    d.databaseField = "Email";
    return d;
}

qint64 SendingFixture::stopWithTicks(lw::SendingEngine& engine, qint64 limitMs)
{
    // Queued before the call that asks, since an empty script would answer the question with
    // Cancel and the run would go on.
    m_prompter->answer(lw::Prompter::Answer::Yes);
    engine.confirmCancelRun();
    QElapsedTimer clock;
    clock.start();
    qint64 nextTick = 1000;
    while (engine.state() != lw::SendingEngine::State::Ended && clock.elapsed() < limitMs) {
        QTest::qWait(20);
        // At most one tick per pass. If a wait overruns to 2500 ms with the next tick due at 1000,
        // this pass and the following one each advance the clock once, and the third tick waits
        // for 3000. No tick is lost.
        if (clock.elapsed() >= nextTick) {
            m_clock->advance(1);
            nextTick += 1000;
        }
    }
    return clock.elapsed();
}
