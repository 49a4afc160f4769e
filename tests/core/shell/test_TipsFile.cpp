/*
 * Checks how the tips file is created, read and left alone, and how a tip becomes display text.
 * The tests put a file, a link or nothing at the tip file path, call loadTips, and compare the
 * returned tips with what is then on disk. A missing or empty file is filled with the built-in
 * tips of the given language, whereas a file with content or a link stays as it was. The optional
 * notice says why a file was used only in part or not at all. displayText needs no file.
 */
#include "shell/TipsFile.h"

#include "common/ProgramFolder.h"

#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

class TestTipsFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just around each test function, so
    // a file left by one row does not reach the next.
    void init();
    void cleanup();
    void missingFileIsWrittenWithTheProgramsTips_data();
    void missingFileIsWrittenWithTheProgramsTips();
    void emptyFileCountsAsMissing();
    void unknownLanguageWritesNothing();
    void existingFileIsReadLineByLine_data();
    void existingFileIsReadLineByLine();
    void writingReplacesAnEditedFile();
    void linkInPlaceOfTheFileIsLeftAlone_data();
    void linkInPlaceOfTheFileIsLeftAlone();
    void oversizedFileIsReadOnlyInPart_data();
    void oversizedFileIsReadOnlyInPart();
    void displayText_data();
    void displayText();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestTipsFile::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // The tip file can only be created or linked in a folder that exists. If this check fails, Qt
    // Test skips the test function instead of running it without the folder.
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
    // Shows that the tips below can't come from a file that was already there.
    QVERIFY(!QFile::exists(path));

    const QStringList tips = lw::loadTips(path, language);
    QCOMPARE(tips.size(), 21);
    QCOMPARE(tips.first(), first);
    QCOMPARE(tips.last(), last);

    const QByteArray bytes = TestEnvironment::readFile(path);
    QCOMPARE(bytes.count("\r\n"), 21);
    QVERIFY(bytes.endsWith("\r\n"));
    // The count of LF equals the count of CR LF, so no line ends in a lone LF.
    QCOMPARE(bytes.count('\n'), 21);
    // The break after the last tip makes split return a 22nd, empty piece, which mid drops.
    QCOMPARE(QString::fromUtf8(bytes).split("\r\n").mid(0, 21), tips);
}

// A file of zero bytes holds no tips to preserve, so it is filled like a missing one. The second
// check reads the disk, as the returned list alone would not prove that the file was written.
void TestTipsFile::emptyFileCountsAsMissing()
{
    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), {});
    QCOMPARE(lw::loadTips(path, 1).size(), 21);
    QVERIFY(TestEnvironment::readFile(path).startsWith("You can to updating"));
}

// Language 2 has no built-in tips. Writing then reports failure and creates no file, and loading
// returns an empty list, so callers must cope with having no tip at all.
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
    // A break ends a tip and does not start another, so this gives the same two tips as the row
    // above.
    QTest::newRow("no break after the last") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("LF, as Linux editors save") << QByteArray("one\ntwo\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    // The empty line keeps its place in the list, so "three" stays at index 2.
    QTest::newRow("empty line is an empty tip") << QByteArray("one\r\n\r\nthree\r\n")
                                                << QStringList{"one", "", "three"};
    QTest::newRow("single tip") << QByteArray("only|one") << QStringList{"only|one"};
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\r\n") << QStringList{QString::fromUtf8("café")};
    // The byte e9 followed by a blank is not valid UTF-8, so the text is read as Windows-1252
    // instead. The byte 80 tells that apart from Latin-1, where it would be a control character
    // and not the euro sign.
    QTest::newRow("Windows-1252 of earlier versions")
        << QByteArray("caf\xe9 \x80\r\n") << QStringList{QString::fromUtf8("café €")};
}

void TestTipsFile::existingFileIsReadLineByLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tips);

    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), bytes);
    // Starts with some text so that the check for an empty notice proves that loadTips cleared it.
    QString notice = "not set";
    QCOMPARE(lw::loadTips(path, 1, &notice), tips);
    QCOMPARE(notice, QString());                      // the whole file was read
    QCOMPARE(TestEnvironment::readFile(path), bytes); // a file with tips is never rewritten
}

void TestTipsFile::writingReplacesAnEditedFile()
{
    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), QByteArray(5000, 'x') + "\r\n");
    QVERIFY(lw::writeTipFile(path, 1));
    // Anything left of the old 5000-character line would make the tips read back differ from the
    // built-in ones.
    QCOMPARE(lw::loadTips(path, 1), lw::builtInTips(1));
    // Equal counts mean that a tip position valid in one language is valid in the other.
    QCOMPARE(lw::builtInTips(1).size(), lw::builtInTips(0).size());
}

void TestTipsFile::linkInPlaceOfTheFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("target"); // what the link leads to
    // An empty file is normally filled with tips. Doing that through the link would write into the
    // file it leads to.
    QTest::newRow("link to an empty file") << QByteArray();
    QTest::newRow("link to a file elsewhere") << QByteArray("the user's own notes\r\n");
}

void TestTipsFile::linkInPlaceOfTheFileIsLeftAlone()
{
    QFETCH(QByteArray, target);
    const QString elsewhere = TestEnvironment::writeFile(m_env->root() + "/elsewhere/notes.txt", target);
    const QString path = lw::tipFilePath();
    QVERIFY(QFile::link(elsewhere, path));

    QString notice;
    const QStringList tips = lw::loadTips(path, 1, &notice);
    // The first check shows that nothing was written through the link, the second that the link
    // was not replaced by a plain file.
    QCOMPARE(TestEnvironment::readFile(elsewhere), target);
    QVERIFY(QFileInfo(path).isSymLink());
    // The program's own tips stand in, and the user is told why the file was not used.
    QCOMPARE(tips, lw::builtInTips(1));
    QVERIFY2(notice.contains(path) && notice.contains("link"), qPrintable(notice));
}

void TestTipsFile::oversizedFileIsReadOnlyInPart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tipCount");
    QTest::addColumn<QString>("firstTip"); // its start
    QTest::addColumn<QString>("notice");   // part of it
    const QByteArray longLine(5 * 1024 * 1024, 'x');
    QTest::newRow("one line of 5 MB") << longLine << 1 << "xxxx"
                                      << "only its first 256 KB were read";
    QTest::newRow("a tip, then one line of 5 MB") << "A real tip\r\n" + longLine << 2 << "A real tip"
                                                  << "only its first 256 KB were read";
    // The 3000 characters are far below the read limit, so only the limit on a single tip applies
    // here.
    QTest::newRow("a line longer than a tip") << "short\r\n" + QByteArray(3000, 'y') + "\r\n"
                                              << 2 << "short"
                                              << "cut short";
    // 40000 lines of two bytes make 80000 bytes, well under 256 KB, so the limit on the number of
    // tips is what stops the reading.
    QByteArray manyLines;
    for (int i = 0; i < 40000; ++i)
        manyLines += "t\n";
    QTest::newRow("more tips than a position can count") << manyLines << lw::kTipCountLimit << "t"
                                                         << "first 32767 tips";
    // The cut falls inside a two-byte character: the text before it is still read as UTF-8.
    QByteArray accents = "caf\xc3\xa9 ";
    while (accents.size() < lw::kTipsFileReadLimit)
        accents += "\xc3\xa9";
    // After "xcafé " the two-byte characters start at offsets 7, 9, 11 and so on, so an even limit
    // of 256 KB cuts between the two bytes of one. Reading the rest as Windows-1252 would turn the
    // é of the expected start into two characters.
    QTest::newRow("cut inside a character")
        << "x" + accents + "\xc3\xa9" << 1 << QString::fromUtf8("xcafé") << "256 KB";
}

void TestTipsFile::oversizedFileIsReadOnlyInPart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, tipCount);
    QFETCH(QString, firstTip);
    QFETCH(QString, notice);

    const QString path = TestEnvironment::writeFile(lw::tipFilePath(), bytes);
    QElapsedTimer timer;
    // Started after the file is written, so the two seconds cover loading alone and not the
    // set-up.
    timer.start();
    QString said;
    const QStringList tips = lw::loadTips(path, 1, &said);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(tips.size(), tipCount);
    QVERIFY2(tips.first().startsWith(firstTip), qPrintable(tips.first().left(40)));
    for (const QString& tip : tips)
        QVERIFY(tip.size() <= lw::kTipLengthLimit);
    QVERIFY2(said.contains(notice), qPrintable(said));
    QCOMPARE(TestEnvironment::readFile(path), bytes); // never rewritten
}

void TestTipsFile::displayText_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no bar") << "plain tip" << "plain tip";
    QTest::newRow("one bar") << "first|second" << "first\r\nsecond";
    // Each bar gives its own CR LF and neighbours are not merged. The built-in tips rely on this
    // to put an empty line between their two parts.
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
