/*
 * Checks that registry-style reads and writes end up in a settings file and come back as the same
 * text. The tests address values by root number and full path, by key and value name, or through
 * the reg:: entries, and a value written by one route can be read by another. Those that touch
 * storage first create their own TestEnvironment, so no value carries over between tests or data
 * rows.
 */
#include "settings/Registry.h"
#include "settings/RegistryValues.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QTest>

using namespace lw;

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void roots_data();
    void roots();
    void keyPath();
    void missingValueReadsEmptyAndLeavesNoTrace();
    void writtenTextComesBackUnchanged_data();
    void writtenTextComesBackUnchanged();
    void valueNamesIgnoreCase();
    void onlyTheCurrentUsersProgramKeyIsKept_data();
    void onlyTheCurrentUsersProgramKeyIsKept();
    void valuesWrittenByOtherToolsReadAsText();
};

void TestRegistry::roots_data()
{
    // The column is a plain int so that numbers outside the known roots, 3 and -1, can be passed
    // too; both must give an empty text.
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("expected");
    QTest::newRow("classes root") << 0 << "HKCR\\";
    QTest::newRow("local machine") << 1 << "HKLM\\";
    QTest::newRow("current user") << 2 << "HKCU\\";
    QTest::newRow("unknown") << 3 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestRegistry::roots()
{
    QFETCH(int, root);
    QFETCH(QString, expected);
    QCOMPARE(regRoot(root), expected);
}

void TestRegistry::keyPath()
{
    // The key path ends in a backslash, so a value name can be appended directly, as the tests
    // below do.
    QCOMPARE(regKeyPath("Settings"), QString("Software\\Brenwick\\Letterwind\\Settings\\"));
    QCOMPARE(reg::nTipPos.path(), QString("Software\\Brenwick\\Letterwind\\Settings\\nTipPos"));
}

void TestRegistry::missingValueReadsEmptyAndLeavesNoTrace()
{
    TestEnvironment env;
    // QCOMPARE treats a null and an empty QString as equal, so this accepts either for a missing
    // value.
    QCOMPARE(regValue(2, regKeyPath("Settings") + "nTipPos"), QString());
    QVERIFY(!QFile::exists(env.settingsFile()));

    // Writing another value makes the file exist, so the last check can show that reading nTipPos
    // did not add an entry for it.
    QVERIFY(reg::sSMTP.write("mail.example.org"));
    QCOMPARE(reg::nTipPos.read(), QString());
    QVERIFY(!TestEnvironment::readFile(env.settingsFile()).contains("nTipPos"));
}

void TestRegistry::writtenTextComesBackUnchanged_data()
{
    QTest::addColumn<QString>("value");
    // Turning the text into a number and back would give "5".
    QTest::newRow("leading zero stays text") << "05";
    QTest::newRow("blanks kept") << "  Sales team  ";
    QTest::newRow("signature with bar") << "/home/u/Sign/Sign1.html|My sign";
    // Qt's INI format reads unquoted commas as a list, so the text must be stored in a way that
    // keeps it whole.
    QTest::newRow("comma list stays one text") << "a, b, c";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Søren Ölçer <søren@exämple.org>");
    // Qt's INI format also uses a leading at sign for encoded values; this text must not be taken
    // for one.
    QTest::newRow("at sign first") << "@Invalid()";
    QTest::newRow("empty") << "";
}

void TestRegistry::writtenTextComesBackUnchanged()
{
    TestEnvironment env;
    QFETCH(QString, value);
    QVERIFY(reg::sFromName.write(value));
    QCOMPARE(reg::sFromName.read(), value);
}

void TestRegistry::valueNamesIgnoreCase()
{
    TestEnvironment env;
    // One window writes the group size as nMailIngroup, start-up reads nMailInGroup.
    QVERIFY(writeRegValue("Settings", "nMailIngroup", "20"));
    QCOMPARE(reg::nMailInGroup.read(), QString("20"));
    QVERIFY(reg::nMailInGroup.write("30"));
    // The key name is matched without regard to case as well: "settings" finds what was written
    // under "Settings".
    QCOMPARE(readRegValue("settings", "NMAILINGROUP"), QString("30"));
    // The second write replaced the value instead of adding a twin under the other spelling.
    const QByteArray ini = TestEnvironment::readFile(env.settingsFile());
    QCOMPARE(ini.toLower().count("nmailingroup="), 1);
}

void TestRegistry::onlyTheCurrentUsersProgramKeyIsKept_data()
{
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("path");
    QTest::newRow("machine key") << 1 << regKeyPath("Settings") + "sSMTP";
    QTest::newRow("unknown root") << 7 << regKeyPath("Settings") + "sSMTP";
    QTest::newRow("other program") << 2 << "Software\\Other\\Settings\\sSMTP";
    // The path ends in the backslash after Settings, which leaves the value name empty.
    QTest::newRow("no value name") << 2 << regKeyPath("Settings");
    QTest::newRow("nested key") << 2 << regKeyPath("Settings\\Deeper") + "sSMTP";
}

void TestRegistry::onlyTheCurrentUsersProgramKeyIsKept()
{
    TestEnvironment env;
    QFETCH(int, root);
    QFETCH(QString, path);
    // A refused write must report failure, and reading the same path must then give nothing.
    QVERIFY(!setRegValue(root, path, "x"));
    QCOMPARE(regValue(root, path), QString());
}

void TestRegistry::valuesWrittenByOtherToolsReadAsText()
{
    TestEnvironment env;
    // The file is written by hand before the first read, with unquoted values and with %20 for the
    // blanks in the group name.
    TestEnvironment::writeFile(env.settingsFile(), "[Settings]\nnSMTPPort=25\nsendlist=a, b\n"
                                                   "[Recent%20File%20List]\nFile2=/home/u/second.htm\n");
    QCOMPARE(reg::nSMTPPort.read(), QString("25"));
    QCOMPARE(readRegValue("Settings", "sendlist"), QString("a, b"));
    QCOMPARE(readRegValue("Recent File List", "File2"), QString("/home/u/second.htm"));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_Registry.moc"
