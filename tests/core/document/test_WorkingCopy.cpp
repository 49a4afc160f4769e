/*
 * Checks how working copies of a document get their file names in a folder, how those names are
 * held and given back, and which old copies are later cleared away. A name comes from the month
 * and day, with a numbered suffix when it is taken; reserve holds it until release is called with
 * the same path. deleteOldFiles must respect names still held and must touch nothing reached
 * through a link. Tests therefore release what they reserve, so that no name stays held for a
 * later test.
 */
#include "document/WorkingCopy.h"

#include "TestEnvironment.h"
#include "common/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
    void deletingOldFilesNeverActsThroughALink_data();
    void deletingOldFilesNeverActsThroughALink();
};

void TestWorkingCopy::namesFollowTheDayAndSkipTakenOnes()
{
    QTemporaryDir dir;
    const QDate day(2026, 2, 14);
    // The suffixed name is occupied by a file with content, so the two reservations must step
    // around it: 14 February gives temp~0214.htm first, and the second call passes over _1 and
    // lands on _2.
    TestEnvironment::writeFile(dir.filePath("temp~0214_1.htm"), "taken");
    const QString first = workingcopy::reserve(dir.path(), day);
    const QString second = workingcopy::reserve(dir.path(), day);
    QCOMPARE(first, dir.path() + "/temp~0214.htm");
    QCOMPARE(second, dir.path() + "/temp~0214_2.htm");
    workingcopy::release(first);
    // Once released, the lowest name is offered again, although the second reservation is still
    // held.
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
    // A size check that follows the link would see an empty file here and wrongly take the name as
    // free.
    QVERIFY(QFile::link(empty, dir.filePath("temp~0214.htm")));
    // QFile::exists is false for a link whose target is missing, so an existence check alone would
    // take this name as free as well.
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
    // Replacing the first or every ".htm" in the path would damage the folder name; only the
    // ending of the file name may change.
    QTest::newRow(".htm in a folder name") << "/home/u/my.htm.files/temp~0214_3.htm"
                                           << "/home/u/my.htm.files/temp~0214_3.eml";
    // The last dot of the whole path belongs to the folder here. Cutting at it would give
    // "/a.eml", so the dot has to be looked for in the file name alone.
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
    // A folder whose name starts like an old copy must neither be removed nor counted.
    QDir(dir.path()).mkdir("temp~1101");
    const QString open = workingcopy::reserve(dir.path(), QDate(2026, 12, 15));
    QCOMPARE(open, dir.filePath("temp~1215_1.htm")); // temp~1215.htm is not empty
    workingcopy::release(open);
    // Pretend the document that owns temp~1215.htm is still open.
    QFile::remove(dir.filePath("temp~1215.htm"));
    // With the earlier file gone, reserve hands out temp~1215.htm itself and the reservation stays
    // held during the clean-up. That hold is what protects both this file and its .eml twin, as
    // their date alone would make them old.
    const QString owned = workingcopy::reserve(dir.path(), QDate(2026, 12, 15));
    TestEnvironment::writeFile(owned, "x");

    // The return value counts files actually deleted, here the four names in gone.
    QCOMPARE(workingcopy::deleteOldFiles(dir.path(), today), gone.size());
    for (const QString& name : gone)
        QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(QDir(dir.filePath("temp~1101")).exists());
    workingcopy::release(owned);
}

void TestWorkingCopy::deletingOldFilesNeverActsThroughALink_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("an old copy that is a link to a read-only file") << "copy";
    QTest::newRow("the temporary folder that is a link") << "folder";
    QTest::newRow("an old copy that is a pipe") << "pipe";
}

void TestWorkingCopy::deletingOldFilesNeverActsThroughALink()
{
    QFETCH(QString, link);
    TestEnvironment env;
    const QString temp = tempHtmFolder();
    QVERIFY(QDir().mkpath(env.programFolder()));
    // Another folder of the user's, with a file the program never wrote.
    const QString outside = env.root() + "/outside";
    // The name fits the pattern of an old copy on purpose: if the folder link were followed, this
    // file would be deleted.
    const QString outsideFile = TestEnvironment::writeFile(outside + "/temp~0101.htm", "the user's");
    QVERIFY(QFile::setPermissions(outsideFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther)); // 444
    // The temporary folder is not created before this point, because in the folder case a link has
    // to take its place.
    if (link == "folder") {
        QVERIFY(QFile::link(outside, temp));
    } else {
        QVERIFY(QDir().mkpath(temp));
        if (link == "copy")
            QVERIFY(QFile::link(outsideFile, temp + "/temp~0102.htm"));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(temp + "/temp~0102.htm").constData(), 0600), 0);
        // An ordinary old copy beside the link or pipe shows that the clean-up really ran and went
        // on past the entry it must leave alone. In the folder case it lands in the outside folder
        // through the link and must survive.
        TestEnvironment::writeFile(temp + "/temp~0103.htm", "an old copy");
    }

    const int deleted = workingcopy::deleteOldFiles(temp, QDate(2026, 12, 17));

    QCOMPARE(TestEnvironment::readFile(outsideFile), QByteArray("the user's"));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(outsideFile).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. Making a read-only copy
    // writable before deleting it would, through a link, change the mode of the user's file, so
    // 0444 must still be there.
    QCOMPARE(info.st_mode & 07777, mode_t(0444));
    if (link == "folder") {
        QCOMPARE(deleted, 0);
        QVERIFY(QFileInfo(temp).isSymLink());
    } else {
        // The program's own old copy goes; what is no copy of its own stays as it is.
        QCOMPARE(deleted, 1);
        QVERIFY(!QFileInfo::exists(temp + "/temp~0103.htm"));
        // lstat describes the entry itself; stat would follow the link and report the regular file
        // behind it.
        QCOMPARE(::lstat(QFile::encodeName(temp + "/temp~0102.htm").constData(), &info), 0);
        QVERIFY(link == "copy" ? S_ISLNK(info.st_mode) : S_ISFIFO(info.st_mode));
    }
}

QTEST_GUILESS_MAIN(TestWorkingCopy)
#include "test_WorkingCopy.moc"
