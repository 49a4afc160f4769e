#include "shell/TipsFile.h"

#include "common/ProgramFolder.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QtTest>

class TestTipsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missingFileIsWrittenWithTheProgramsTips_data();
    void missingFileIsWrittenWithTheProgramsTips();
    void emptyFileCountsAsMissing();
    void unknownLanguageWritesNothing();
    void existingFileIsReadLineByLine_data();
    void existingFileIsReadLineByLine();
    void writingReplacesAnEditedFile();
    void displayText_data();
    void displayText();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestTipsFile::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(lw::ensureProgramFolder());
}

void TestTipsFile::cleanup()
{
    m_env.reset();
}

void TestTipsFile::missingFileIsWrittenWithTheProgramsTips_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("English")
        << 1 << "You can to updating your database during sending. || Check this case in Set-up option."
        << "You can set a priority level to your mails.||Select the priority level in the priority list in "
           "the mails editor.";
    QTest::newRow("French")
        << 0 << QString::fromUtf8("Vous pouvez mettre à jour votre base de données pendant l'envoi. || "
                                  "Cochez cette case dans les options.")
        << QString::fromUtf8("Vous pouvez donner un niveau de priorité à vos e-mails.||Choisissez le niveau "
                             "de priorité dans la liste des priorités de l'éditeur d'e-mails.");
}

void TestTipsFile::missingFileIsWrittenWithTheProgramsTips()
{
    QFETCH(int, language);
    QFETCH(QString, first);
    QFETCH(QString, last);

    const QString path = lw::tipFilePath();
    QCOMPARE(path, m_env->programFolder() + "/TipOfDay.txt");
    QVERIFY(!QFile::exists(path));

    const QStringList tips = lw::loadTips(path, language);
    QCOMPARE(tips.size(), 21);
    QCOMPARE(tips.first(), first);
    QCOMPARE(tips.last(), last);

    const QByteArray bytes = TestEnvironment::readFile(path);
    QCOMPARE(bytes.count("\r\n"), 21);
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), 21);
    QCOMPARE(QString::fromUtf8(bytes).split("\r\n").mid(0, 21), tips);
}

void TestTipsFile::emptyFileCountsAsMissing()
{
    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), {});
    QCOMPARE(lw::loadTips(path, 1).size(), 21);
    QVERIFY(TestEnvironment::readFile(path).startsWith("You can to updating"));
}

void TestTipsFile::unknownLanguageWritesNothing()
{
    const QString path = lw::tipFilePath();
    QVERIFY(lw::builtInTips(2).isEmpty());
    QVERIFY(!lw::writeTipFile(path, 2));
    QVERIFY(!QFile::exists(path));
    QVERIFY(lw::loadTips(path, 2).isEmpty());
}

void TestTipsFile::existingFileIsReadLineByLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("tips");
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("no break after the last") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("LF, as Linux editors save") << QByteArray("one\ntwo\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    QTest::newRow("empty line is an empty tip") << QByteArray("one\r\n\r\nthree\r\n")
                                                << QStringList{"one", "", "three"};
    QTest::newRow("single tip") << QByteArray("only|one") << QStringList{"only|one"};
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\r\n") << QStringList{QString::fromUtf8("café")};
    QTest::newRow("Windows-1252 of earlier versions")
        << QByteArray("caf\xe9 \x80\r\n") << QStringList{QString::fromUtf8("café €")};
}

void TestTipsFile::existingFileIsReadLineByLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tips);

    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), bytes);
    QCOMPARE(lw::loadTips(path, 1), tips);
    QCOMPARE(TestEnvironment::readFile(path), bytes); // a file with tips is never rewritten
}

void TestTipsFile::writingReplacesAnEditedFile()
{
    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), QByteArray(5000, 'x') + "\r\n");
    QVERIFY(lw::writeTipFile(path, 1));
    QCOMPARE(lw::loadTips(path, 1), lw::builtInTips(1));
    QCOMPARE(lw::builtInTips(1).size(), lw::builtInTips(0).size());
}

void TestTipsFile::displayText_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no bar") << "plain tip" << "plain tip";
    QTest::newRow("one bar") << "first|second" << "first\r\nsecond";
    QTest::newRow("two bars give an empty line") << "first||second" << "first\r\n\r\nsecond";
    QTest::newRow("bar at the ends") << "|middle|" << "\r\nmiddle\r\n";
    QTest::newRow("empty") << "" << "";
}

void TestTipsFile::displayText()
{
    QFETCH(QString, tip);
    QFETCH(QString, shown);
    QCOMPARE(lw::tipDisplayText(tip), shown);
}

QTEST_GUILESS_MAIN(TestTipsFile)
#include "test_TipsFile.moc"
