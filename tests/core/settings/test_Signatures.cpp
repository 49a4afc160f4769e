/*
 * Exercises the signature slots: loading them for the menu, listing them, choosing the default and
 * deleting one. A slot is a value under the Sign key holding a path and a name joined by a bar, so
 * most tests register files first, call one sign:: function and then compare the raw slot values,
 * the default slot and the files on disk. The settings record from appSettings() is shared by the
 * whole program, so init() resets it along with the environment before each test.
 */
#include "settings/Signatures.h"

#include "common/ProgramFolder.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lw;

namespace {

// Reads the raw stored text, bypassing the sign:: functions, so a check does not depend on the
// parsing that is under test.
QString slotValue(int slot)
{
    return readRegValue("Sign", reg::signName(slot));
}

// Registers a signature with a file of its own, as a save in signature mode leaves it.
QString registerSignature(int slot, const QString& name)
{
    // The file name is derived from the signature name: "Mine" gives Sign/Mine.html in the program
    // folder. The deletion tests rebuild the expected slot text from the same rule.
    const QString path = programFile("Sign/" + name + ".html");
    TestEnvironment::writeFile(path, "<b>" + name.toUtf8() + "</b>\r\n");
    writeRegValue("Sign", reg::signName(slot), path + "|" + name);
    return path;
}

} // namespace

class TestSignatures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_env.reset(); }
    void slotValues_data();
    void slotValues();
    void firstUseWritesTheDefaultSignature_data();
    void firstUseWritesTheDefaultSignature();
    void laterLoadsLeaveTheSignaturesAlone();
    void menuListsEverySlotInUse();
    void defaultSlotOutsideTheSlotsIsSlotZero_data();
    void defaultSlotOutsideTheSlotsIsSlotZero();
    void listLeavesOutMissingFiles();
    void deletionShiftsSlotsAndDefaultFollows_data();
    void deletionShiftsSlotsAndDefaultFollows();
    void deletionFreesTheSlotWhenTheFileStays();
    void deletionDeletesOnlyFilesOfTheSignatureFolder_data();
    void deletionDeletesOnlyFilesOfTheSignatureFolder();
    void deleteQuestionNamesTheSignatureAndItsFile_data();
    void deleteQuestionNamesTheSignatureAndItsFile();
    void storableName();

private:
    // Held by pointer so that the environment can be destroyed and built anew around each test and
    // data row.
    std::unique_ptr<TestEnvironment> m_env;
};

// The order matters. Any environment still held is dropped first, because make_unique would
// otherwise build the new one before the assignment destroys the old. The program folder is then
// created inside the new environment. English is set because the tests compare signature names and
// question texts literally.
void TestSignatures::init()
{
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(ensureProgramFolder());
    text::setCurrentLanguage(text::Language::English);
    appSettings() = SettingsRecord{};
    appSettings().m_language = 1;
}

void TestSignatures::slotValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("path and name") << "/s/a.html|Mine" << true << "/s/a.html" << "Mine";
    QTest::newRow("third part dropped") << "/s/a.html|Mine|extra" << true << "/s/a.html" << "Mine";
    // The bar decides whether a slot is in use, not the name: with a bar and nothing after it the
    // slot counts as used, while the same path without a bar counts as free.
    QTest::newRow("empty name") << "/s/a.html|" << true << "/s/a.html" << "";
    QTest::newRow("free slot") << "" << false << "" << "";
    QTest::newRow("no bar") << "/s/a.html" << false << "" << "";
}

void TestSignatures::slotValues()
{
    QFETCH(QString, value);
    QFETCH(bool, used);
    QFETCH(QString, path);
    QFETCH(QString, name);
    // The slot number is only passed through into the result; 2 is an arbitrary choice that
    // differs from a default of 0.
    const auto signature = sign::parseSlotValue(2, value);
    QCOMPARE(signature.has_value(), used);
    // A free slot gives an empty optional, which must not be dereferenced.
    if (used) {
        QCOMPARE(signature->slot, 2);
        QCOMPARE(signature->path, path);
        QCOMPARE(signature->name, name);
    }
}

// Despite its name, isFirstUse holds "1" once the first use is over. A missing value, "0" and text
// that is no number all mean that the default signature still has to be written.
void TestSignatures::firstUseWritesTheDefaultSignature_data()
{
    QTest::addColumn<QString>("isFirstUse");
    QTest::newRow("missing") << QString();
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "no";
}

void TestSignatures::firstUseWritesTheDefaultSignature()
{
    QFETCH(QString, isFirstUse);
    // A null string stands for the missing value, so nothing is written in that row and the
    // registry stays without the entry.
    if (!isFirstUse.isNull())
        QVERIFY(reg::isFirstUse.write(isFirstUse));
    // This single call must create the file, fill slot 0, store the default slot, set the flag and
    // update the settings record; the checks below cover each of these.
    const QList<sign::Signature> menu = sign::loadMenuSignatures(appSettings());

    const QString file = programFolder() + "/Sign/DefaultSign.html";
    // The comparison is byte for byte, so the CRLF line ends count.
    QCOMPARE(TestEnvironment::readFile(file), QByteArray("<br>\r\n"
                                                         "Best regards,<br>\r\n"
                                                         "<br>\r\n"
                                                         "SURNAME NAME<br>\r\n"
                                                         "SOCIETY<br>\r\n"
                                                         "TEL<br>\r\n"
                                                         "FAX<br>\r\n"
                                                         "WEB SITE<br>\r\n"
                                                         "ADDRESS EMAIL<br>\r\n"));
    QCOMPARE(slotValue(0), file + "|Sign default");
    QCOMPARE(reg::DefaultSign.read(), QString("0"));
    QCOMPARE(reg::isFirstUse.read(), QString("1"));
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu[0].name, QString("Sign default"));
    QCOMPARE(appSettings().m_defaultSign, qint16(0));
    QCOMPARE(appSettings().m_lastSign, qint16(0));
}

// With the flag at "1", loading must neither create the default file nor overwrite slot 0, which
// already holds a signature of the user's.
void TestSignatures::laterLoadsLeaveTheSignaturesAlone()
{
    QVERIFY(reg::isFirstUse.write("1"));
    registerSignature(0, "Mine");
    sign::loadMenuSignatures(appSettings());
    QVERIFY(!QFile::exists(sign::defaultSignPath()));
    QCOMPARE(slotValue(0), programFile("Sign/Mine.html") + "|Mine");
}

void TestSignatures::menuListsEverySlotInUse()
{
    QVERIFY(reg::isFirstUse.write("1"));
    registerSignature(0, "First");
    registerSignature(1, "Second");
    writeRegValue("Sign", "Sign2", "/nowhere/gone.html|Gone"); // a missing file stays in the menu
    QVERIFY(reg::DefaultSign.write("1"));
    const QList<sign::Signature> menu = sign::loadMenuSignatures(appSettings());
    QCOMPARE(menu.size(), 3);
    QCOMPARE(menu[1].name, QString("Second"));
    QCOMPARE(menu[2].path, QString("/nowhere/gone.html"));
    // m_lastSign is the number of the last slot in use, not a count: three signatures in slots 0
    // to 2 give 2.
    QCOMPARE(appSettings().m_lastSign, qint16(2));
    QCOMPARE(appSettings().m_defaultSign, qint16(1));

    // With every slot freed, the next signature goes to slot 0.
    for (int slot = 0; slot < 3; ++slot)
        writeRegValue("Sign", reg::signName(slot), "");
    QVERIFY(sign::loadMenuSignatures(appSettings()).isEmpty());
    // With no slot in use the value is -1, one below slot 0.
    QCOMPARE(appSettings().m_lastSign, qint16(-1));
}

// Slots 0 to 4 are valid. Anything else that is stored falls back to 0: "5" is one past the end,
// "-1" is below the start and "x" has no number in it.
void TestSignatures::defaultSlotOutsideTheSlotsIsSlotZero_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("slot");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("three") << "3" << 3;
    // The trailing blank must not spoil the number.
    QTest::newRow("leading number") << "4 " << 4;
    QTest::newRow("five") << "5" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("text") << "x" << 0;
}

void TestSignatures::defaultSlotOutsideTheSlotsIsSlotZero()
{
    QFETCH(QString, stored);
    QFETCH(int, slot);
    QVERIFY(reg::DefaultSign.write(stored));
    QCOMPARE(sign::readDefaultSlot(), slot);
}

void TestSignatures::listLeavesOutMissingFiles()
{
    registerSignature(0, "First");
    const QString empty = registerSignature(1, "Empty");
    // The file was registered with content and is now cut to zero bytes, while its slot value
    // stays as it was.
    TestEnvironment::writeFile(empty, QByteArray()); // an empty file counts as missing
    writeRegValue("Sign", "Sign2", "/nowhere/gone.html|Gone");
    registerSignature(3, "Fourth");
    const QList<sign::Signature> listed = sign::listedSignatures();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].slot, 0);
    // Entries keep their registry slot: slots 1 and 2 are left out, so the second entry is slot 3.
    // A caller must use the slot field, not the position in the list.
    QCOMPARE(listed[1].slot, 3);
    QCOMPARE(listed[1].name, QString("Fourth"));
}

// Signatures A, B and C start in slots 0, 1 and 2. Deleting slot 1 moves C from 2 to 1, so a
// default of 2 must become 1 to go on meaning C, while a default of 0 still means A. When the
// default itself is deleted, the default goes back to 0.
void TestSignatures::deletionShiftsSlotsAndDefaultFollows_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("defaultBefore");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<int>("defaultAfter");
    QTest::newRow("middle, default after it") << 1 << 2 << QStringList{"A", "C"} << 1;
    QTest::newRow("middle, default before it") << 1 << 0 << QStringList{"A", "C"} << 0;
    QTest::newRow("the default itself") << 1 << 1 << QStringList{"A", "C"} << 0;
    QTest::newRow("first, default last") << 0 << 2 << QStringList{"B", "C"} << 1;
    QTest::newRow("last") << 2 << 2 << QStringList{"A", "B"} << 0;
}

void TestSignatures::deletionShiftsSlotsAndDefaultFollows()
{
    QFETCH(int, deleted);
    QFETCH(int, defaultBefore);
    QFETCH(QStringList, namesAfter);
    QFETCH(int, defaultAfter);
    QStringList paths;
    // The size of the list before the append is the next free slot, so A, B and C go to 0, 1 and
    // 2, and paths[slot] is the file of that slot.
    for (const QString name : {"A", "B", "C"})
        paths << registerSignature(int(paths.size()), name);
    QVERIFY(reg::DefaultSign.write(QString::number(defaultBefore)));

    QVERIFY(sign::deleteSignature(deleted, paths[deleted]));
    QVERIFY(!QFile::exists(paths[deleted]));
    // Going through all five slots also checks the vacated ones: after C has moved down to slot 1,
    // slot 2 must read empty and not still hold C.
    for (int slot = 0; slot < 5; ++slot) {
        const QString expected =
            slot < namesAfter.size()
                ? programFile("Sign/" + namesAfter[slot] + ".html") + "|" + namesAfter[slot]
                : QString();
        QCOMPARE(slotValue(slot), expected);
    }
    QCOMPARE(reg::DefaultSign.read(), QString::number(defaultAfter));
}

void TestSignatures::deletionFreesTheSlotWhenTheFileStays()
{
    writeRegValue("Sign", "Sign0", "/nowhere/gone.html|Gone");
    registerSignature(1, "Kept");
    // The path names no existing file, yet the deletion must succeed and close the gap, or a
    // signature whose file is gone could not be removed from its slot.
    QVERIFY(sign::deleteSignature(0, "/nowhere/gone.html"));
    QCOMPARE(slotValue(0), programFile("Sign/Kept.html") + "|Kept");
    QCOMPARE(slotValue(1), QString());
}

void TestSignatures::deletionDeletesOnlyFilesOfTheSignatureFolder_data()
{
    QTest::addColumn<QString>("file"); // relative to the test's root; "home/" is the program folder
    QTest::addColumn<bool>("deleted");
    QTest::newRow("in the signature folder") << "home/Sign/Mine.html" << true;
    QTest::newRow("a document of the user's") << "Documents/letter.html" << false;
    QTest::newRow("in the program folder, beside the signature folder") << "home/Config.html" << false;
    // The path begins with the signature folder but resolves to home/Config.html, so a plain
    // comparison of the beginning would wrongly delete it.
    QTest::newRow("through the signature folder, out of it") << "home/Sign/../Config.html" << false;
    QTest::newRow("in a folder inside the signature folder") << "home/Sign/old/Mine.html" << true;
}

void TestSignatures::deletionDeletesOnlyFilesOfTheSignatureFolder()
{
    QFETCH(QString, file);
    QFETCH(bool, deleted);
    // mid(4) drops "home" and keeps the slash: "home/Sign/Mine.html" becomes the program folder
    // followed by "/Sign/Mine.html".
    const QString path =
        file.startsWith("home/") ? programFolder() + file.mid(4) : m_env->root() + "/" + file;
    // The row with ".." passes through the signature folder, which has to exist for the path to
    // resolve.
    QVERIFY(QDir().mkpath(programFile("Sign")));
    TestEnvironment::writeFile(path, "<b>Mine</b>\r\n");
    // Without this check a file that was never written would pass as deleted.
    QVERIFY(QFile::exists(path));
    writeRegValue("Sign", "Sign0", path + "|Mine");
    registerSignature(1, "Kept");

    QVERIFY(sign::deleteSignature(0, path));
    QCOMPARE(!QFile::exists(path), deleted);
    // The entry goes either way.
    QCOMPARE(slotValue(0), programFile("Sign/Kept.html") + "|Kept");
    QCOMPARE(slotValue(1), QString());
}

void TestSignatures::deleteQuestionNamesTheSignatureAndItsFile_data()
{
    QTest::addColumn<QString>("file"); // "home/" is the program folder
    QTest::addColumn<QString>("fileFate");
    QTest::newRow("own file") << "home/Sign/Mine.html"
                              << "will be deleted";
    QTest::newRow("file elsewhere") << "/home/ann/letter.html"
                                    << "stays where it is";
}

// The question must tell the user what happens to the file, and that depends on where it lies, by
// the same division as in the deletion test above. Nothing is written to disk here; the paths
// alone are enough.
void TestSignatures::deleteQuestionNamesTheSignatureAndItsFile()
{
    QFETCH(QString, file);
    QFETCH(QString, fileFate);
    const QString path = file.startsWith("home/") ? programFolder() + file.mid(4) : file;
    const QString question = sign::deleteQuestion("Mine", path);
    // QVERIFY2 prints the whole question on failure, since a bare false would not show which of
    // the three parts is missing.
    QVERIFY2(question.contains("\"Mine\"") && question.contains(path) && question.contains(fileFate),
             qPrintable(question));
    QVERIFY(question.endsWith("This action cannot be cancelled, do you want to continue anyway? "));
}

// The bar separates path and name in a slot value, so a name must not contain one: stored as it
// is, "Mine | work" would lose " work" as a third part. Only the bar is taken out, which leaves
// the two blanks around it side by side.
void TestSignatures::storableName()
{
    QCOMPARE(sign::storableName("Mine | work"), QString("Mine  work"));
    QCOMPARE(sign::storableName("Plain"), QString("Plain"));
}

QTEST_GUILESS_MAIN(TestSignatures)
#include "test_Signatures.moc"
