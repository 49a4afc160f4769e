/*
 * Checks the database connection against real SQLite files: which files it opens or refuses and
 * with what message, and how Access-style SQL and types behave on top of SQLite. Each test or data
 * row gets a fresh path from init, and many fill it through people(). Where another program is
 * needed, a test opens the same file through a QSqlDatabase of its own. Such a connection must be
 * closed and its handles gone before its name is removed. Tests of refusals also compare the
 * file's bytes before and after.
 */
#include "database/JetConnection.h"
#include "database/JetSql.h"

#include "PermissionsAsUser.h"
#include "RecipientsFixture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

class TestJetConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingFileIsNotCreated();
    void foreignFilesAreRefusedByName_data();
    void foreignFilesAreRefusedByName();
    void createRefusesExistingFile();
    void emptyFileStaysEmpty();
    void newDatabaseIsADatabaseAtOnce();
    void lockedDatabaseIsInUse();
    void walDatabaseInReadOnlyFolderIsNamedAsSuch_data();
    void walDatabaseInReadOnlyFolderIsNamedAsSuch();
    void namesOfEveryKindOpen_data();
    void namesOfEveryKindOpen();
    void columnsCarryTypeCodes();
    void textComparesWithoutCase_data();
    void textComparesWithoutCase();
    void indexesStayAsTheEngineOrdersThem();
    void datesAndFlagsRoundTrip();
    void boundValuesStayValues();
    void updatesOneRowById();
    void listsTablesAndViews();

private:
    // The caller owns the connection, and destroying it closes the file.
    std::unique_ptr<JetConnection> people();

    // Lives as long as the test object, so files from earlier rows stay until the end; the
    // numbered names keep them apart.
    QTemporaryDir m_dir;
    QString m_path;
};

// The static counter goes up before each test or row, giving db1.db, db2.db and so on. Nothing
// exists at m_path until the test puts it there.
void TestJetConnection::init()
{
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("db%1.db").arg(++n));
}

// Makes the table many tests share. The row order matters to them: Zoë is row 1, ÉCOLE row 2 and
// bob row 3. bob has no address and no birth date. A failed statement ends the program, since
// QVERIFY cannot be used in a function that returns a value.
std::unique_ptr<JetConnection> TestJetConnection::people()
{
    QString error;
    auto db = JetConnection::create(m_path, &error);
    if (!db)
        qFatal("%s", qPrintable(error));
    // columnsCarryTypeCodes expects the columns in exactly this order. The dates use both
    // spellings, month first and ISO, so both have to be translated.
    const QStringList statements = {
        "CREATE TABLE People (Name TEXT(50), Email TEXT(100), Born DATE, Active YESNO, Visits INTEGER, "
        "Notes MEMO, Balance CURRENCY, Ratio DOUBLE, Small SHORT, Tiny BYTE, Price DECIMAL, Light SINGLE)",
        "INSERT INTO People (Name, Email, Born, Active, Visits) VALUES ('Zoë', 'zoe@example.org', #3/1/1990#, True, 3)",
        "INSERT INTO People (Name, Email, Born, Active, Visits) VALUES ('ÉCOLE', 'ecole@example.org', "
        "#1990-03-02#, False, 10)",
        "INSERT INTO People (Name, Email, Active, Visits) VALUES ('bob', NULL, True, 2)",
    };
    for (const QString& s : statements) {
        if (!db->exec(s))
            qFatal("%s: %s", qPrintable(s), qPrintable(db->lastError()));
    }
    return db;
}

void TestJetConnection::missingFileIsNotCreated()
{
    QString error;
    QVERIFY(!JetConnection::open(m_path, &error));
    QVERIFY(error.contains(m_path));
    // SQLite by default creates a file it is asked to open, so a mistyped path would otherwise
    // leave an empty one behind.
    QVERIFY(!QFile::exists(m_path));
}

void TestJetConnection::foreignFilesAreRefusedByName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The explicit length keeps the zero bytes, the first of which would otherwise end the array
    // at once.
    QTest::newRow("access database") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, 'x');
    QTest::newRow("text file") << QByteArray("Name;Email\r\nbob;bob@example.org\r\n");
    // The first 16 bytes are a genuine SQLite header string and the rest is filler, so comparing
    // the signature is not enough: open has to read further to find the damage.
    QTest::newRow("damaged database") << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f');
}

void TestJetConnection::foreignFilesAreRefusedByName()
{
    QFETCH(QByteArray, bytes);
    TestEnvironment::writeFile(m_path, bytes);
    QString error;
    QVERIFY(!JetConnection::open(m_path, &error));
    QVERIFY2(error.contains(m_path), qPrintable(error));
    // Refusal must leave the foreign file byte for byte as it was.
    QCOMPARE(TestEnvironment::readFile(m_path), bytes);
}

void TestJetConnection::createRefusesExistingFile()
{
    TestEnvironment::writeFile(m_path, "keep me");
    // Called without an error pointer, so create must cope with none being given.
    QVERIFY(!JetConnection::create(m_path));
    QCOMPARE(TestEnvironment::readFile(m_path), QByteArray("keep me"));
}

// The engine takes an empty file for a new database and writes one into it as soon as anything
// is stored; a file the user named is never turned into a database.
void TestJetConnection::emptyFileStaysEmpty()
{
    TestEnvironment::writeFile(m_path, QByteArray());
    QString error;
    QVERIFY(!JetConnection::open(m_path, &error));
    QVERIFY2(error.contains(m_path) && error.contains("empty"), qPrintable(error));
    QCOMPARE(QFileInfo(m_path).size(), 0);
    // Side files would show that the engine had begun to write even though the file itself still
    // has no bytes.
    QVERIFY(!QFile::exists(m_path + "-journal"));
    QVERIFY(!QFile::exists(m_path + "-wal"));
}

// A database created and closed with nothing in it (a step that failed just after) opens again.
void TestJetConnection::newDatabaseIsADatabaseAtOnce()
{
    {
        QString error;
        QVERIFY2(JetConnection::create(m_path, &error), qPrintable(error));
    }
    // SQLite writes nothing for a new database until something is stored, so create must cause a
    // first write itself. Without it the file would be empty, and open refuses empty files.
    QVERIFY(QFileInfo(m_path).size() > 0);
    QString error;
    auto db = JetConnection::open(m_path, &error);
    QVERIFY2(db, qPrintable(error));
    // Shows that the reopened database can also be written, not just read.
    QVERIFY(db->exec("CREATE TABLE T (Flag YESNO)"));
}

void TestJetConnection::lockedDatabaseIsInUse()
{
    // Builds the database and closes it straight away, so that the bytes read next are final and
    // the second connection finds no lock.
    people().reset();
    const QByteArray before = TestEnvironment::readFile(m_path);
    {
        // Another program writing the file holds it until it is done.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec("PRAGMA locking_mode = EXCLUSIVE"));
        // Takes the exclusive lock, which shuts out readers as well. The update below leaves a
        // change pending, as a program in the middle of its work would.
        QVERIFY(q.exec("BEGIN EXCLUSIVE"));
        QVERIFY(q.exec("UPDATE People SET Visits = Visits + 1"));

        QString error;
        QVERIFY(!JetConnection::open(m_path, &error));
        QVERIFY2(error.contains(m_path) && error.contains("in use by another program"), qPrintable(error));
        // A lock and a damaged file both make the first read fail, and the message must not
        // confuse them.
        QVERIFY2(!error.contains("damaged"), qPrintable(error));

        // Undoes the pending update, without which the byte comparison below would not hold.
        QVERIFY(q.exec("ROLLBACK"));
        q.finish();
        other.close();
    }
    // Comes after the inner scope because Qt wants no query or database handle left when a
    // connection name is removed.
    QSqlDatabase::removeDatabase("other-program");
    QCOMPARE(TestEnvironment::readFile(m_path), before);
    QString error;
    QVERIFY2(JetConnection::open(m_path, &error), qPrintable(error));
}

void TestJetConnection::walDatabaseInReadOnlyFolderIsNamedAsSuch_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::newRow("file writable") << false;
    QTest::newRow("file read-only too") << true;
}

// A database another tool put in WAL mode needs two files beside it to be read; in a folder
// that cannot be written they cannot be made, and the file itself is sound.
void TestJetConnection::walDatabaseInReadOnlyFolderIsNamedAsSuch()
{
    QFETCH(bool, fileReadOnly);
    // A folder of its own, so the permission changes touch nothing that other tests use.
    QTemporaryDir dir;
    const QString folder = dir.filePath("shared");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/members.db";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "wal-tool");
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec("PRAGMA journal_mode = WAL") && q.next());
        QCOMPARE(q.value(0).toString(), QString("wal"));
        QVERIFY(q.exec("CREATE TABLE People (Name TEXT, Email TEXT)"));
        QVERIFY(q.exec("INSERT INTO People VALUES ('Ann', 'ann@example.org')"));
        q.finish();
        // Closing the last connection folds the log into the database and removes both side files.
        // The listing below confirms this; with them left in place the open might not need to make
        // any.
        other.close();
    }
    QSqlDatabase::removeDatabase("wal-tool");
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"members.db"});
    const QByteArray before = TestEnvironment::readFile(path);

    // Declared after dir, so it runs before dir's destructor. The folder is thus writable again
    // when its files are to be deleted, even if a failed check leaves the test early.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    if (fileReadOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Read and enter, but not write: members.db can still be reached, while no new file can be
    // made beside it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        // Permission bits do not hold back a privileged user, so the attempt means something only
        // while they are enforced.
        const PermissionsAsUser asUser;
        QVERIFY(asUser.isActive());
        QString error;
        QVERIFY(!JetConnection::open(path, &error));
        // The message has to give the whole picture: the file, its folder, the cause and the two
        // files that could not be made.
        QVERIFY2(error.contains(path) && error.contains(folder) && error.contains("read-only") &&
                     error.contains("members.db-wal") && error.contains("members.db-shm"),
                 qPrintable(error));
        QVERIFY2(!error.contains("damaged"), qPrintable(error));
    }
    QCOMPARE(TestEnvironment::readFile(path), before);

    // Where the files can be made, the same database opens.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const PermissionsAsUser asUser;
    QString error;
    auto db = JetConnection::open(path, &error);
    QVERIFY2(db, qPrintable(error));
    auto q = db->select("SELECT Name FROM People");
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toString(), QString("Ann"));
}

// In an SQLite URI a question mark starts the options, a hash the fragment and a percent sign an
// escape. Taken that way, 50%20off.db would become "50 off.db", and the look-alike row would open
// a.db read-only.
void TestJetConnection::namesOfEveryKindOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "members";
    QTest::newRow("blanks") << "my members.db";
    QTest::newRow("question mark") << "who?.db";
    QTest::newRow("hash") << "list #2.sqlite";
    QTest::newRow("percent") << "50%20off.db";
    QTest::newRow("query look-alike") << "a.db?mode=ro&cache=shared";
    QTest::newRow("letters of other scripts") << "Zoë's Ωmega 名簿.db";
}

// Whatever the name holds, the file named is the file opened, and only that file is made.
void TestJetConnection::namesOfEveryKindOpen()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QString error;
        auto db = JetConnection::create(path, &error);
        QVERIFY2(db, qPrintable(error));
        QVERIFY(db->exec("CREATE TABLE T (Name TEXT(20))"));
        QVERIFY(db->exec("INSERT INTO T VALUES (?)", {name}));
    }
    // The listing comes after the inner scope has closed the connection. One entry with the exact
    // name rules out both a shortened name and a stray second file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    QString error;
    auto db = JetConnection::open(path, &error);
    QVERIFY2(db, qPrintable(error));
    auto q = db->select("SELECT Name FROM T");
    QVERIFY(q && q->next());
    // The name was also stored as the row's value, so reading it back proves that the same file
    // was reopened.
    QCOMPARE(q->value(0).toString(), name);
}

void TestJetConnection::columnsCarryTypeCodes()
{
    auto db = people();
    QList<QPair<QString, int>> got;
    // Asked for in lower case although the table was created as People, so the lookup must ignore
    // case.
    for (const JetField& f : db->fields("people"))
        got.append({f.name, f.type});
    const QList<QPair<QString, int>> expected = {
        {"Name", 10},   {"Email", 10},  {"Born", 8},   {"Active", 1}, {"Visits", 4},  {"Notes", 12},
        {"Balance", 5}, {"Ratio", 7},   {"Small", 3},  {"Tiny", 2},   {"Price", 20}, {"Light", 6},
    };
    QCOMPARE(got, expected);
    QVERIFY(db->fields("NoSuchTable").isEmpty());
    // A table name that tries to end its quoting must simply find nothing; the check below shows
    // that People was not dropped.
    QVERIFY(db->fields("x]; DROP TABLE People; --").isEmpty());
    QVERIFY(db->hasTable("People"));
}

void TestJetConnection::textComparesWithoutCase_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("literal, accented capitals") << "Name = 'école'" << QVariantList{} << QStringList{"ÉCOLE"};
    QTest::newRow("parameter") << "Name = ?" << QVariantList{"ZOË"} << QStringList{"Zoë"};
    QTest::newRow("not equal") << "Name <> 'BOB'" << QVariantList{} << QStringList{"Zoë", "ÉCOLE"};
    // SQLite's built-in LIKE folds ASCII letters alone and would not match é with É, so this row
    // needs the connection's own comparison.
    QTest::newRow("like folds non-ASCII") << "Name LIKE 'éc%'" << QVariantList{} << QStringList{"ÉCOLE"};
    QTest::newRow("like single character") << "Name LIKE 'B_B'" << QVariantList{} << QStringList{"bob"};
    QTest::newRow("null address") << "Email IS NULL" << QVariantList{} << QStringList{"bob"};
    // Visits are 3, 10 and 2, so bob falls out at exactly 2. The bound value must compare as a
    // number.
    QTest::newRow("number parameter") << "Visits > ?" << QVariantList{2} << QStringList{"Zoë", "ÉCOLE"};
}

void TestJetConnection::textComparesWithoutCase()
{
    QFETCH(QString, where);
    QFETCH(QVariantList, params);
    QFETCH(QStringList, names);
    auto db = people();
    QStringList got;
    {
        // Ordering by rowid gives insertion order, which the expected lists rely on.
        auto rows = db->select("SELECT Name FROM People WHERE " + where + " ORDER BY rowid", params);
        QVERIFY2(rows, qPrintable(db->lastError()));
        while (rows->next())
            got.append(rows->value(0).toString());
    }
    QCOMPARE(got, names);
}

// A NOCASE column's index is ordered by the engine's own NOCASE, which folds ASCII letters
// only. Rows written through the program keep that order, so the file stays sound for the
// other tools that open it, and a search through the index finds every row.
void TestJetConnection::indexesStayAsTheEngineOrdersThem()
{
    QString error;
    // The table is built outside JetConnection, so the column carries SQLite's plain NOCASE and an
    // index made under it.
    QVERIFY2(RecipientsFixture::buildAsOtherTool(m_path, {"CREATE TABLE Towns (City TEXT COLLATE NOCASE)",
                                                          "CREATE INDEX TownsCity ON Towns (City)"},
                                                 &error),
             qPrintable(error));
    {
        auto db = JetConnection::open(m_path);
        QVERIFY(db);
        for (const char* city : {"évry", "Ézy", "ÉVRY", "Évry", "Étampes", "évry", "Paris", "ézy"})
            QVERIFY2(db->exec("INSERT INTO Towns (City) VALUES (?)", {QString::fromUtf8(city)}),
                     qPrintable(db->lastError()));
        auto rows = db->select("SELECT count(*) FROM Towns WHERE City = ?", {QString::fromUtf8("ÉvRY")});
        QVERIFY(rows && rows->next());
        // évry, inserted twice, ÉVRY and Évry match. The engine's own folding treats é and É as
        // different letters and would find just the two that begin with É.
        QCOMPARE(rows->value(0).toInt(), 4);
    }
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-tool");
    other.setDatabaseName(m_path);
    QVERIFY(other.open());
    {
        QSqlQuery q(other);
        // Gives one row "ok" for a sound file and otherwise a row for each problem found,
        // including index entries out of order. It runs on a plain connection, so the engine's own
        // NOCASE is the judge.
        QVERIFY(q.exec("PRAGMA integrity_check"));
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        QCOMPARE(problems, QStringList{"ok"});
    }
    other.close();
    // This handle is still in scope, so it is emptied first; otherwise Qt would report the
    // connection as still in use.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-tool");
}

void TestJetConnection::datesAndFlagsRoundTrip()
{
    auto db = people();
    {
        // ÉCOLE is the one row with Active False, and its birth date equals the bound, so >= has
        // to include the day itself.
        auto rows = db->select("SELECT Name, Born, Active FROM People WHERE Born >= #3/2/1990# AND Active = False");
        QVERIFY2(rows, qPrintable(db->lastError()));
        QVERIFY(rows->next());
        QCOMPARE(rows->value(0).toString(), QString("ÉCOLE"));
        QCOMPARE(jet::parseDateText(rows->value(1).toString()), QDateTime(QDate(1990, 3, 2), QTime(0, 0)));
        QCOMPARE(rows->value(2).toInt(), 0);
        QVERIFY(!rows->next());
    }
    {
        auto rows = db->select("SELECT count(*) FROM People WHERE Active = True");
        QVERIFY(rows && rows->next());
        // Zoë and bob were stored with True, so the literal must mean the same value in the INSERT
        // and in the WHERE.
        QCOMPARE(rows->value(0).toInt(), 2);
    }
}

void TestJetConnection::boundValuesStayValues()
{
    auto db = people();
    // Closes a quote and a bracket and then deletes everything, in case the value were ever pasted
    // into the statement.
    const QString hostile = "x'); DELETE * FROM People; --";
    QVERIFY(db->exec("INSERT INTO People (Name) VALUES (?)", {hostile}));
    auto rows = db->select("SELECT count(*) FROM People WHERE Name = ?", {hostile});
    QVERIFY(rows && rows->next());
    QCOMPARE(rows->value(0).toInt(), 1);
    rows.reset();
    auto all = db->select("SELECT count(*) FROM People");
    QVERIFY(all && all->next());
    // The three rows of people() and the one just added: nothing was deleted.
    QCOMPARE(all->value(0).toInt(), 4);
}

void TestJetConnection::updatesOneRowById()
{
    auto db = people();
    QVERIFY(db->exec("ALTER TABLE People ADD COLUMN TavIsSent YESNO"));
    QVERIFY(db->updateField("People", 2, "TavIsSent", -1));
    // A bound value cannot protect a column name, so a name that would break out of its brackets
    // has to be refused.
    QVERIFY(!db->updateField("People", 2, "TavIsSent] = 1; --", -1));
    auto rows = db->select("SELECT Name FROM People WHERE TavIsSent = True");
    QVERIFY(rows && rows->next());
    // Row 2 is ÉCOLE. The -1 stored above must also be found by the literal True.
    QCOMPARE(rows->value(0).toString(), QString("ÉCOLE"));
    QVERIFY(!rows->next());
    rows.reset();
    // DELETE * is Access syntax that SQLite does not know, so exec has to translate it. It removes
    // Zoë with 3 visits and bob with 2, leaving ÉCOLE with 10.
    QVERIFY(db->exec("DELETE * FROM People WHERE Visits < 5"));
    auto left = db->select("SELECT count(*) FROM People");
    QVERIFY(left && left->next());
    QCOMPARE(left->value(0).toInt(), 1);
}

void TestJetConnection::listsTablesAndViews()
{
    auto db = people();
    QVERIFY(db->exec("CREATE VIEW Mailable AS SELECT Name, Email, Active FROM People WHERE Email IS NOT NULL"));
    // The view must not show up among the tables, though SQLite keeps both in the same catalogue.
    QCOMPARE(db->tables(), QStringList{"People"});
    QCOMPARE(db->views(), QStringList{"Mailable"});
    const QList<JetField> fields = db->fields("Mailable");
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields[2].name, QString("Active"));
    // A column seen through the view keeps the code it has in the table, 1 for YESNO, so its flags
    // can be treated alike in both.
    QCOMPARE(fields[2].type, 1);
}

QTEST_GUILESS_MAIN(TestJetConnection)
#include "test_JetConnection.moc"
