/*
 * Checks how a data source is offered to the user: which file names count as databases, which
 * tables and fields are listed in them, and the caption that sums up a choice. initTestCase builds
 * one people database that the table and field tests only read, so they can run in any order.
 * Tests that need other content write their own files under the folder of m_env, and so never
 * disturb the shared one. Each _data method supplies the rows that the method of the same name
 * fetches and runs through once per row.
 */
#include "RecipientsFixture.h"
#include "TestEnvironment.h"
#include "recipients/DataSourceCatalog.h"
#include "text/TextTable.h"

#include <QFileInfo>
#include <QtTest>

using namespace lw::datasource;

class TestDataSourceCatalog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listedFileNames_data();
    void listedFileNames();
    void tablesThenViewsWithoutSystemTables();
    void databaseWithOnlySystemTablesListsNothing();
    void unreadableFiles_data();
    void unreadableFiles();
    void fieldsInTheDatabaseOrder_data();
    void fieldsInTheDatabaseOrder();
    void unreadableFields_data();
    void unreadableFields();
    void caption_data();
    void caption();

private:
    TestEnvironment m_env;
    QString m_people;
};

void TestDataSourceCatalog::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_people = m_env.root() + "/people.db";
    QString error;
    QVERIFY2(RecipientsFixture::buildPeople(m_people, &error), qPrintable(error));
}

void TestDataSourceCatalog::listedFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("mdb") << "list.mdb" << true;
    QTest::newRow("qes") << "list.qes" << true;
    QTest::newRow("lst") << "list.lst" << true;
    QTest::newRow("db") << "list.db" << true;
    QTest::newRow("sqlite") << "list.sqlite" << true;
    QTest::newRow("sqlite3") << "list.sqlite3" << true;
    // The extension is compared without regard to case, so a name in capitals is listed as well.
    QTest::newRow("upper case") << "LIST.MDB" << true;
    QTest::newRow("text") << "list.txt" << false;
    // Only the last extension counts: "list.mdb.bak" ends in "bak", whatever stands before it.
    QTest::newRow("backup") << "list.mdb.bak" << false;
    // "mdb" has no dot, so it is a base name without an extension; a plain "ends with mdb" test
    // would list it.
    QTest::newRow("extension as name") << "mdb" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDataSourceCatalog::listedFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(isDatabaseFileName(name), listed);
}

void TestDataSourceCatalog::tablesThenViewsWithoutSystemTables()
{
    QString error;
    const auto tables = recipientTables(m_people, &error);
    QVERIFY2(tables, qPrintable(error));
    // "msysNotes" is a user's table: only the exact "MSys" prefix marks a system table.
    QCOMPARE(*tables, (QStringList{"People", "NoMail", "msysNotes", "Customers"}));
}

void TestDataSourceCatalog::databaseWithOnlySystemTablesListsNothing()
{
    const QString path = m_env.root() + "/system.db";
    QVERIFY(RecipientsFixture::build(path, {"CREATE TABLE MSysObjects (Name TEXT(50))",
                                            "CREATE TABLE MSysACEs (Name TEXT(50))"}));
    const auto tables = recipientTables(path);
    // A result that holds an empty list differs from no result: the file was read and has nothing
    // to offer. unreadableFiles expects no result at all.
    QVERIFY(tables);
    QVERIFY(tables->isEmpty());
}

void TestDataSourceCatalog::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file
    // A default QByteArray is null, which unreadableFiles takes as "write no file"; an empty but
    // non-null array would mean a file of zero bytes.
    QTest::newRow("missing") << "missing.db" << QByteArray();
    QTest::newRow("not a database") << "text.mdb" << QByteArray("Standard Jet DB, but not really");
    // The explicit length 16 keeps the closing NUL, at which a plain conversion from the literal
    // would stop after 15 bytes. The file thus starts with the full SQLite signature, and only the
    // 200 bytes behind it make it unusable.
    QTest::newRow("damaged") << "damaged.db"
                             << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f');
}

void TestDataSourceCatalog::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_env.root() + "/" + name;
    if (!content.isNull())
        TestEnvironment::writeFile(path, content);
    QString error;
    QVERIFY(!recipientTables(path, &error));
    // The message has to name the file, since the caller gets no other hint about which one
    // failed.
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!recipientFields(path, "People"));
    // Looking never creates the file nor changes it.
    QCOMPARE(QFileInfo::exists(path), !content.isNull());
    if (!content.isNull())
        QCOMPARE(TestEnvironment::readFile(path), content);
}

void TestDataSourceCatalog::fieldsInTheDatabaseOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("table") << "People"
                           << QStringList{"Id",   "Name",    "Email", "Country", "Notes", "Active", "Age",
                                          "Score", "Born",   "Balance", "Level", "Rank", "Ratio", "Amount"};
    // Customers is a view, and its fields are listed just like those of a table, in the order the
    // view gives them.
    QTest::newRow("saved query") << "Customers" << QStringList{"Name", "Email", "Country"};
    // The table is created as NoMail; its name is matched without regard to case.
    QTest::newRow("name in other case") << "nomail" << QStringList{"Name", "Email"};
}

void TestDataSourceCatalog::fieldsInTheDatabaseOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    QString error;
    const auto got = recipientFields(m_people, table, &error);
    QVERIFY2(got, qPrintable(error));
    QCOMPARE(*got, fields);
}

void TestDataSourceCatalog::unreadableFields_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("no such table") << "Nobody";
    // The "]" would end a bracketed name early and let the rest run as statements of its own.
    QTest::newRow("unusable name") << "People]; DROP TABLE People; --";
    // The view itself still exists in the file, but reading its columns fails because Gone was
    // dropped after the view was created.
    QTest::newRow("view over a dropped table") << "Orphans";
}

void TestDataSourceCatalog::unreadableFields()
{
    QFETCH(QString, table);
    const QString path = m_env.root() + "/fields.db";
    // The first data row builds the file and the later ones reuse it, which works because reading
    // fields must leave it unchanged.
    if (!QFileInfo::exists(path)) {
        QVERIFY(RecipientsFixture::build(path, {"CREATE TABLE People (Name TEXT(50), Email TEXT(100))",
                                                "CREATE TABLE Gone (Name TEXT(50))",
                                                "CREATE VIEW Orphans AS SELECT Name FROM Gone",
                                                "DROP TABLE Gone"}));
    }
    QString error;
    QVERIFY(!recipientFields(path, table, &error));
    QVERIFY(!error.isEmpty());
    // Nothing was run through the name.
    QCOMPARE(*recipientFields(path, "People"), (QStringList{"Name", "Email"}));
}

void TestDataSourceCatalog::caption_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("folder left out") << "/home/ann/lists/people.db"
                                     << "Source : people.db\r\nTable : People\r\nField : Email";
    // The backslash has to be taken as a separator on every platform; on Linux, Qt's own file name
    // functions would return the whole path as the name.
    QTest::newRow("written with backslashes") << "C:\\Lists\\people.mdb"
                                              << "Source : people.mdb\r\nTable : People\r\nField : Email";
}

void TestDataSourceCatalog::caption()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QCOMPARE(dataSourceCaption(path, "People", "Email"), caption);
}

QTEST_GUILESS_MAIN(TestDataSourceCatalog)
#include "test_DataSourceCatalog.moc"
