// Every writer of the program's own files meets a link or a special file in its place. A FIFO
// stands in for a device node: it is as special to the writers, and nothing a test does to it
// can harm the machine.
#include "common/SafeFile.h"

#include "common/ProgramFolder.h"
#include "common/TextFile.h"
#include "database/JetConnection.h"
#include "document/EmlPreview.h"
#include "htmltools/TableLayoutLibrary.h"
#include "sending/AttachmentList.h"
#include "sending/BadMailLog.h"
#include "sending/PositionFile.h"
#include "sending/SendingReport.h"
#include "settings/ConfigDatabase.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "shell/Startup.h"
#include "shell/TipsFile.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using namespace lw;

namespace {

// Pairs the path a writer is expected to touch with a call that runs it, so that one test body can
// drive them alike. The tests put an obstacle at path first, then call write, which returns the
// writer's success and leaves its message through the pointer.
struct Writer
{
    QString path;
    std::function<bool(QString*)> write;
};

// Finds a writer by its name, which must be spelled as in kOwnWriters. A name without a branch
// falls through to the empty Writer at the end, and calling its empty write would throw
// std::bad_function_call.
Writer ownWriter(const QString& name)
{
    // Used for the two files whose paths take a date. logBadMail gets no date from here, so its
    // path has to be worked out from the current day.
    const QDate today = QDate::currentDate();
    if (name == "tips")
        return {tipFilePath(), [](QString* e) { return writeTipFile(tipFilePath(), 1, e); }};
    if (name == "default signature")
        return {sign::defaultSignPath(), [](QString* e) { return sign::createDefaultSign(1, e); }};
    if (name == "working copy") {
        // The path is captured by value because the lambda runs after this function has returned.
        const QString path = tempHtmFolder() + "/temp~0101.htm";
        return {path, [path](QString* e) { return writeTextFile(path, "<html>\r\n</html>\r\n", e); }};
    }
    if (name == "EML preview") {
        const QString path = tempHtmFolder() + "/temp~0101.eml";
        return {path, [path](QString* e) {
                    return createEml(path, "Sales", "s@x.example", "s@x.example", "Hi", "Body", false, 1, e);
                }};
    }
    if (name == "bad-mail log")
        return {badMailLogPath(today), [](QString* e) { return logBadMail("a@x.example", "550 no", 0, e); }};
    if (name == "position file") {
        // Shared by the path member and the lambda, so the file the test examines is the one
        // handed to writePositionFile.
        const QString path = positionFilePath(today);
        return {path, [path](QString* e) { return writePositionFile(path, 42, e); }};
    }
    // The key file is made as a by-product: protecting a secret needs a key. protect returns a
    // value instead of a flag, so an empty result is what counts as failure.
    if (name == "key file")
        return {secret::keyFilePath(), [](QString* e) { return !secret::protect("secret", e).isEmpty(); }};
    if (name == "Config.zk") {
        // As start-up opens it, making it when it is missing or empty.
        return {configdb::path(), [](QString* e) {
                    // loadConfigDatabase takes no error pointer, so its message has to be picked
                    // up from the prompter after the call.
                    ScriptedPrompter prompter;
                    SettingsRecord settings;
                    startup::setVersionInfo(settings);
                    const bool ok = startup::loadConfigDatabase(settings) == startup::Outcome::Continue;
                    // Copies the last message shown, which the link test searches for the path.
                    // With nothing asked, the caller's string stays as it was, and that test then
                    // fails on the missing path.
                    if (!ok && e && !prompter.asked().isEmpty())
                        *e = prompter.asked().last().text;
                    return ok;
                }};
    }
    return {};
}

// Supplies the data rows of both own-file tests. A name added here needs a branch in ownWriter
// that returns a path and a write call.
const char* const kOwnWriters[] = {"tips",         "default signature", "working copy", "EML preview",
                                   "bad-mail log", "position file",     "key file",     "Config.zk"};

// lstat looks at the entry itself and does not follow links, so a link that leads to a FIFO gives
// false here. A path where nothing stands gives false as well.
bool isFifo(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// mkfifo does not make parent folders and fails when the path is taken, hence the mkpath first. A
// failing QVERIFY returns from this helper alone: the test is marked as failed, but setUp carries
// on.
void makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

// What stands at the writer's place and elsewhere before the write; checked again after it.
struct Scene
{
    QString place;
    QString target; // where the link leads; empty when the place holds no link
    // Stays empty for the link to an empty file too, so the later comparison insists that the file
    // still holds zero bytes.
    QByteArray targetBytes;
    // False with a link in place means a dangling link: verifyUnchanged then demands that the
    // target is still missing.
    bool targetExists = false;
    bool targetIsFifo = false;
    bool placeIsFifo = false;
};

// Builds one obstacle at place and records what must still be true after the write. The FIFO case
// returns early, with no target; the other fixtures first prepare elsewhere/target and then share
// the link made at the end. The place must be free, as neither mkfifo nor QFile::link replaces an
// existing entry.
Scene setUp(const QString& fixture, const QString& place, const QString& elsewhere)
{
    Scene s;
    s.place = place;
    QDir().mkpath(QFileInfo(place).absolutePath());
    if (fixture == "special file in its place") {
        makeFifo(place);
        s.placeIsFifo = true;
        return s;
    }
    s.target = elsewhere + "/target";
    if (fixture == "link to an empty file") {
        TestEnvironment::writeFile(s.target, {});
        s.targetExists = true;
    } else if (fixture == "link to a file elsewhere") {
        s.targetBytes = "the user's own text\r\n";
        TestEnvironment::writeFile(s.target, s.targetBytes);
        s.targetExists = true;
    } else if (fixture == "link to a special file") {
        makeFifo(s.target);
        s.targetExists = true;
        s.targetIsFifo = true;
    } else if (fixture == "link to nothing yet") {
        // The target's folder has to exist. Otherwise a write through the dangling link would fail
        // for want of a folder, and a refusal would prove nothing about links.
        QDir().mkpath(elsewhere);
    }
    // The first argument is where the link leads, the second the link itself. QVERIFY cannot be
    // used in a function that returns a value, so a failure here ends the program.
    if (!QFile::link(s.target, place))
        qFatal("cannot make the link %s", qPrintable(place));
    return s;
}

// Compares the disk with the Scene after a refused write. The link is checked before its target,
// since a writer that replaces the link with a new file would leave the target intact and pass a
// check of the target alone.
void verifyUnchanged(const Scene& s)
{
    if (s.placeIsFifo) {
        QVERIFY2(isFifo(s.place), "the special file was replaced");
        return;
    }
    const QFileInfo link(s.place);
    QVERIFY2(link.isSymLink(), "the link was replaced");
    QCOMPARE(link.symLinkTarget(), s.target);
    if (!s.targetExists) {
        QVERIFY2(!QFileInfo::exists(s.target), "a file was made where the link leads");
    } else if (s.targetIsFifo) {
        // The FIFO must be sorted out before the byte comparison: opening one to read blocks until
        // something opens it to write.
        QVERIFY2(isFifo(s.target), "the special file the link leads to was replaced");
    } else {
        QCOMPARE(TestEnvironment::readFile(s.target), s.targetBytes);
    }
}

} // namespace

// Covers two policies: the program's own files refuse a link in their place, while files chosen by
// the user follow a link as long as it does not end at a special file. The last tests look at
// links higher up, at a folder on the way to the file.
class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    // Qt Test calls init and cleanup around each data row, so a link or FIFO left by one row is
    // not met by the next.
    void cleanup() { m_env.reset(); }
    void ownFilesAreNeverWrittenThroughALink_data();
    void ownFilesAreNeverWrittenThroughALink();
    void ownFilesAreWrittenWhenNothingStandsInTheWay_data();
    void ownFilesAreWrittenWhenNothingStandsInTheWay();
    void chosenFilesFollowALinkOnlyToARegularFile_data();
    void chosenFilesFollowALinkOnlyToARegularFile();
    void configDatabaseBehindALinkIsNotOpened();
    void ownFolderBehindALinkIsLeftAlone();
    void programFolderReachedThroughALink();

private:
    // The name alone: the folder is not made here, so a test that links into it has to create it
    // first.
    QString elsewhere() const { return m_env->root() + "/elsewhere"; }
    std::unique_ptr<TestEnvironment> m_env;
};

// The folders must be there before a test starts, because the tests put links inside them and
// expect the unobstructed writes to succeed.
void TestSafeFile::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(ensureProgramFolder());
    QVERIFY(QDir().mkpath(tempHtmFolder()));
}

// Crosses the writers with the fixtures: 8 times 5 gives 40 rows, less the two FIFO rows skipped
// for the bad-mail log, so 38 run.
void TestSafeFile::ownFilesAreNeverWrittenThroughALink_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("fixture");
    const char* const fixtures[] = {"link to an empty file", "link to a file elsewhere",
                                    "link to nothing yet", "link to a special file",
                                    "special file in its place"};
    for (const char* writer : kOwnWriters) {
        for (const char* fixture : fixtures) {
            // Opening a FIFO to append waits for a reader: the log would never come back.
            if (QByteArray(writer) == "bad-mail log" && QByteArray(fixture).contains("special"))
                continue;
            QTest::addRow("%s, %s", writer, fixture) << QString(writer) << QString(fixture);
        }
    }
}

void TestSafeFile::ownFilesAreNeverWrittenThroughALink()
{
    QFETCH(QString, writer);
    QFETCH(QString, fixture);
    const Writer w = ownWriter(writer);
    const Scene scene = setUp(fixture, w.path, elsewhere());

    QString error;
    QVERIFY(!w.write(&error));
    // The message has to name the path of the program's file, not the target the link leads to.
    QVERIFY2(error.contains(w.path), qPrintable(error));
    verifyUnchanged(scene);
}

void TestSafeFile::ownFilesAreWrittenWhenNothingStandsInTheWay_data()
{
    QTest::addColumn<QString>("writer");
    for (const char* writer : kOwnWriters)
        QTest::newRow(writer) << QString(writer);
}

void TestSafeFile::ownFilesAreWrittenWhenNothingStandsInTheWay()
{
    QFETCH(QString, writer);
    const Writer w = ownWriter(writer);
    QString error;
    QVERIFY2(w.write(&error), qPrintable(error));
    // isFile follows links and would accept a link to a regular file, so the next check rules that
    // out separately.
    QVERIFY(QFileInfo(w.path).isFile());
    QVERIFY(!QFileInfo(w.path).isSymLink());
    QVERIFY(QFileInfo(w.path).size() > 0);
    // A second write finds the program's own regular file and writes it again.
    QVERIFY2(w.write(&error), qPrintable(error));
}

// Three writers with four fixtures make 12 rows, of which the six with a regular or missing target
// expect a written file.
void TestSafeFile::chosenFilesFollowALinkOnlyToARegularFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("written");
    for (const char* writer : {"report", "layout export", "document"}) {
        QTest::addRow("%s, link to a file elsewhere", writer) << writer << "link to a file elsewhere" << true;
        QTest::addRow("%s, link to nothing yet", writer) << writer << "link to nothing yet" << true;
        QTest::addRow("%s, link to a special file", writer) << writer << "link to a special file" << false;
        QTest::addRow("%s, special file in its place", writer)
            << writer << "special file in its place" << false;
    }
}

// Runs the same fixtures at a path outside the program folder, where following a link is allowed.
// Any writer name other than the first two takes the document branch.
void TestSafeFile::chosenFilesFollowALinkOnlyToARegularFile()
{
    QFETCH(QString, writer);
    QFETCH(QString, fixture);
    QFETCH(bool, written);

    // The user's own folder, outside the program's.
    const QString place = m_env->root() + "/Documents/chosen.txt";
    const Scene scene = setUp(fixture, place, elsewhere());
    QString error;
    bool ok = false;
    if (writer == "report") {
        ok = writeReport(place, {"line"}, QDateTime(QDate(2024, 5, 1), QTime(9, 0)), &error);
    } else if (writer == "layout export") {
        TableLayoutLibrary library("5.0.0");
        TableLayout layout;
        layout.name = "Prices";
        ok = library.exportFile(layout, place);
        // exportFile has no error parameter; its message is fetched from the library afterwards.
        error = library.lastError();
    } else {
        ok = writeTextFile(place, "<html>\r\n</html>\r\n", &error);
    }
    QCOMPARE(ok, written);
    if (written) {
        // Where the link leads is the user's choice: the link stays and its file holds the text.
        QVERIFY(QFileInfo(place).isSymLink());
        QVERIFY(TestEnvironment::readFile(scene.target).size() > 0);
        // For the link to an existing file this shows that the old text is gone. For the dangling
        // link targetBytes is empty, so it asks no more than the size check above.
        QVERIFY(TestEnvironment::readFile(scene.target) != scene.targetBytes);
    } else {
        QVERIFY2(error.contains(place), qPrintable(error));
        verifyUnchanged(scene);
    }
}

void TestSafeFile::configDatabaseBehindALinkIsNotOpened()
{
    // A real database elsewhere: the program must not take it for its own and write into it.
    const QString target = elsewhere() + "/Other.zk";
    QDir().mkpath(elsewhere());
    {
        // The inner scope destroys the connection before the file's bytes are taken as the
        // reference.
        QString error;
        auto db = JetConnection::create(target, &error);
        QVERIFY2(db, qPrintable(error));
    }
    const QByteArray before = TestEnvironment::readFile(target);
    QVERIFY(QFile::link(target, configdb::path()));

    QString error;
    // The target is a sound database, so the refusal can come from the link alone and not from the
    // content.
    QVERIFY(!JetConnection::open(configdb::path(), &error));
    QVERIFY2(error.contains(configdb::path()), qPrintable(error));
    QVERIFY(QFileInfo(configdb::path()).isSymLink());
    QCOMPARE(TestEnvironment::readFile(target), before);

    // A database the user keeps elsewhere behind a link of the user's own still opens.
    const QString chosen = m_env->root() + "/Documents/Recipients.db";
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    QVERIFY(QFile::link(target, chosen));
    // Same target, different place: this link lies outside the program folder, so open follows it.
    // Together with the refusal above, this shows that the place of the link decides.
    QVERIFY2(JetConnection::open(chosen, &error), qPrintable(error));
}

void TestSafeFile::ownFolderBehindALinkIsLeftAlone()
{
    // TempHtmFile made a link to a folder of the user's: the program neither writes its pages
    // there nor clears its merged attachments out of it.
    const QString userFolder = elsewhere() + "/Photos";
    TestEnvironment::writeFile(userFolder + "/Temp~Attachment/holiday.jpg", "picture");
    TestEnvironment::writeFile(userFolder + "/kept.txt", "kept");
    // init has already made this folder, and a link cannot be made over an existing entry.
    QVERIFY(QDir(tempHtmFolder()).removeRecursively());
    QVERIFY(QFile::link(userFolder, tempHtmFolder()));

    QString error;
    // The file name itself is free here; the link is its parent folder. A check of the last path
    // component alone would let this write through.
    QVERIFY(!writeTextFile(tempHtmFolder() + "/temp~0101.htm", "<html>\r\n</html>\r\n", &error));
    QVERIFY2(error.contains(tempHtmFolder()), qPrintable(error));
    QVERIFY(!QFile::exists(userFolder + "/temp~0101.htm"));

    // The picture lies where the attachment folder's path leads once TempHtmFile is a link, so
    // clearing without a check for links would delete it.
    removeDynamicAttachments();
    QCOMPARE(TestEnvironment::readFile(userFolder + "/Temp~Attachment/holiday.jpg"), QByteArray("picture"));

    // The merged attachments' folder itself a link: the link goes, what it leads to stays.
    QVERIFY(QFile::remove(tempHtmFolder()));
    QVERIFY(QDir().mkpath(tempHtmFolder()));
    QVERIFY(QFile::link(userFolder, dynamicAttachmentFolder()));
    removeDynamicAttachments();
    QVERIFY(!QFileInfo(dynamicAttachmentFolder()).isSymLink());
    QCOMPARE(TestEnvironment::readFile(userFolder + "/kept.txt"), QByteArray("kept"));
}

void TestSafeFile::programFolderReachedThroughALink()
{
    // The program folder itself may be reached through a link (a home folder on another disk);
    // its files are its own whichever way the path goes.
    const QString alias = m_env->root() + "/alias";
    QVERIFY(QFile::link(programFolder(), alias));
    QVERIFY(isInProgramFolder(programFile("TipOfDay.txt")));
    QVERIFY(isInProgramFolder(alias + "/TipOfDay.txt"));
    // The test does not make this file, so the answer must not depend on the file being there.
    QVERIFY(isInProgramFolder(alias + "/TempHtmFile/temp~0101.htm"));
    QVERIFY(!isInProgramFolder(m_env->root() + "/Documents/letter.htm"));
    // Begins with the same characters as the program folder but is a sibling of it. A bare prefix
    // comparison would accept it; the match has to end at a path separator.
    QVERIFY(!isInProgramFolder(programFolder() + "-other/letter.htm"));

    const QString tips = alias + "/TipOfDay.txt";
    QString error;
    // The path contains a link and is still accepted, because the link leads to the program folder
    // itself. A link inside that folder, as in the test before, is refused.
    QVERIFY2(writeTipFile(tips, 1, &error), qPrintable(error));
    QVERIFY(QFileInfo(programFile("TipOfDay.txt")).isFile());
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_SafeFile.moc"
