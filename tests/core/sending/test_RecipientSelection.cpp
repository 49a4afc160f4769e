/*
 * Builds one SQLite file and checks the same conditions on it by two routes: testRecipientsQuery,
 * which answers with a count, and a whole SendingEngine run over a fake transport, whose jobs show
 * who was mailed and what was merged. The file is made once, in initTestCase(), and shared by the
 * tests, so a run must leave its rows as they were. runMailing() is the way each test gets its
 * messages; the subjects carry the merged yes/no values back to the comparisons.
 */
#include "sending/SendingEngine.h"

#include "FakeMailTransport.h"
#include "MailingRun.h"
#include "ManualClock.h"
#include "ReceivedMail.h"
#include "RecipientsFixture.h"
#include "ScriptedConnectionProbe.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QTest>

// Which recipients a condition selects on a table written by another SQLite tool: yes/no
// columns holding 1 and 0 (or -1, or Null), dates held as "yyyy-MM-dd" text or with a time. The
// database test and a mailing must select the same rows, and the merge must print the truth
// the condition tested.

using lw::ConditionRow;
using lw::ConditionRows;
using lw::SendingEngine;
using State = lw::SendingEngine::State;
using lw::appSettings;

namespace {

const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 30, 0));
// Typed values are read with this locale, which is why "1/15/2020" means 15 January.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// These numbers are the third part of the stored form: "Joined§8§2§2020-01-15" is Joined >
// 2020-01-15.
constexpr int kEq = 0;
constexpr int kNe = 1;
constexpr int kGt = 2;
constexpr int kLt = 3;

// The table as another tool writes it: its own column types, 1 for yes, dates as ISO text.
const QStringList kTable{
    "CREATE TABLE Members (Name TEXT, Email TEXT, OneZero BOOLEAN, MinusOne BIT, WithNull BOOLEAN, "
    "Joined DATE, Seen DATETIME)",
    "INSERT INTO Members VALUES ('a', 'a@example.org', 1, -1, 1,    '2020-01-14', '2020-01-15 09:00:00')",
    "INSERT INTO Members VALUES ('b', 'b@example.org', 0,  0, NULL, '2020-01-15', '2020-01-15')",
    "INSERT INTO Members VALUES ('c', 'c@example.org', 1, -1, 0,    '2020-01-16', '2020-01-14 23:59:59')",
    "INSERT INTO Members VALUES ('d', 'd@example.org', 0,  0, NULL, NULL,         '2020-01-15T00:00:00')",
    "INSERT INTO Members VALUES ('e', 'e@example.org', 1,  0, -1,   '2020-01-15', '2020-01-15 00:00:01')",
    "CREATE VIEW MembersQuery AS SELECT * FROM Members",
    // What else a yes/no column may hold.
    "CREATE TABLE Flags (Name TEXT, Email TEXT, Flag BOOLEAN)",
    "INSERT INTO Flags VALUES ('one', 'one@example.org', 1)",
    "INSERT INTO Flags VALUES ('minusone', 'minusone@example.org', -1)",
    "INSERT INTO Flags VALUES ('two', 'two@example.org', 2)",
    "INSERT INTO Flags VALUES ('half', 'half@example.org', 0.5)",
    "INSERT INTO Flags VALUES ('zero', 'zero@example.org', 0)",
    "INSERT INTO Flags VALUES ('zerofloat', 'zerofloat@example.org', 0.0)",
    "INSERT INTO Flags VALUES ('onetext', 'onetext@example.org', '1')",
    "INSERT INTO Flags VALUES ('truetext', 'truetext@example.org', 'TRUE')",
    "INSERT INTO Flags VALUES ('falsetext', 'falsetext@example.org', 'false')",
    "INSERT INTO Flags VALUES ('null', 'null@example.org', NULL)",
};

} // namespace

class TestRecipientSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void databaseTestAndMailingSelectTheSameRows_data();
    void databaseTestAndMailingSelectTheSameRows();
    void mergePrintsTheTruthTheConditionTests();
    void mergeAndConditionAgreeOnEveryStoredValue();

private:
    // Runs a mailing of the table under the condition; the messages handed to the transport.
    QList<lw::SmtpJob> runMailing(const lw::SqlCondition& condition, const QString& table = "Members");

    TestEnvironment m_env;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ManualClock> m_clock;
    // Set once in initTestCase() and read by the tests and by runMailing().
    QString m_db;
};

void TestRecipientSelection::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_db = m_env.root() + "/members.sqlite";
    QString error;
    // When initTestCase() fails, QTest runs none of the test functions, so no test meets a
    // half-built file.
    QVERIFY2(RecipientsFixture::buildAsOtherTool(m_db, kTable, &error), qPrintable(error));
}

// QTest calls this before each test function, and again before each data row, so every row starts
// with a new clock and the same settings.
void TestRecipientSelection::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_clock = std::make_unique<ManualClock>(kStart);
    // The settings are shared by the whole program; starting from a default record keeps what one
    // test set out of the next.
    appSettings() = lw::SettingsRecord();
    appSettings().m_smtpServer = "smtp.example.org";
    // More than the ten rows of Flags, the largest table here, so no run is split into groups with
    // a pause between them.
    appSettings().m_mailsPerGroup = 100;
    appSettings().m_minInterval = 0;
    // The runs must not mark rows as sent, because the later tests read the same file.
    appSettings().m_updateDatabaseWhileSending = false;
    appSettings().m_emailValidation = 1;
}

void TestRecipientSelection::cleanup()
{
    m_clock.reset();
    m_prompter.reset();
}

// Mails the table through a real engine with scripted surroundings, and drives the manual clock
// until the run ends. An empty result can mean that nobody was selected or that the run failed;
// the warning tells the two apart.
QList<lw::SmtpJob> TestRecipientSelection::runMailing(const lw::SqlCondition& condition, const QString& table)
{
    lw::SendingDocument d;
    d.fromName = "Club";
    d.fromMail = "club@example.org";
    // The prefix also matches the view MembersQuery, which has the same columns. Flags has a
    // single yes/no column, so its subject is a name and one value, such as "two True".
    d.subject = table.startsWith("Members") ? "[Name] [OneZero] [MinusOne] [WithNull]." : "[Name] [Flag]";
    d.body = "Hello [Name]\r\n";
    d.databasePath = m_db;
    d.databaseTable = table;
    d.databaseField = "Email";
    d.condition = condition;
    d.conditionText = condition.text;

    auto transport = std::make_unique<FakeMailTransport>();
    // Kept because the unique_ptr is moved into the engine below. The pointer is of use only while
    // the engine lives, so the jobs are copied out by the return, before the locals are destroyed.
    FakeMailTransport* fake = transport.get();
    SendingEngine engine(d, false, QString(), *m_clock, std::make_unique<ScriptedConnectionProbe>(),
                         std::move(transport));
    engine.load();
    mailingrun::runToEnd(engine, *m_clock);
    // The QTest check macros leave by a bare return, which a method that returns a list cannot do.
    // The warning prints the status lines, so a comparison that fails later can be traced to the
    // run.
    if (engine.state() != State::Ended || engine.endReason() != lw::kEndFinished)
        qWarning("the mailing did not finish: %s", qPrintable(engine.statusList().lines().join('|')));
    return fake->jobs;
}

// Each row holds a condition as a user types it, the text it must be stored as, and the names it
// must select. The names are in alphabetical order because the test sorts what was sent before it
// compares.
void TestRecipientSelection::databaseTestAndMailingSelectTheSameRows_data()
{
    using namespace lw::jet;
    QTest::addColumn<ConditionRow>("row");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");

    // OneZero: a c e hold 1. MinusOne (a BIT column): a c hold -1. WithNull: a 1, e -1, c 0,
    // b d Null.
    QTest::newRow("1/0 = True") << ConditionRow::comparison("OneZero", kBoolean, kEq, "True")
                                << "OneZero§1§0§-1" << QStringList{"a", "c", "e"};
    // The stored value for True is -1 even for a column that holds 1, so the comparison has to go
    // by truth and not by number.
    QTest::newRow("1/0 <> True") << ConditionRow::comparison("OneZero", kBoolean, kNe, "True")
                                 << "OneZero§1§1§-1" << QStringList{"b", "d"};
    QTest::newRow("1/0 = False") << ConditionRow::comparison("OneZero", kBoolean, kEq, "False")
                                 << "OneZero§1§0§0" << QStringList{"b", "d"};
    // A typed 1 is stored as it was typed, not turned into -1, and still selects what True
    // selects.
    QTest::newRow("1/0 = 1 typed as a number") << ConditionRow::comparison("OneZero", kBoolean, kEq, "1")
                                               << "OneZero§1§0§1" << QStringList{"a", "c", "e"};
    // The French word is stored as the same -1 as "True", although the tests run in English with a
    // US locale.
    QTest::newRow("-1/0 = Oui") << ConditionRow::comparison("MinusOne", kBoolean, kEq, "Oui")
                                << "MinusOne§1§0§-1" << QStringList{"a", "c"};
    QTest::newRow("-1/0 <> True") << ConditionRow::comparison("MinusOne", kBoolean, kNe, "True")
                                  << "MinusOne§1§1§-1" << QStringList{"b", "d", "e"};
    QTest::newRow("-1/0 = False") << ConditionRow::comparison("MinusOne", kBoolean, kEq, "False")
                                  << "MinusOne§1§0§0" << QStringList{"b", "d", "e"};
    QTest::newRow("with Null = True") << ConditionRow::comparison("WithNull", kBoolean, kEq, "Yes")
                                      << "WithNull§1§0§-1" << QStringList{"a", "e"};
    // In plain SQL a comparison with Null is not true, which would drop b and d. Here a Null
    // yes/no counts as not True, so they are selected along with c, which holds 0.
    QTest::newRow("with Null <> True") << ConditionRow::comparison("WithNull", kBoolean, kNe, "True")
                                       << "WithNull§1§1§-1" << QStringList{"b", "c", "d"};
    QTest::newRow("with Null = False") << ConditionRow::comparison("WithNull", kBoolean, kEq, "Faux")
                                       << "WithNull§1§0§0" << QStringList{"b", "c", "d"};
    // This is what separates Null from False: c, which holds 0, is selected by "= False" but not
    // here.
    QTest::newRow("with Null Is Null") << ConditionRow::comparison("WithNull", kBoolean, kEq, "Null")
                                       << "WithNull§1§0§Null" << QStringList{"b", "d"};

    // Joined: a 2020-01-14, b and e 2020-01-15, c 2020-01-16, d Null.
    QTest::newRow("date-only =") << ConditionRow::comparison("Joined", kDate, kEq, "2020-01-15")
                                 << "Joined§8§0§2020-01-15" << QStringList{"b", "e"};
    QTest::newRow("date-only = typed month first")
        << ConditionRow::comparison("Joined", kDate, kEq, "1/15/2020") << "Joined§8§0§2020-01-15"
        << QStringList{"b", "e"};
    QTest::newRow("date-only <") << ConditionRow::comparison("Joined", kDate, kLt, "2020-01-15")
                                 << "Joined§8§3§2020-01-15" << QStringList{"a"};
    QTest::newRow("date-only >") << ConditionRow::comparison("Joined", kDate, kGt, "2020-01-15")
                                 << "Joined§8§2§2020-01-15" << QStringList{"c"};
    // d has no date and is left out, unlike a Null in a yes/no column, which "<> True" does
    // select.
    QTest::newRow("date-only <>") << ConditionRow::comparison("Joined", kDate, kNe, "2020-01-15")
                                  << "Joined§8§1§2020-01-15" << QStringList{"a", "c"};

    // Seen: a 2020-01-15 09:00:00, b 2020-01-15 (no time), c 2020-01-14 23:59:59,
    // d 2020-01-15T00:00:00, e 2020-01-15 00:00:01.
    QTest::newRow("date-time = midnight") << ConditionRow::comparison("Seen", kDate, kEq, "2020-01-15")
                                          << "Seen§8§0§2020-01-15" << QStringList{"b", "d"};
    QTest::newRow("date-time <") << ConditionRow::comparison("Seen", kDate, kLt, "2020-01-15")
                                 << "Seen§8§3§2020-01-15" << QStringList{"c"};
    // d is written with a T, which as plain text would sort after "2020-01-15". It must still
    // count as midnight, equal to the date, so only a and e are later.
    QTest::newRow("date-time >") << ConditionRow::comparison("Seen", kDate, kGt, "2020-01-15")
                                 << "Seen§8§2§2020-01-15" << QStringList{"a", "e"};
    // The typed time is stored on the 24-hour clock with seconds, whatever form it was typed in.
    QTest::newRow("date-time = with a time")
        << ConditionRow::comparison("Seen", kDate, kEq, "1/15/2020 9:00 AM") << "Seen§8§0§2020-01-15 09:00:00"
        << QStringList{"a"};
    // b has no time and counts as midnight, one second before the limit; e is exactly at the limit
    // and stays out.
    QTest::newRow("date-time < with a time")
        << ConditionRow::comparison("Seen", kDate, kLt, "2020-01-15 00:00:01")
        << "Seen§8§3§2020-01-15 00:00:01" << QStringList{"b", "c", "d"};
    QTest::newRow("date-time > with a time")
        << ConditionRow::comparison("Seen", kDate, kGt, "2020-01-15 00:00:01")
        << "Seen§8§2§2020-01-15 00:00:01" << QStringList{"a"};
}

// Takes one condition through its stored form and back, then asks for the same rows three times:
// by count from the typed row, by count from the stored text, and by name from a mailing.
void TestRecipientSelection::databaseTestAndMailingSelectTheSameRows()
{
    QFETCH(ConditionRow, row);
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);

    // The stored form a document file keeps is the one it has always been.
    const auto crypted = lw::condition::toStoredCondition({row}, kUs);
    // The conversion may give no result, so this has to come before the value is read.
    QVERIFY(crypted);
    QCOMPARE(*crypted, stored);

    // The database test answers with a text: for three expected names it must be "0;3".
    const QString count = "0;" + QString::number(expected.size());
    const lw::SqlCondition fromRows = lw::condition::toSqlCondition({row}, kUs);
    const lw::SqlCondition fromStored = lw::condition::sqlFromStoredCondition(stored);
    QCOMPARE(lw::testRecipientsQuery(m_db, "Members", "Email", fromRows), count);
    QCOMPARE(lw::testRecipientsQuery(m_db, "Members", "Email", fromStored), count);

    // A mailing of a document read back from its file.
    QStringList sentTo;
    for (const lw::SmtpJob& job : runMailing(fromStored))
        sentTo << job.recipient.section('@', 0, 0);
    // Which rows are mailed is tested here, not their order.
    sentTo.sort();
    QCOMPARE(sentTo, expected);
}

void TestRecipientSelection::mergePrintsTheTruthTheConditionTests()
{
    // A default condition restricts nothing, so all five members are mailed.
    const QList<lw::SmtpJob> jobs = runMailing(lw::SqlCondition{});
    QStringList subjects;
    for (const lw::SmtpJob& job : jobs)
        subjects << receivedmail::header(job.message, "Subject");
    subjects.sort();
    // 1 and -1 are both True; Null has no value to print.
    QCOMPARE(subjects, (QStringList{"a True True True.", "b False False .", "c True True False.",
                                    "d False False .", "e True False True."}));

    // A saved query over the table prints the same truth.
    QStringList throughQuery;
    for (const lw::SmtpJob& job : runMailing(lw::SqlCondition{}, "MembersQuery"))
        throughQuery << receivedmail::header(job.message, "Subject");
    throughQuery.sort();
    QCOMPARE(throughQuery, subjects);
}

// Lets the merge sort the rows of Flags into true and false first, then requires the condition to
// split them the same way. Neither side can change its idea of truth alone without failing here.
void TestRecipientSelection::mergeAndConditionAgreeOnEveryStoredValue()
{
    QStringList printedTrue;
    QStringList printedFalse;
    for (const lw::SmtpJob& job : runMailing(lw::SqlCondition{}, "Flags")) {
        // A Null prints nothing, so its second word is empty and it goes with the false ones;
        // value() gives an empty string even where the subject has no second word.
        const QStringList words = receivedmail::header(job.message, "Subject").split(' ');
        (words.value(1) == "True" ? printedTrue : printedFalse) << words.value(0);
    }
    printedTrue.sort();
    // Any number other than zero is true, 0.5 included. SQLite gives a BOOLEAN column numeric
    // affinity, so '1' is kept as the number 1, while 'TRUE' stays text and has to be recognised
    // as a word.
    QCOMPARE(printedTrue, (QStringList{"half", "minusone", "one", "onetext", "truetext", "two"}));

    const auto yes = lw::condition::sqlFromStoredCondition("Flag§1§0§-1");
    // Six names were printed as True, so the answer must be "0;6".
    QCOMPARE(lw::testRecipientsQuery(m_db, "Flags", "Email", yes), "0;" + QString::number(printedTrue.size()));
    QStringList selected;
    for (const lw::SmtpJob& job : runMailing(yes, "Flags"))
        selected << job.recipient.section('@', 0, 0);
    selected.sort();
    QCOMPARE(selected, printedTrue);

    // "= False" selects every other record, the Null one included.
    const auto no = lw::condition::sqlFromStoredCondition("Flag§1§0§0");
    // With all ten rows mailed, four are left: zero, zerofloat, falsetext and null, so the answer
    // is "0;4".
    QCOMPARE(lw::testRecipientsQuery(m_db, "Flags", "Email", no), "0;" + QString::number(printedFalse.size()));
}

QTEST_GUILESS_MAIN(TestRecipientSelection)
#include "test_RecipientSelection.moc"
