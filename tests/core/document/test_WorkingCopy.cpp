#include "document/WorkingCopy.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

class TestWorkingCopy : public QObject
{
    Q_OBJECT

private slots:
    void namesFollowTheDayAndSkipTakenOnes();
    void linksAndSpecialFilesAreNeverFree();
    void emlTwinReplacesTheExtensionOnly_data();
    void emlTwinReplacesTheExtensionOnly();
    void oldFilesAreDeletedAndOthersKept();
};

void TestWorkingCopy::namesFollowTheDayAndSkipTakenOnes()
{
    QTemporaryDir dir;
    const QDate day(2026, 2, 14);
    TestEnvironment::writeFile(dir.filePath("temp~0214_1.htm"), "taken");
    const QString first = workingcopy::reserve(dir.path(), day);
    const QString second = workingcopy::reserve(dir.path(), day);
    QCOMPARE(first, dir.path() + "/temp~0214.htm");
    QCOMPARE(second, dir.path() + "/temp~0214_2.htm");
    workingcopy::release(first);
    QCOMPARE(workingcopy::reserve(dir.path(), day), first);
    workingcopy::release(first);
    workingcopy::release(second);
}

void TestWorkingCopy::linksAndSpecialFilesAreNeverFree()
{
    // An empty file counts as a leftover copy, free to take; a link to one, a link leading
    // nowhere or a folder is no copy of the program's and is passed over.
    QTemporaryDir dir;
    const QDate day(2026, 2, 14);
    const QString empty = TestEnvironment::writeFile(dir.filePath("elsewhere/empty"), {});
    QVERIFY(QFile::link(empty, dir.filePath("temp~0214.htm")));
    QVERIFY(QFile::link(dir.filePath("elsewhere/none"), dir.filePath("temp~0214_1.htm")));
    QVERIFY(QDir(dir.path()).mkdir("temp~0214_2.htm"));
    const QString taken = workingcopy::reserve(dir.path(), day);
    QCOMPARE(taken, dir.path() + "/temp~0214_3.htm");
    workingcopy::release(taken);
}

void TestWorkingCopy::emlTwinReplacesTheExtensionOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("twin");
    QTest::newRow("plain") << "/home/u/TempHtmFile/temp~0214.htm"
                           << "/home/u/TempHtmFile/temp~0214.eml";
    QTest::newRow(".htm in a folder name") << "/home/u/my.htm.files/temp~0214_3.htm"
                                           << "/home/u/my.htm.files/temp~0214_3.eml";
    QTest::newRow("dot in folder, none in name") << "/a.b/temp"
                                                 << "/a.b/temp.eml";
}

void TestWorkingCopy::emlTwinReplacesTheExtensionOnly()
{
    QFETCH(QString, path);
    QFETCH(QString, twin);
    QCOMPARE(workingcopy::emlTwin(path), twin);
}

void TestWorkingCopy::oldFilesAreDeletedAndOthersKept()
{
    QTemporaryDir dir;
    const QDate today(2026, 12, 17);
    const QStringList gone = {"temp~1216.htm", "temp~1216_4.htm", "temp~1216.eml", "temp~0101_1.htm"};
    const QStringList kept = {"temp~1217.htm",
                              "temp~1217_2.eml",
                              "Temp~ex.htm",
                              "ColorCode1.htm",
                              "temp~1215.htm" /* open document */,
                              "temp~1215.eml" /* its twin */};
    for (const QString& name : gone + kept)
        TestEnvironment::writeFile(dir.filePath(name), "x");
    QFile::setPermissions(dir.filePath("temp~1216_4.htm"), QFileDevice::ReadOwner); // read-only goes too
    QDir(dir.path()).mkdir("temp~1101");
    const QString open = workingcopy::reserve(dir.path(), QDate(2026, 12, 15));
    QCOMPARE(open, dir.filePath("temp~1215_1.htm")); // temp~1215.htm is not empty
    workingcopy::release(open);
    // Pretend the document that owns temp~1215.htm is still open.
    QFile::remove(dir.filePath("temp~1215.htm"));
    const QString owned = workingcopy::reserve(dir.path(), QDate(2026, 12, 15));
    TestEnvironment::writeFile(owned, "x");

    QCOMPARE(workingcopy::deleteOldFiles(dir.path(), today), gone.size());
    for (const QString& name : gone)
        QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(QDir(dir.filePath("temp~1101")).exists());
    workingcopy::release(owned);
}

QTEST_GUILESS_MAIN(TestWorkingCopy)
#include "test_WorkingCopy.moc"
