/*
 * Checks how the reply of a database test, a code and a detail parted by a semicolon, turns into
 * what the user sees of a data source. Each row of testResults_data() pairs a condition with such
 * a reply; testResults() passes both through LoadedDataSource::fromTestResult() and compares
 * visibility, warning and title. The language is set to English before the first row, because the
 * titles are compared word for word.
 */
#include "document/LoadedDataSource.h"
#include "document/MailDocumentData.h"

#include "text/TextTable.h"

#include <QtTest>

using namespace lw;

class TestLoadedDataSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testResults_data();
    void testResults();
    void caption();
};

void TestLoadedDataSource::initTestCase()
{
    text::setCurrentLanguage(text::Language::English);
}

void TestLoadedDataSource::testResults_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("title");

    QTest::newRow("addresses selected") << " WHERE [Age]> 30 "
                                        << "0;12" << true << false << "";
    QTest::newRow("no condition, nobody selected") << ""
                                                   << "0;0" << true << false << "";
    // The condition decides here: "0;0" warns when one is set, while the same reply without one,
    // in the row above, stays silent.
    QTest::newRow("condition selects nobody") << " WHERE [Age]> 30 "
                                              << "0;0" << true << true << "";
    QTest::newRow("count unreadable") << " WHERE [Age]> 30 "
                                      << "0;" << true << true << "";
    QTest::newRow("database out of reach")
        << " WHERE [Age]> 30 "
        << "-2;unable to open database file" << false << true << "Connection was failed.";
    QTest::newRow("condition not valid")
        << " WHERE [Age]> 30 "
        << "-1;no such column: Age\r\n\r\nSelect ..." << false << true << "Filter error.";
    // Without a condition the failed connection only hides the source; there is no warning and no
    // title.
    QTest::newRow("no condition, database out of reach") << ""
                                                         << "-2;unable to open" << false << false << "";
}

void TestLoadedDataSource::testResults()
{
    QFETCH(QString, condition);
    QFETCH(QString, result);
    QFETCH(bool, shown);
    QFETCH(bool, warned);
    QFETCH(QString, title);

    MailDocumentData doc;
    doc.m_databasePath = "/home/u/clients.db";
    doc.m_databaseTable = "Clients";
    doc.m_emailField = "Email";
    doc.m_sqlCondition = condition;
    const LoadedDataSource loaded = LoadedDataSource::fromTestResult(doc, result);
    QCOMPARE(loaded.isShown, shown);
    QCOMPARE(!loaded.warning.isEmpty(), warned);
    QCOMPARE(loaded.warningTitle, title);
    // The engine's own words reach the user.
    if (warned && !shown)
        QVERIFY(loaded.warning.contains(result.mid(result.indexOf(';') + 1)));
}

void TestLoadedDataSource::caption()
{
    MailDocumentData doc;
    doc.m_databasePath = "/home/u/data/clients.db";
    doc.m_databaseTable = "Clients";
    doc.m_emailField = "Email";
    // The path is cut to its file name, so /home/u/data/clients.db shows as clients.db; CR LF
    // parts the lines.
    QCOMPARE(LoadedDataSource::fromTestResult(doc, "0;3").caption,
             QString("Source : clients.db\r\nTable : Clients\r\nField : Email"));
}

QTEST_GUILESS_MAIN(TestLoadedDataSource)
#include "test_LoadedDataSource.moc"
