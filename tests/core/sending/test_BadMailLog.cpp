/*
 * Checks the log of mails that could not be sent, from the wording of one line to the file on
 * disk. badMailLine builds the text, badMailLogPath picks a file for the day in the program
 * folder, and logBadMail appends the line there and reports a failure through its result and an
 * error text. The tests that write use today's log, so each first puts that path into the state it
 * needs.
 */
#include "sending/BadMailLog.h"

#include "FullDisk.h"
#include "TestEnvironment.h"
#include "text/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <optional>

class TestBadMailLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badMailLine_data();
    void badMailLine();
    void fileNameCarriesDayAndMonth();
    void linesAreAppendedWithCrLf();
    void unwritableLogIsReported_data();
    void unwritableLogIsReported();

private:
    TestEnvironment m_env;
};

void TestBadMailLog::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestBadMailLog::badMailLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<int>("processed");
    QTest::addColumn<QString>("line");

    // Without an explanation the address itself is the fault, and the count of processed records
    // does not appear in the line.
    QTest::newRow("bad address") << "ann.example.org"
                                 << "" << 3 << "Empty or incorrect address : ann.example.org";
    QTest::newRow("empty address") << ""
                                   << "" << 3 << "Empty or incorrect address : ";
    QTest::newRow("failure event") << ""
                                   << "550 5.1.1 unknown user" << 7
                                   << "550 5.1.1 unknown user / Line in database is : 8";
    QTest::newRow("failure event on the first record")
        << ""
        << "Timeout" << 0 << "Timeout / Line in database is : 1";
    QTest::newRow("status columns not written")
        << "Cannot updating database."
        << "disk full" << 4 << "Cannot updating database. disk full / Line in database is : 5";
    // Each entry must stay on one line, so CR and LF are each replaced by a blank, which is why
    // two blanks follow "busy".
    QTest::newRow("line break in the explanation")
        << ""
        << "451 busy\r\ntry later" << 0 << "451 busy  try later / Line in database is : 1";
}

void TestBadMailLog::badMailLine()
{
    QFETCH(QString, address);
    QFETCH(QString, explanation);
    QFETCH(int, processed);
    QFETCH(QString, line);
    QCOMPARE(lw::badMailLine(address, explanation, processed), line);
}

void TestBadMailLog::fileNameCarriesDayAndMonth()
{
    // Day comes before month, both with two digits: 14 December gives 1412 and 5 March 0503. The
    // year is not part of the name.
    QCOMPARE(QFileInfo(lw::badMailLogPath(QDate(2024, 12, 14))).fileName(),
             QStringLiteral("BadMail1412.log"));
    QCOMPARE(QFileInfo(lw::badMailLogPath(QDate(2024, 3, 5))).fileName(), QStringLiteral("BadMail0503.log"));
    QCOMPARE(QFileInfo(lw::badMailLogPath(QDate(2024, 3, 5))).absolutePath(), m_env.programFolder());
}

void TestBadMailLog::linesAreAppendedWithCrLf()
{
    const QString path = lw::badMailLogPath(QDate::currentDate());
    // Text already in the file must survive, and the accented letter below shows that lines are
    // added as UTF-8.
    TestEnvironment::writeFile(path, "earlier line\r\n");
    QVERIFY(lw::logBadMail("bob@", "", 0));
    QVERIFY(lw::logBadMail("", "R\u00e9ponse 554", 1));
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(path)),
             QStringLiteral("earlier line\r\nEmpty or incorrect address : bob@\r\n"
                            "R\u00e9ponse 554 / Line in database is : 2\r\n"));
}

void TestBadMailLog::unwritableLogIsReported_data()
{
    QTest::addColumn<bool>("fullDisk");
    // A folder where the log should be: the file cannot even be opened.
    QTest::newRow("folder in its place") << false;
    // A disk with no room left: opening works, the line is lost when it is written out.
    QTest::newRow("full disk") << true;
}

void TestBadMailLog::unwritableLogIsReported()
{
    QFETCH(bool, fullDisk);
    const QString path = lw::badMailLogPath(QDate::currentDate());
    // The previous test leaves a log here, and mkpath cannot create a folder where a file exists.
    QFile::remove(path);
    std::optional<FullDisk> disk;
    if (fullDisk)
        disk.emplace(path);
    else
        QVERIFY(QDir().mkpath(path));
    QString error;
    QVERIFY(!lw::logBadMail("x", "", 0, &error));
    QVERIFY(!error.isEmpty());
    if (fullDisk) {
        // The full disk shows up only when the line is written out, so a log that checked just the
        // opening would report success.
        QCOMPARE(error, FullDisk::reason());
        // The simulated full disk is ended before its path is removed.
        disk.reset();
        QFile::remove(path);
    } else {
        QDir(path).removeRecursively();
    }
}

QTEST_GUILESS_MAIN(TestBadMailLog)
#include "test_BadMailLog.moc"
