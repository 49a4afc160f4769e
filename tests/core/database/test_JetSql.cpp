/*
 * Checks, row by row, how Jet SQL text is turned into SQL that SQLite takes, and how three small
 * helpers map declared column types to codes, put names in brackets and read yes/no values. Qt
 * Test calls each _data slot first, then runs the slot of the same name once per row, with the
 * row's values fetched by column name. The rows share no state and no database is opened, so a
 * result is judged purely as text or value. The SQL is compared as an exact string, blanks and
 * letter case included.
 */
#include "database/JetSql.h"

#include <QTest>

using namespace lw;

class TestJetSql : public QObject
{
    Q_OBJECT

private slots:
    void translate_data();
    void translate();
    void refusesBrokenStatements_data();
    void refusesBrokenStatements();
    void typeCodes_data();
    void typeCodes();
    void bracket_data();
    void bracket();
    void yesNoValues_data();
    void yesNoValues();
};

void TestJetSql::translate_data()
{
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");

    QTest::newRow("delete star") << "DELETE * FROM LibTag" << "DELETE FROM LibTag";
    // The star goes with the blanks on one side of it, so two blanks remain. The keyword's case is
    // kept, and x=1 gains no COLLATE because it compares with a number.
    QTest::newRow("delete star lower case") << "delete  *  from [My Table] where x=1"
                                            << "delete  from [My Table] where x=1";
    // Slashed dates are read month first, and a date without a time gets midnight, so #9/13/2006#
    // becomes '2006-09-13 00:00:00'.
    QTest::newRow("date m/d/yyyy") << "INSERT INTO t VALUES (#9/13/2006#)"
                                   << "INSERT INTO t VALUES ('2006-09-13 00:00:00')";
    // The date turns into quoted text, so a comparison with it gets the same collation as one with
    // any other text.
    QTest::newRow("date iso with time") << "SELECT * FROM t WHERE d > #2006-09-13 14:05:09#"
                                        << "SELECT * FROM t WHERE d > '2006-09-13 14:05:09' COLLATE LetterwindNoCase";
    // 13 cannot be a month, so the order flips to day first. A date that fits both ways stays
    // month first: 1/2/05 below is 2 January.
    QTest::newRow("date day first when only that fits") << "SELECT #13/09/2006#" << "SELECT '2006-09-13 00:00:00'";
    // The century depends on the two digits: 05 gives 2005 and 85 gives 1985.
    QTest::newRow("two-digit year") << "SELECT #1/2/05#, #1/2/85#"
                                    << "SELECT '2005-01-02 00:00:00', '1985-01-02 00:00:00'";
    // 3:04 PM becomes 15:04, and the seconds left out are written as 00.
    QTest::newRow("12-hour clock") << "SELECT #1/2/2005 3:04 PM#" << "SELECT '2005-01-02 15:04:00'";
    QTest::newRow("true and false") << "UPDATE t SET a=True, b=false" << "UPDATE t SET a=-1, b=0";
    QTest::newRow("true inside text and names untouched")
        << "SELECT [True] FROM t WHERE n = 'True'" << "SELECT [True] FROM t WHERE n = 'True' COLLATE LetterwindNoCase";
    // The quoting style changes, so the escapes must change too: a doubled double quote shrinks to
    // one, while the single quote in it's has to be doubled.
    QTest::newRow("double-quoted text") << "SELECT * FROM t WHERE n <> \"it's \"\"x\"\"\""
                                        << "SELECT * FROM t WHERE n <> 'it''s \"x\"' COLLATE LetterwindNoCase";
    QTest::newRow("hash inside text is not a date") << "SELECT * FROM t WHERE c = '#ff0000'"
                                                    << "SELECT * FROM t WHERE c = '#ff0000' COLLATE LetterwindNoCase";
    // The parameter's value is unknown while translating, so the collation is added in case text
    // is bound.
    QTest::newRow("parameter compared") << "SELECT * FROM Version WHERE NumVersion = ?"
                                        << "SELECT * FROM Version WHERE NumVersion = ? COLLATE LetterwindNoCase";
    // A view is stored in the database file, and LetterwindNoCase exists just where a program has
    // registered it. NOCASE is built into SQLite, so the view also runs elsewhere.
    QTest::newRow("a view keeps a comparison every tool can run")
        << "CREATE VIEW v AS SELECT * FROM t WHERE n = 'x'"
        << "CREATE VIEW v AS SELECT * FROM t WHERE n = 'x' COLLATE NOCASE";
    QTest::newRow("values list not compared") << "INSERT INTO t (a,b) VALUES (?, 'x')"
                                              << "INSERT INTO t (a,b) VALUES (?, 'x')";
    // AUTOINCREMENT becomes plain INTEGER, since in SQLite an INTEGER PRIMARY KEY column numbers
    // its rows by itself. TEXT(100) and CURRENCY pass through unchanged.
    QTest::newRow("create table types")
        << "CREATE TABLE CheckPop (NumMail AUTOINCREMENT CONSTRAINT NumMail PRIMARY KEY, DateStart DATE, "
           "Subject MEMO, TableInBase TEXT(100), isBadAddress YESNO, n INTEGER, s SHORT, c CURRENCY)"
        << "CREATE TABLE CheckPop (NumMail INTEGER CONSTRAINT NumMail PRIMARY KEY, DateStart DATETIME, "
           "Subject LONGTEXT, TableInBase TEXT(100), isBadAddress BOOLEAN, n INTEGER, s SMALLINT, c CURRENCY)";
    // Translation goes by place, not by word: in "Memo MEMO" the first word is the column's name
    // and stays, the second is its type and changes.
    QTest::newRow("column named like a type keeps its name")
        << "CREATE TABLE t ([Date] DATE, Memo MEMO)" << "CREATE TABLE t ([Date] DATETIME, Memo LONGTEXT)";
    QTest::newRow("add column") << "ALTER TABLE [Clients] ADD COLUMN TavIsSent YESNO"
                                << "ALTER TABLE [Clients] ADD COLUMN TavIsSent BOOLEAN";
    QTest::newRow("add column without keyword") << "ALTER TABLE c ADD TavDateSent DATE"
                                                << "ALTER TABLE c ADD TavDateSent DATETIME";
}

void TestJetSql::translate()
{
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    const jet::Translation t = jet::translate(jet);
    // Checked before the SQL is compared, so an unexpected refusal shows the translator's own
    // message.
    QVERIFY2(t.ok(), qPrintable(t.error));
    QCOMPARE(t.sql, sqlite);
}

void TestJetSql::refusesBrokenStatements_data()
{
    QTest::addColumn<QString>("jet");
    QTest::newRow("open text") << "SELECT * FROM t WHERE a = 'abc";
    QTest::newRow("open name") << "SELECT * FROM [t";
    // This date fits neither order: February has no day 30, and there is no month 30.
    QTest::newRow("impossible date") << "SELECT #2/30/2006#";
    QTest::newRow("not a date") << "SELECT #soon#";
}

void TestJetSql::refusesBrokenStatements()
{
    QFETCH(QString, jet);
    QVERIFY(!jet::translate(jet).ok());
}

void TestJetSql::typeCodes_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<int>("code");
    // Types this program writes (after translation) and types other SQLite tools write.
    QTest::newRow("boolean") << "BOOLEAN" << 1;
    QTest::newRow("tinyint") << "TINYINT" << 2;
    QTest::newRow("smallint") << "SMALLINT" << 3;
    QTest::newRow("integer") << "INTEGER" << 4;
    QTest::newRow("bigint") << "BIGINT" << 4;
    QTest::newRow("currency") << "CURRENCY" << 5;
    QTest::newRow("single") << "FLOAT4" << 6;
    QTest::newRow("double") << "DOUBLE" << 7;
    // SQLite keeps REAL in eight bytes, so it shares the code of DOUBLE and not that of FLOAT4.
    QTest::newRow("sqlite real") << "REAL" << 7;
    QTest::newRow("datetime") << "DATETIME" << 8;
    QTest::newRow("date") << "date" << 8;
    // The size in parentheses has no influence on the code.
    QTest::newRow("text with size") << "TEXT(50)" << 10;
    QTest::newRow("varchar") << "VARCHAR(255)" << 10;
    // SQLite allows a column without a declared type; it is reported like text.
    QTest::newRow("untyped") << "" << 10;
    QTest::newRow("memo") << "LONGTEXT" << 12;
    QTest::newRow("decimal") << "DECIMAL(10,2)" << 20;
    QTest::newRow("numeric") << "NUMERIC" << 20;
    // The name as a whole is not in the other rows, but it contains INT, which is also how SQLite
    // itself gives such a column integer affinity.
    QTest::newRow("unknown with int") << "UNSIGNED BIG INT" << 4;
}

void TestJetSql::typeCodes()
{
    QFETCH(QString, declared);
    QFETCH(int, code);
    QCOMPARE(jet::typeCode(declared), code);
}

void TestJetSql::bracket_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("plain") << "Email" << "[Email]";
    QTest::newRow("blank and accent") << QString::fromUtf8("Prénom client") << QString::fromUtf8("[Prénom client]");
    // Inside brackets this name would end at its own "]" and the rest would be read as SQL, so it
    // must be refused and not wrapped.
    QTest::newRow("closing bracket") << "a] ; DROP TABLE t; --" << "";
    QTest::newRow("opening bracket") << "a[b" << "";
    QTest::newRow("line break") << "a\nb" << "";
    QTest::newRow("empty") << "" << "";
}

void TestJetSql::bracket()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // A refusal comes back as an empty optional; value_or turns it into the empty string that the
    // expected column uses for "refused".
    QCOMPARE(jet::bracket(name).value_or(QString()), expected);
}

void TestJetSql::yesNoValues_data()
{
    // The column holds QVariant because the answer depends on the stored type as well as on the
    // value: number, text, blob or Null.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("yes");
    QTest::newRow("-1 of this program") << QVariant(-1) << true;
    QTest::newRow("1 of other tools") << QVariant(qlonglong(1)) << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("Null") << QVariant() << false;
    // The byte is the character 1, yet a blob is not read as text, so the answer is no.
    QTest::newRow("a blob") << QVariant(QByteArray("1")) << false;
    QTest::newRow("True in any case, blanks around") << QVariant(QStringLiteral(" tRUE ")) << true;
    QTest::newRow("False") << QVariant(QStringLiteral("False")) << false;
    QTest::newRow("text of a number") << QVariant(QStringLiteral("-1")) << true;
    // The digits before the exponent are all 0, so the number is 0 whatever its sign and exponent.
    QTest::newRow("text of 0 with a point and exponent") << QVariant(QStringLiteral("-0.0e5")) << false;
    QTest::newRow("a point first") << QVariant(QStringLiteral(".5")) << true;
    // Numbers too large or too small for a double are still not 0.
    QTest::newRow("too large for a double") << QVariant(QStringLiteral("1e999")) << true;
    QTest::newRow("too small for a double") << QVariant(QStringLiteral("1e-999")) << true;
    // A double reader takes these; no table holds them as numbers.
    QTest::newRow("inf") << QVariant(QStringLiteral("inf")) << false;
    QTest::newRow("nan") << QVariant(QStringLiteral("nan")) << false;
    QTest::newRow("hexadecimal") << QVariant(QStringLiteral("0x1")) << false;
    QTest::newRow("a comma") << QVariant(QStringLiteral("1,0")) << false;
    // This is a variant that holds an empty string, unlike the Null row, whose variant holds
    // nothing.
    QTest::newRow("empty") << QVariant(QString()) << false;
}

void TestJetSql::yesNoValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, yes);
    QCOMPARE(jet::isYes(value), yes);
}

QTEST_APPLESS_MAIN(TestJetSql)
#include "test_JetSql.moc"
