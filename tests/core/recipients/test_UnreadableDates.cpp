/*
 * Follows values that are no dates through three stages: selection by a condition, the box shown
 * when the condition is tested, and the status list of a mailing. All tests start from the Members
 * table built once in initTestCase, whose rows a to l each hold a different way of writing, or
 * failing to write, a date. Conditions are run both as built from the rows and as read back from
 * the stored form, since the editor uses one and a mailing the other. The mailing works on a copy
 * because it writes to the database.
 */
#include "recipients/UnreadableDates.h"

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

#include <QFile>
#include <QTest>

// A date field holding values the program cannot read as dates (05/03/2024, 20240305, a
// number...): no date comparison selects those rows, and the user is told how many there are
// when the condition is tested and when a mailing starts.

using lw::ConditionRow;
using lw::ConditionRows;

namespace {

// Values typed as 1/15/2020 are read month first, whatever the machine's own locale.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
// The fixed time at which the mailing's manual clock starts, so that the run does not depend on
// the real one.
const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 30, 0));

// Operator indexes as the condition rows hold them; 1, for "different", is not needed here.
constexpr int kEq = 0;
constexpr int kGt = 2;
constexpr int kLt = 3;

// Born as other tools and users leave it. Joined is read everywhere but in row c.
const QStringList kTable{
    "CREATE TABLE Members (Name TEXT, Email TEXT, Born DATE, Joined DATETIME)",
    "INSERT INTO Members VALUES ('a', 'a@example.org', '2024-03-05',          '2020-01-15 09:00:00')",
    "INSERT INTO Members VALUES ('b', 'b@example.org', '2024-03-05 10:00:00', '2020-01-15')",
    "INSERT INTO Members VALUES ('c', 'c@example.org', '05/03/2024',          '15/01/2020')",
    "INSERT INTO Members VALUES ('d', 'd@example.org', '20240305',            '2020-01-15T08:00:00')",
    "INSERT INTO Members VALUES ('e', 'e@example.org', 45356,                 '2020-01-16')",
    "INSERT INTO Members VALUES ('f', 'f@example.org', 2460374.5,             '2020-01-16')",
    "INSERT INTO Members VALUES ('g', 'g@example.org', NULL,                  '2020-01-16')",
    "INSERT INTO Members VALUES ('h', 'h@example.org', '',                    '2020-01-16')",
    "INSERT INTO Members VALUES ('i', 'i@example.org', 'now',                 '2020-01-16')",
    "INSERT INTO Members VALUES ('j', 'j@example.org', '10:00',               '2020-01-16')",
    "INSERT INTO Members VALUES ('k', 'k@example.org', '2024-02-30',          '2020-01-16')",
    "INSERT INTO Members VALUES ('l', 'l@example.org', '2024-03-05T10:00:00', '2020-01-16')",
};
// Rows c d e f i j k of Born hold no date; g is Null and h blank, which is no value at all.
constexpr int kUnreadableBorn = 7;

// Whether the sending window's status list tells of Born's rows that hold no date.
bool tellsOfUnreadableBorn(const QStringList& lines)
{
    // contains() compares whole entries, so the line has to match to its last character. It ends
    // in a comma because the note goes on in the next line of the list.
    return lines.contains(QString::number(kUnreadableBorn) + " record(s) hold in \"Born\" a value that is not a date,");
}

ConditionRow cmp(const QString& field, int type, int op, const QString& value)
{
    return ConditionRow::comparison(field, type, op, value);
}

} // namespace

class TestUnreadableDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dateComparisonsSelectOnlyDates_data();
    void dateComparisonsSelectOnlyDates();
    void conditionTestSaysHowManyAreLeftOut_data();
    void conditionTestSaysHowManyAreLeftOut();
    void noteSaysLeftOutOnlyWhereNoBranchCanSelectThem_data();
    void noteSaysLeftOutOnlyWhereNoBranchCanSelectThem();
    void mailingSaysHowManyAreLeftOutBeforeTheFirstMessage();

private:
    TestEnvironment m_env;
    QString m_db;
};

void TestUnreadableDates::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_db = m_env.root() + "/members.sqlite";
    QString error;
    QVERIFY2(RecipientsFixture::buildAsOtherTool(m_db, kTable, &error), qPrintable(error));
}

void TestUnreadableDates::dateComparisonsSelectOnlyDates_data()
{
    using lw::jet::kDate;
    using lw::jet::kText;
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<QStringList>("selected");
    // The fields are expected in the order in which the condition first names them.
    QTest::addColumn<QStringList>("unreadable"); // "field count" per field with such rows

    QTest::newRow("after a day: only readable dates")
        << ConditionRows{cmp("Born", kDate, kGt, "1/1/2000")} << QStringList{"a", "b", "l"}
        << QStringList{"Born 7"};
    // SQLite sorts numbers before any text, and a DATE column turns '20240305' into a number too.
    // A plain "less than" would therefore select d, e and f, though none of them holds a date.
    QTest::newRow("before a day: a number is no early date")
        << ConditionRows{cmp("Born", kDate, kLt, "1/1/2000")} << QStringList{} << QStringList{"Born 7"};
    // A day without a time is midnight, so b and l, both at 10:00, are not equal to it.
    QTest::newRow("equal to a day, with or without a time")
        << ConditionRows{cmp("Born", kDate, kEq, "2024-03-05")} << QStringList{"a"} << QStringList{"Born 7"};
    // Row c's '15/01/2020' is the one value that cannot be read. Born is not compared here, so its
    // seven rows are not reported.
    QTest::newRow("a field with one row that is no date")
        << ConditionRows{cmp("Joined", kDate, kLt, "1/16/2020")} << QStringList{"a", "b", "d"}
        << QStringList{"Joined 1"};
    // Born stands in two comparisons but must be counted only once. The first one selects a, b and
    // l; the others add only b and a again, so the selection stays the same.
    QTest::newRow("two date fields, each counted once")
        << ConditionRows{cmp("Born", kDate, kGt, "1/1/2000"), ConditionRow::link(1),
                         cmp("Joined", kDate, kEq, "1/15/2020"), ConditionRow::link(1),
                         cmp("Born", kDate, kEq, "3/5/2024")}
        << QStringList{"a", "b", "l"} << QStringList{"Born 7", "Joined 1"};
    // Only g is Null. The blank in h is not, and since no date is compared, nothing is reported as
    // unreadable.
    QTest::newRow("Null is no date comparison")
        << ConditionRows{cmp("Born", kDate, kEq, "Null")} << QStringList{"g"} << QStringList{};
    // Row c has an unreadable Born, but the condition does not ask about it, so there is nothing
    // to tell.
    QTest::newRow("no date field") << ConditionRows{cmp("Name", kText, kEq, "C")} << QStringList{"c"}
                                   << QStringList{};
}

void TestUnreadableDates::dateComparisonsSelectOnlyDates()
{
    QFETCH(ConditionRows, rows);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, unreadable);

    const auto stored = lw::condition::toStoredCondition(rows, kUs);
    QVERIFY(stored);
    for (const lw::SqlCondition& condition :
         {lw::condition::toSqlCondition(rows, kUs), lw::condition::sqlFromStoredCondition(*stored)}) {
        auto db = lw::JetConnection::open(m_db);
        QVERIFY(db);
        QStringList names;
        {
            // The inner block ends the reading of the rows before the same connection is used to
            // count the unreadable dates.
            auto found = db->select("SELECT Name FROM Members" + condition.boundSql, condition.params);
            QVERIFY2(found, qPrintable(db->lastError()));
            while (found->next())
                names << found->value(0).toString();
        }
        // The names are compared unsorted, so the expected lists follow the order in which the
        // rows were inserted.
        QCOMPARE(names, selected);

        QString error;
        // No result means that the counting failed, with the reason in error; an empty list means
        // that every compared value is a date or no value at all.
        const auto counts = lw::condition::findUnreadableDates(*db, "Members", condition, &error);
        QVERIFY2(counts, qPrintable(error));
        QStringList got;
        for (const lw::condition::UnreadableDates& field : *counts)
            got << field.field + ' ' + QString::number(field.count);
        QCOMPARE(got, unreadable);
    }
}

void TestUnreadableDates::conditionTestSaysHowManyAreLeftOut_data()
{
    using lw::jet::kDate;
    using lw::jet::kText;
    QTest::addColumn<bool>("showSuccess");
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("boxStart");
    QTest::addColumn<QStringList>("told"); // what the box says behind its start; empty: nothing

    // The three records are a, b and l. "05/03/2024" is row c's value, the first in the table that
    // is no date.
    QTest::newRow("success box")
        << true << ConditionRows{cmp("Born", kDate, kGt, "1/1/2000")} << 0 << "No error.\r\n3 record(s) detected."
        << QStringList{"7 record(s)", "in \"Born\"", "not a date", "\"05/03/2024\"", "2024-03-05"};
    // No readable date lies before 1900, so the code is -1 and the box appears without being asked
    // for. The note matters most here, as it may explain why nothing was found.
    QTest::newRow("no-address box")
        << false << ConditionRows{cmp("Born", kDate, kLt, "1/1/1900")} << -1
        << "No error.\r\nBut there are not record(s)." << QStringList{"7 record(s)", "in \"Born\""};
    // Only b is at midnight of that day; a is at 09:00 and d at 08:00. Row c, meant for the same
    // day, is the one left out.
    QTest::newRow("one unreadable row")
        << true << ConditionRows{cmp("Joined", kDate, kEq, "1/15/2020")} << 0 << "No error.\r\n1 record(s) detected."
        << QStringList{"1 record(s)", "in \"Joined\"", "15/01/2020"};
    QTest::newRow("nothing to tell") << true << ConditionRows{cmp("Name", kText, kEq, "a")} << 0
                                     << "No error.\r\n1 record(s) detected." << QStringList{};
}

void TestUnreadableDates::conditionTestSaysHowManyAreLeftOut()
{
    QFETCH(bool, showSuccess);
    QFETCH(ConditionRows, rows);
    QFETCH(int, expected);
    QFETCH(QString, boxStart);
    QFETCH(QStringList, told);

    ScriptedPrompter prompter;
    const lw::SqlCondition condition = lw::condition::toSqlCondition(rows, kUs);
    QCOMPARE(lw::checkRecipientsQuery(showSuccess, m_db, "Members", "Email", condition), qint16(expected));
    QCOMPARE(prompter.asked().size(), 1);
    const QString text = prompter.asked().first().text;
    QVERIFY2(text.startsWith(boxStart), qPrintable(text));
    // What follows the expected start is the note. It has to be empty when told is, so that no
    // note appears without a reason.
    const QString rest = text.mid(boxStart.size());
    if (told.isEmpty())
        QCOMPARE(rest, QString());
    for (const QString& words : told)
        QVERIFY2(rest.contains(words), qPrintable(rest));
}

void TestUnreadableDates::noteSaysLeftOutOnlyWhereNoBranchCanSelectThem_data()
{
    using lw::jet::kDate;
    using lw::jet::kText;
    QTest::addColumn<ConditionRows>("rows");
    QTest::addColumn<QString>("detected");    // the box's count of addresses
    QTest::addColumn<QStringList>("endings"); // how the note ends for Born, then Joined when told

    // "Leaves them out" holds only when every OR branch compares the field as a date. If one
    // branch does not, that branch may still select the row, and the note may say no more than
    // that the values cannot be compared.
    const QString leftOut = ": the condition leaves them out.";
    const QString notCompared = ": they cannot be compared as dates.";
    // On its own this selects a, b and l. joinedAfter selects every row but c, and bornBefore
    // selects none; the counts below follow from these three.
    const ConditionRow bornAfter = cmp("Born", kDate, kGt, "1/1/2019");
    const ConditionRow joinedAfter = cmp("Joined", kDate, kGt, "1/1/2000");
    const ConditionRow bornBefore = cmp("Born", kDate, kLt, "1/1/1900");
    // The trailing underscore is needed because "and" and "or" are operators in C++ and cannot be
    // names.
    const ConditionRow and_ = ConditionRow::link(0);
    const ConditionRow or_ = ConditionRow::link(1);

    // Rows whose Born is no date are still selected by Joined: all but c.
    QTest::newRow("either of two dates")
        << ConditionRows{bornAfter, or_, joinedAfter} << "11" << QStringList{notCompared, notCompared};
    // A single branch needs both dates, so a row lacking either one can never be selected. That
    // leaves a, b and l.
    QTest::newRow("both dates") << ConditionRows{bornAfter, and_, joinedAfter} << "3"
                                << QStringList{leftOut, leftOut};
    // The name selects c although its Born is unreadable, which makes four records and rules out
    // the stronger wording.
    QTest::newRow("a date or a name")
        << ConditionRows{bornAfter, or_, cmp("Name", kText, kEq, "c")} << "4" << QStringList{notCompared};
    // The same condition turned round: the wording must not depend on which branch comes first.
    QTest::newRow("a name or a date")
        << ConditionRows{cmp("Name", kText, kEq, "c"), or_, bornAfter} << "4" << QStringList{notCompared};
    // Born in every branch: none of its rows that hold no date can be selected; Joined in one.
    QTest::newRow("the same field in each branch")
        << ConditionRows{bornAfter, and_, joinedAfter, or_, bornBefore} << "3"
        << QStringList{leftOut, notCompared};
}

void TestUnreadableDates::noteSaysLeftOutOnlyWhereNoBranchCanSelectThem()
{
    QFETCH(ConditionRows, rows);
    QFETCH(QString, detected);
    QFETCH(QStringList, endings);

    const auto stored = lw::condition::toStoredCondition(rows, kUs);
    QVERIFY(stored);
    // As the condition editor and the data-source dialog test it, and as a mailing reads it.
    for (const lw::SqlCondition& condition :
         {lw::condition::toSqlCondition(rows, kUs), lw::condition::sqlFromStoredCondition(*stored)}) {
        ScriptedPrompter prompter;
        // Success is asked for, since otherwise a condition that finds addresses would show no box
        // to read the note from.
        QCOMPARE(lw::checkRecipientsQuery(true, m_db, "Members", "Email", condition), qint16(0));
        QCOMPARE(prompter.asked().size(), 1);
        const QStringList lines = prompter.asked().first().text.split("\r\n");
        // value() gives an empty string when there is no second line, so a short text fails the
        // comparison instead of reading past the list.
        QCOMPARE(lines.value(1), detected + " record(s) detected.");
        QStringList told;
        for (const QString& line : lines) {
            // Each field's note has one line with an example in quotes. Cutting after the closing
            // quote, which stands before a colon, leaves just the ending that starts with ": ".
            if (line.startsWith("for example "))
                told << line.mid(line.indexOf("\":") + 1);
        }
        QCOMPARE(told, endings);
    }
}

void TestUnreadableDates::mailingSaysHowManyAreLeftOutBeforeTheFirstMessage()
{
    ScriptedPrompter prompter;
    ManualClock clock(kStart);
    mailingrun::useQuickSettings(true);
    // The run writes its status columns: a copy of its own.
    const QString copy = m_env.root() + "/mailing.sqlite";
    QVERIFY(QFile::copy(m_db, copy));

    auto transport = std::make_unique<FakeMailTransport>();
    // The engine takes ownership of the transport and the probe, so plain pointers are kept to
    // look at them afterwards. They are valid only as long as the engine lives.
    FakeMailTransport* fake = transport.get();
    auto probe = std::make_unique<ScriptedConnectionProbe>();
    // A closed connection holds the run back after load(), which gives the test a moment to look
    // at the status list before anything is sent.
    probe->answer = lw::ConnectionProbe::Closed;
    ScriptedConnectionProbe* server = probe.get();
    // The stored condition lists field, type, operator and value, divided by "§". Operator 2 is
    // kGt, so this asks for a Born after the start of 2000.
    lw::SendingEngine engine(mailingrun::document(copy, "Members", QStringLiteral("Born§8§2§2000-01-01")), false,
                             QString(), clock, std::move(probe), std::move(transport));
    engine.load();

    // While the window waits for the server, before any message.
    QVERIFY2(tellsOfUnreadableBorn(engine.statusList().lines()), qPrintable(engine.statusList().lines().join('|')));
    QVERIFY(fake->jobs.isEmpty());
    // The user is told, not asked: the mailing goes on by itself.
    QVERIFY(prompter.asked().isEmpty());

    // The server now answers, and only from here on can messages go out.
    server->setState(lw::ConnectionProbe::Connected);
    mailingrun::runToEnd(engine, clock);
    QCOMPARE(engine.endReason(), qint32(lw::kEndFinished));
    // The same rows that the plain query selects for this condition, in table order.
    QCOMPARE(mailingrun::recipientNames(fake->jobs), (QStringList{"a", "b", "l"}));
    // The report at the end says it again.
    QVERIFY2(tellsOfUnreadableBorn(engine.statusList().lines()), qPrintable(engine.statusList().lines().join('|')));
}

QTEST_GUILESS_MAIN(TestUnreadableDates)
#include "test_UnreadableDates.moc"
