/*
 * Checks that storing an SMTP login keeps the ConnectionSMTP table and the settings record in
 * step. Each test starts from a newly created configuration database and a reset appSettings(),
 * stores a login and looks at the result from both sides: the raw rows and the record in memory.
 * Loading a second record through the start-up functions shows that the stored password can be
 * turned back into the typed one.
 */
#include "settings/SmtpAccount.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace lw;

namespace {

struct Row
{
    QString name;
    QString password;
};

// Reads the table directly, so the password appears as it is stored, not as it was typed. A
// database that cannot be opened gives an empty list, just like an empty table. The query is
// declared after the connection and is therefore destroyed before it.
QList<Row> loginRows()
{
    QList<Row> list;
    auto db = JetConnection::open(configdb::path());
    auto q = db ? db->select("SELECT SMTPUserName, SMTPPassword FROM ConnectionSMTP") : std::nullopt;
    while (q && q->next())
        list.append({q->value(0).toString(), q->value(1).toString()});
    return list;
}

} // namespace

class TestSmtpAccount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_env.reset(); }
    void firstStoreAddsTheRowLaterOnesReplaceIt();
    void nameWithQuoteComesBack();
    void failedStoreChangesNothing();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// The program folder must exist before the database is created in the new environment. The
// settings record outlives a test, so it is cleared here as well.
void TestSmtpAccount::init()
{
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(ensureProgramFolder());
    appSettings() = SettingsRecord{};
    QVERIFY(configdb::createConfigDb({"5.0.0", QDate(2006, 9, 13), "note"}));
}

void TestSmtpAccount::firstStoreAddsTheRowLaterOnesReplaceIt()
{
    QVERIFY(loginRows().isEmpty());
    QVERIFY(smtpaccount::storeLogin(appSettings(), "mailer", "first secret"));
    QCOMPARE(loginRows().size(), 1);
    QVERIFY(smtpaccount::storeLogin(appSettings(), "mailer2", "second secret"));
    const QList<Row> rows = loginRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, QString("mailer2"));
    // The row holds the protected form of the password, while the settings record keeps the plain
    // one for use in the running program.
    QVERIFY(secret::isProtected(rows[0].password));
    QVERIFY(!rows[0].password.contains("second secret"));
    QCOMPARE(appSettings().m_smtpUserName, QString("mailer2"));
    QCOMPARE(appSettings().m_smtpPassword, QString("second secret"));

    // What the next start reads.
    SettingsRecord next;
    // The fresh record shares nothing with appSettings(), so the name and password it ends up with
    // can only come from the database.
    startup::setVersionInfo(next);
    QCOMPARE(startup::loadConfigDatabase(next), startup::Outcome::Continue);
    QCOMPARE(next.m_smtpUserName, QString("mailer2"));
    QCOMPARE(next.m_smtpPassword, QString("second secret"));
}

void TestSmtpAccount::nameWithQuoteComesBack()
{
    // Both texts contain single quotes, the password also at its very end, where a quote pasted
    // into an SQL text would end the literal early.
    QVERIFY(smtpaccount::storeLogin(appSettings(), "o'brien", "it's'"));
    SettingsRecord next;
    startup::setVersionInfo(next);
    QCOMPARE(startup::loadConfigDatabase(next), startup::Outcome::Continue);
    QCOMPARE(next.m_smtpUserName, QString("o'brien"));
    QCOMPARE(next.m_smtpPassword, QString("it's'"));
}

void TestSmtpAccount::failedStoreChangesNothing()
{
    QVERIFY(smtpaccount::storeLogin(appSettings(), "kept", "kept secret"));
    {
        // The inner block closes this connection before storeLogin is called; the trigger is part
        // of the database and stays.
        auto db = JetConnection::open(configdb::path());
        QVERIFY(db);
        // A row the table refuses: the replacement must not leave the table empty.
        QVERIFY(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON ConnectionSMTP "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    QString error;
    QVERIFY(!smtpaccount::storeLogin(appSettings(), "new", "new secret", &error));
    QVERIFY(!error.isEmpty());
    // The message may be shown to the user, so it must not carry the password.
    QVERIFY(!error.contains("new secret"));
    QCOMPARE(loginRows().size(), 1);
    QCOMPARE(loginRows()[0].name, QString("kept"));
    // The record in memory must still match the row in the table, so it may change only after the
    // database has accepted the login.
    QCOMPARE(appSettings().m_smtpUserName, QString("kept"));
    QCOMPARE(appSettings().m_smtpPassword, QString("kept secret"));

    // SQLite by default creates a missing file on opening. The store must fail instead and leave
    // no new database behind.
    QFile::remove(configdb::path());
    QVERIFY(!smtpaccount::storeLogin(appSettings(), "new", "new secret", &error));
    QVERIFY(!QFile::exists(configdb::path()));
    QCOMPARE(appSettings().m_smtpUserName, QString("kept"));
}

QTEST_GUILESS_MAIN(TestSmtpAccount)
#include "test_SmtpAccount.moc"
