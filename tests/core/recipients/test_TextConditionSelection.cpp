#include "FakeMailTransport.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "sending/SendingEngine.h"
#include "text/TextTable.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// A text condition selects the same recipients whatever the column is declared with: a column
// that another SQLite tool declared COLLATE NOCASE and indexed, the same without its index, or a
// plain column. It selects exactly the rows equal to the value without regard to case, in every
// script: "évry" finds "Évry" and "ÉVRY", never "Evry".

using lw::ConditionRow;
using lw::ConditionRows;

namespace {

struct Spelling
{
    const char* city;
    int copies;
    const char* group; // the spellings of one group are equal without regard to case
};

// Cities whose capitals are non-ASCII letters sort apart in an index built with the engine's
// own NOCASE, which folds ASCII letters only.
const Spelling kSpellings[] = {
    {"Évry", 8, "évry"},          {"ÉVRY", 6, "évry"},     {"évry", 5, "évry"},     {"éVRY", 1, "évry"},
    {"Evry", 3, "evry"},          {"evry", 2, "evry"},     {"Étampes", 3, "étampes"},
    {"ÉTAMPES", 2, "étampes"},    {"Ézy-sur-Eure", 3, "ézy"}, {"ézy-sur-eure", 2, "ézy"},
    {"Paris", 4, "paris"},        {"PARIS", 2, "paris"},   {"paris", 1, "paris"},
    {"Łódź", 2, "łódź"},          {"ŁÓDŹ", 2, "łódź"},     {"Zürich", 2, "zürich"},
    {"ZÜRICH", 1, "zürich"},
};

// The shapes of column a city can be held in.
const QStringList kShapes{"NoCaseIndexed", "NoCase", "Plain", "PlainIndexed"};

int groupSize(const QString& group)
{
    int n = 0;
    for (const Spelling& s : kSpellings) {
        if (QString::fromUtf8(s.group) == group)
            n += s.copies;
    }
    return n;
}

int rowCount()
{
    int n = 0;
    for (const Spelling& s : kSpellings)
        n += s.copies;
    return n;
}

const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 30, 0));

} // namespace

class TestTextConditionSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void equalitySelectsTheSameRowsInEveryColumn_data();
    void equalitySelectsTheSameRowsInEveryColumn();
    void mailingSendsToEveryMatch_data();
    void mailingSendsToEveryMatch();

private:
    // The groups of the rows a condition selects, one entry per row.
    QStringList selectedGroups(const QString& table, const lw::SqlCondition& condition);

    TestEnvironment m_env;
    QString m_db;
    // Each row's group, by its Name ("r<n>").
    QHash<QString, QString> m_groupOf;
};

void TestTextConditionSelection::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_db = m_env.root() + "/cities.sqlite";

    QList<std::pair<QString, QString>> rows; // city, group
    for (const Spelling& s : kSpellings) {
        for (int i = 0; i < s.copies; ++i)
            rows.append({QString::fromUtf8(s.city), QString::fromUtf8(s.group)});
    }
    // The rows in no particular order, the same in every run.
    QRandomGenerator shuffle(20241214);
    std::shuffle(rows.begin(), rows.end(), shuffle);

    // Written by another SQLite tool, which builds its NOCASE indexes in its own order.
    QStringList statements{
        "CREATE TABLE NoCaseIndexed (Name TEXT, Email TEXT, City TEXT COLLATE NOCASE)",
        "CREATE INDEX NoCaseIndexedCity ON NoCaseIndexed (City)",
        "CREATE TABLE NoCase (Name TEXT, Email TEXT, City TEXT COLLATE NOCASE)",
        "CREATE TABLE Plain (Name TEXT, Email TEXT, City TEXT)",
        "CREATE TABLE PlainIndexed (Name TEXT, Email TEXT, City TEXT)",
        "CREATE INDEX PlainIndexedCity ON PlainIndexed (City COLLATE NOCASE)",
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString name = "r" + QString::number(i);
        m_groupOf.insert(name, rows[i].second);
        for (const QString& table : kShapes)
            statements << QStringLiteral("INSERT INTO %1 VALUES ('%2', '%2@example.org', '%3')")
                              .arg(table, name, rows[i].first);
    }
    QString error;
    QVERIFY2(RecipientsFixture::buildAsOtherTool(m_db, statements, &error), qPrintable(error));
}

QStringList TestTextConditionSelection::selectedGroups(const QString& table, const lw::SqlCondition& condition)
{
    QStringList groups;
    auto db = lw::JetConnection::open(m_db);
    if (!db)
        return {"(not opened)"};
    auto rows = db->select("SELECT Name FROM [" + table + "]" + condition.boundSql, condition.params);
    if (!rows)
        return {"(failed) " + db->lastError()};
    while (rows->next())
        groups << m_groupOf.value(rows->value(0).toString());
    groups.sort();
    return groups;
}

void TestTextConditionSelection::equalitySelectsTheSameRowsInEveryColumn_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("group");

    struct Search
    {
        const char* value;
        const char* group;
    };
    const Search searches[] = {
        {"évry", "évry"}, {"ÉVRY", "évry"}, {"Évry", "évry"}, {"evry", "evry"},  {"étampes", "étampes"},
        {"ÉZY-SUR-EURE", "ézy"}, {"paris", "paris"}, {"łódź", "łódź"}, {"zürich", "zürich"},
    };
    for (const QString& table : kShapes) {
        for (const Search& s : searches) {
            for (int op : {0, 1}) {
                QTest::addRow("%s %s %s", qPrintable(table), op == 0 ? "=" : "<>", s.value)
                    << table << op << QString::fromUtf8(s.value) << QString::fromUtf8(s.group);
            }
        }
    }
}

void TestTextConditionSelection::equalitySelectsTheSameRowsInEveryColumn()
{
    QFETCH(QString, table);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QString, group);

    const int matches = groupSize(group);
    const int expected = op == 0 ? matches : rowCount() - matches;
    const ConditionRows rows{ConditionRow::comparison("City", lw::jet::kText, op, value)};
    const lw::SqlCondition fromRows = lw::condition::toSqlCondition(rows);
    const lw::SqlCondition fromStored =
        lw::condition::sqlFromStoredCondition(*lw::condition::toStoredCondition(rows));

    // The database test counts them...
    QCOMPARE(lw::testRecipientsQuery(m_db, table, "Email", fromRows), "0;" + QString::number(expected));
    QCOMPARE(lw::testRecipientsQuery(m_db, table, "Email", fromStored), "0;" + QString::number(expected));

    // ...and they are the rows of the group (or every other row).
    const QStringList selected = selectedGroups(table, fromStored);
    QCOMPARE(selected.size(), expected);
    QCOMPARE(selected.count(group), op == 0 ? matches : 0);
    QCOMPARE(selectedGroups(table, fromRows), selected);
}

void TestTextConditionSelection::mailingSendsToEveryMatch_data()
{
    QTest::addColumn<QString>("table");
    for (const QString& table : kShapes)
        QTest::newRow(qPrintable(table)) << table;
}

void TestTextConditionSelection::mailingSendsToEveryMatch()
{
    QFETCH(QString, table);
    ScriptedPrompter prompter;
    ManualClock clock(kStart);
    mailingrun::useQuickSettings(false);
    auto transport = std::make_unique<FakeMailTransport>();
    FakeMailTransport* fake = transport.get();
    lw::SendingEngine engine(mailingrun::document(m_db, table, QStringLiteral("City§10§0§évry")), false,
                             QString(), clock, std::make_unique<ScriptedConnectionProbe>(), std::move(transport));
    engine.load();
    mailingrun::runToEnd(engine, clock);
    QCOMPARE(engine.endReason(), qint32(lw::kEndFinished));

    QStringList groups;
    for (const QString& name : mailingrun::recipientNames(fake->jobs))
        groups << m_groupOf.value(name);
    QCOMPARE(groups, QStringList(groupSize("évry"), "évry"));
}

QTEST_GUILESS_MAIN(TestTextConditionSelection)
#include "test_TextConditionSelection.moc"
