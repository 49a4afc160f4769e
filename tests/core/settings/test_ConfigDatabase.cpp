/*
 * Checks what program start does with the configuration database, whether it is missing, older,
 * empty, unreadable or someone else's, and how the SMTP login is stored in it and read back. A
 * test prepares the file at configdb::path(), or leaves it missing, then runs
 * startup::loadConfigDatabase or calls the configdb functions directly. Results are read back
 * through a new JetConnection, from the raw bytes of the file, from the global appSettings() or
 * from the boxes a ScriptedPrompter recorded. The settings record is shared by the whole process,
 * so init() must reset it before each test.
 */
#include "settings/ConfigDatabase.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace lw;

namespace {

// Handed straight to createConfigDb, so those tests do not depend on what setVersionInfo() puts in
// the settings. The start-up tests take their version from the settings instead.
const configdb::VersionInfo kVersion{"5.0.0", QDate(2006, 9, 13),
                                     "More faster. Cannot closed SMTP connection between two sending."};

// Gives -1 when the query fails or has no row, so a missing table cannot pass for an empty one,
// whose count is 0.
int count(JetConnection& db, const QString& sql)
{
    auto rows = db.select(sql);
    return rows && rows->next() ? rows->value(0).toInt() : -1;
}

// A configuration file as an earlier version left it: its own version row, a login, no libraries.
void writeOlderConfig(bool withLibTag)
{
    auto db = JetConnection::create(configdb::path());
    // A failing QVERIFY leaves only this helper by default: the test is marked failed, but the
    // caller runs on.
    QVERIFY(db);
    QVERIFY(db->exec("CREATE TABLE Version (NumVersion TEXT(10), DateVersion DATE, Description MEMO)"));
    // This row must survive the upgrade, which adds its own row beside it; the test looks for
    // 4.2.1 by its number.
    QVERIFY(db->exec("INSERT INTO Version VALUES ('4.2.1', #1/5/2005#, 'older')"));
    QVERIFY(db->exec("CREATE TABLE ConnectionSMTP (SMTPUserName TEXT(50), SMTPPassword TEXT(50))"));
    // The password is stored unsealed here, and the upgraded program must still be able to read
    // it.
    QVERIFY(db->exec("INSERT INTO ConnectionSMTP VALUES ('olduser', 'old clear pass')"));
    if (withLibTag) {
        QVERIFY(db->exec("CREATE TABLE LibTag (NumTag INTEGER, Tag TEXT(50), Description MEMO)"));
        QVERIFY(db->exec("INSERT INTO LibTag VALUES (1, '<b>', 'bold')"));
    }
}

} // namespace

// A slot ending in _data supplies rows to the test of the same name, which then runs once per row,
// with init() called before every row.
class TestConfigDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void freshFileHasSevenTablesAndTheVersionRow();
    void startUpCreatesAMissingFileAndKeepsTips();
    void olderFileIsUpgradedOnce_data();
    void olderFileIsUpgradedOnce();
    void unusableFileIsNeverReplaced_data();
    void unusableFileIsNeverReplaced();
    void fileWithoutTablesIsMadeAfresh_data();
    void fileWithoutTablesIsMadeAfresh();
    void fileWithDataIsKept();
    void loginPasswordIsSealed();
    void loginReadingRules_data();
    void loginReadingRules();

private:
    // Replaced by init() and not released in a cleanup(), so the last environment lives until the
    // test object itself is destroyed.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestConfigDatabase::init()
{
    m_env.reset(); // the old one restores the variables before the new one sets them
    m_env = std::make_unique<TestEnvironment>();
    // Tests write files such as TipOfDay.txt straight into the program folder, so it has to exist
    // first.
    QVERIFY(ensureProgramFolder());
    // Clears what the previous test left. The version must be set after this, because the reset
    // would wipe it out again.
    appSettings() = SettingsRecord{};
    startup::setVersionInfo(appSettings());
}

void TestConfigDatabase::freshFileHasSevenTablesAndTheVersionRow()
{
    QString error;
    QVERIFY2(configdb::createConfigDb(kVersion, &error), qPrintable(error));
    auto db = JetConnection::open(configdb::path());
    QVERIFY(db);
    QStringList tables = db->tables();
    // Sorted so that the comparison does not depend on the order in which tables() lists them.
    tables.sort();
    QCOMPARE(tables, (QStringList{"CheckPop", "ConnectionPop", "ConnectionSMTP", "History", "LibTable", "LibTag",
                                  "Version"}));
    auto rows = db->select("SELECT NumVersion, DateVersion, Description FROM Version");
    QVERIFY(rows && rows->next());
    QCOMPARE(rows->value(0).toString(), QString("5.0.0"));
    // One fixed form, whatever the user's date format.
    QCOMPARE(rows->value(1).toString(), QString("2006-09-13 00:00:00"));
    QCOMPARE(rows->value(2).toString(), kVersion.description);
    // Exactly one version row: a new file has no history of earlier versions.
    QVERIFY(!rows->next());
    // Lets go of the finished query before the same connection is used for the next ones.
    rows.reset();
    QCOMPARE(count(*db, "SELECT count(*) FROM ConnectionSMTP"), 0);
    const QStringList libTable = [&] {
        QStringList names;
        for (const JetField& f : db->fields("LibTable"))
            names << f.name;
        return names;
    }();
    // Pins the number of columns and both ends of the list, not the names in between.
    QCOMPARE(libTable.size(), 17);
    QCOMPARE(libTable.first(), QString("TableName"));
    QCOMPARE(libTable.last(), QString("Details"));
    QVERIFY(!configdb::createConfigDb(kVersion)); // never over an existing file
}

void TestConfigDatabase::startUpCreatesAMissingFileAndKeepsTips()
{
    TestEnvironment::writeFile(programFile("TipOfDay.txt"), "tip\r\n");
    // Creating a missing file is not an upgrade: the tips file stays and the user's choice to hide
    // tips is kept. The upgrade test below expects the opposite of both.
    appSettings().m_showTips = false;
    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::Continue);
    QVERIFY(QFile::exists(configdb::path()));
    QVERIFY(QFile::exists(programFile("TipOfDay.txt")));
    QVERIFY(!appSettings().m_showTips);
    // The new login table has no row, so start-up leaves the user name empty.
    QCOMPARE(appSettings().m_smtpUserName, QString());
}

void TestConfigDatabase::olderFileIsUpgradedOnce_data()
{
    QTest::addColumn<bool>("withLibTag");
    QTest::newRow("no libraries") << false;
    QTest::newRow("tag library already there") << true;
}

void TestConfigDatabase::olderFileIsUpgradedOnce()
{
    QFETCH(bool, withLibTag);
    writeOlderConfig(withLibTag);
    TestEnvironment::writeFile(programFile("TipOfDay.txt"), "old tips\r\n");
    // Both values are set to what the upgrade must change: m_showTips goes from false to true and
    // m_tipPosition from 7 to -1.
    appSettings().m_showTips = false;
    appSettings().m_tipPosition = 7;

    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::Continue);
    QVERIFY(!QFile::exists(programFile("TipOfDay.txt")));
    QVERIFY(appSettings().m_showTips);
    QCOMPARE(appSettings().m_tipPosition, qint16(-1));
    QCOMPARE(appSettings().m_smtpUserName, QString("olduser"));
    QCOMPARE(appSettings().m_smtpPassword, QString("old clear pass"));
    {
        // The inner scope closes this connection before the second start opens the file again.
        auto db = JetConnection::open(configdb::path());
        QVERIFY(db->hasTable("LibTag") && db->hasTable("LibTable"));
        // The old row plus the one added by the upgrade make 2.
        QCOMPARE(count(*db, "SELECT count(*) FROM Version"), 2);
        QCOMPARE(count(*db, "SELECT count(*) FROM Version WHERE NumVersion = '4.2.1'"), 1);
        // An existing library keeps its one row; a library the upgrade had to create starts empty.
        QCOMPARE(count(*db, "SELECT count(*) FROM LibTag"), withLibTag ? 1 : 0);
    }

    // The second start of the same version changes nothing.
    TestEnvironment::writeFile(programFile("TipOfDay.txt"), "tips\r\n");
    // The upgrade turned this on, so it is turned off again: a second upgrade would show itself by
    // switching it back and deleting the new tips file.
    appSettings().m_showTips = false;
    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::Continue);
    QVERIFY(QFile::exists(programFile("TipOfDay.txt")));
    QVERIFY(!appSettings().m_showTips);
    auto db = JetConnection::open(configdb::path());
    QCOMPARE(count(*db, "SELECT count(*) FROM Version"), 2);
}

void TestConfigDatabase::unusableFileIsNeverReplaced_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end at once. It counts 4 bytes, 15 letters and blanks, and the closing zero: 20.
    QTest::newRow("access file") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(4000, 'l');
    // Starts with the 16-byte SQLite signature, so a check of the signature alone would accept it;
    // the rest is not a valid database.
    QTest::newRow("damaged") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\x01');
}

void TestConfigDatabase::unusableFileIsNeverReplaced()
{
    QFETCH(QByteArray, bytes);
    TestEnvironment::writeFile(configdb::path(), bytes);
    ScriptedPrompter prompter;
    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::EndProgram);
    // Compares the whole file, so even a partial rewrite before the program ends would be noticed.
    QCOMPARE(TestEnvironment::readFile(configdb::path()), bytes);
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.asked()[0].text.contains("Config.zk"));
    QVERIFY(prompter.asked()[0].text.contains(text::loadText(269)));
}

void TestConfigDatabase::fileWithoutTablesIsMadeAfresh_data()
{
    QTest::addColumn<bool>("emptyDatabase");
    QTest::newRow("zero bytes") << false;
    QTest::newRow("database without tables") << true;
}

void TestConfigDatabase::fileWithoutTablesIsMadeAfresh()
{
    QFETCH(bool, emptyDatabase);
    if (emptyDatabase) {
        // Created, then the creation stopped before its first table.
        QVERIFY(JetConnection::create(configdb::path()));
    } else {
        TestEnvironment::writeFile(configdb::path(), QByteArray());
    }
    // Both branches must leave a file behind, or start-up would take the path for a missing file,
    // which another test covers.
    QVERIFY(QFile::exists(configdb::path()));
    ScriptedPrompter prompter;
    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::Continue);
    // Nothing can be lost in a file without tables, so it is filled without a box for the user.
    QCOMPARE(prompter.asked().size(), 0);
    auto db = JetConnection::open(configdb::path());
    QVERIFY(db);
    QCOMPARE(db->tables().size(), 7);
    QCOMPARE(count(*db, "SELECT count(*) FROM Version WHERE NumVersion = '" + appSettings().m_version + "'"), 1);
}

void TestConfigDatabase::fileWithDataIsKept()
{
    // A file someone made with another tool: one table of their own and nothing of ours.
    {
        auto db = JetConnection::create(configdb::path());
        QVERIFY(db);
        QVERIFY(db->exec("CREATE TABLE Notes (Body TEXT(50))"));
        QVERIFY(db->exec("INSERT INTO Notes VALUES ('keep me')"));
    }
    ScriptedPrompter prompter;
    // A single unknown table is enough to refuse the file. Only a file with no tables at all may
    // be filled.
    QCOMPARE(startup::loadConfigDatabase(appSettings()), startup::Outcome::EndProgram);
    QCOMPARE(prompter.asked().size(), 1);
    auto db = JetConnection::open(configdb::path());
    QVERIFY(db);
    // Also shows that none of the program's own tables were added before the refusal.
    QCOMPARE(db->tables(), QStringList{"Notes"});
    QCOMPARE(count(*db, "SELECT count(*) FROM Notes"), 1);
}

void TestConfigDatabase::loginPasswordIsSealed()
{
    QVERIFY(configdb::createConfigDb(kVersion));
    auto db = JetConnection::open(configdb::path());
    // The quote in the password would end an SQL text literal early if the value were pasted into
    // the statement as it is.
    QVERIFY(configdb::writeSmtpLogin(*db, {"mailer", "s3cret pa'ss"}));
    {
        auto rows = db->select("SELECT SMTPPassword FROM ConnectionSMTP");
        QVERIFY(rows && rows->next());
        const QString stored = rows->value(0).toString();
        QVERIFY(secret::isProtected(stored));
        QVERIFY(!stored.contains("s3cret"));
    }
    QCOMPARE(count(*db, "SELECT count(*) FROM ConnectionSMTP"), 1);
    const auto login = configdb::readSmtpLogin(*db);
    QVERIFY(login);
    QCOMPARE(login->userName, QString("mailer"));
    QCOMPARE(login->password, QString("s3cret pa'ss"));
    QFile::Permissions perms = QFile::permissions(secret::keyFilePath());
    // Masks out the owner's rights; what remains must be nothing, so neither group nor others may
    // read or write the key file.
    QCOMPARE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestConfigDatabase::loginReadingRules_data()
{
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("loseKey");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // A value that was never sealed is returned as it stands, which is what older files need.
    QTest::newRow("old clear value") << "clear one" << false << "u" << "clear one";
    // When a seal cannot be opened, the user name comes back empty too, although the row holds
    // 'u': a name without its password is not handed out.
    QTest::newRow("sealed, key gone") << "<sealed>" << true << "" << "";
    QTest::newRow("damaged seal") << "lwsb1:bm90IGEgc2VhbA==" << false << "" << "";
}

void TestConfigDatabase::loginReadingRules()
{
    QFETCH(QString, storedPassword);
    QFETCH(bool, loseKey);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QVERIFY(configdb::createConfigDb(kVersion));
    auto db = JetConnection::open(configdb::path());
    // The rows are built before init() sets up the environment for them, so the real sealing has
    // to wait until here.
    if (storedPassword == "<sealed>")
        storedPassword = secret::protect("real password");
    // Must follow the sealing, which needs the key, and come before the reading, which must miss
    // it.
    if (loseKey)
        QVERIFY(QFile::remove(secret::keyFilePath()));
    QVERIFY(db->exec("INSERT INTO ConnectionSMTP VALUES ('u', ?)", {storedPassword}));
    const auto login = configdb::readSmtpLogin(*db);
    // An unreadable password still gives a login, with empty fields, and not a failed read.
    QVERIFY(login);
    QCOMPARE(login->userName, user);
    QCOMPARE(login->password, password);
}

// Runs with a QCoreApplication and no GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestConfigDatabase)
#include "test_ConfigDatabase.moc"
