/*
 * Checks which format a path opens as, when a save writes the header, when an existing file is
 * asked about, how the recent list shifts and how a signature slot is stored. Each function ending
 * in _data fills a table, and QtTest runs the function of the same name once for each row. The
 * tests that write files to be replaced, recent entries or signature slots create a
 * TestEnvironment before they do so. The replace test also queues its answer in a ScriptedPrompter
 * before the call that may ask.
 */
#include "document/DocumentFileCommands.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace lw;

// addColumn and QFETCH carry a cell as a typed value, so the enum must be known to the meta-type
// system. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(lw::OpenFormat)

namespace {

// Reads the four slots in order, newest first. A slot that was never written reads as an empty
// string, so the result has four items and compares directly with the "after" column.
QStringList recentList()
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << readRegValue(reg::kRecentFileList, reg::recentFileName(i));
    return files;
}

} // namespace

class TestDocumentFileCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openFormat_data();
    void openFormat();
    void headerMode_data();
    void headerMode();
    void replaceQuestion_data();
    void replaceQuestion();
    void recentFiles_data();
    void recentFiles();
    void signatureSlot();
};

void TestDocumentFileCommands::initTestCase()
{
    // replaceQuestion compares the question and its title with their English wording, so the
    // language is fixed once before the first test runs.
    text::setCurrentLanguage(text::Language::English);
}

void TestDocumentFileCommands::openFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<OpenFormat>("format");

    // The three extensions of mail documents decide alone.
    QTest::newRow("htm") << "/home/u/Letter.htm" << QByteArray() << OpenFormat::Html;
    QTest::newRow("html") << "/home/u/Letter.html" << QByteArray() << OpenFormat::Html;
    QTest::newRow("upper case HTM") << "/home/u/Letter.HTM" << QByteArray() << OpenFormat::Html;
    QTest::newRow("mixed case Html") << "C:\\Mail\\Letter.Html" << QByteArray() << OpenFormat::Html;
    QTest::newRow("txt") << "/home/u/notes.txt" << QByteArray() << OpenFormat::Text;
    QTest::newRow("upper case TXT") << "/home/u/NOTES.TXT" << QByteArray() << OpenFormat::Text;
    QTest::newRow("html extension, plain content") << "plain.html" << QByteArray("Dear all,\r\n") << OpenFormat::Html;

    // Save As takes any name: such a file opens as what its content is.
    const QByteArray page = "<html>\r\n<!--Start Of Header-->\r\n <head>\r\n </head>\r\n<body>Hi</body>\r\n</html>\r\n";
    QTest::newRow("own extension, a page") << "letter.v2" << page << OpenFormat::Html;
    QTest::newRow("own extension, plain text") << "letter.v2" << QByteArray("Dear all,\r\n") << OpenFormat::Text;
    QTest::newRow("no extension, a page") << "Letter" << page << OpenFormat::Html;
    QTest::newRow("no extension, text with a tag") << "Letter" << QByteArray("Dear <b>all</b>,\r\n") << OpenFormat::Text;
    QTest::newRow("doc offered by the filter") << "Letter.doc" << QByteArray("Dear all,\r\n") << OpenFormat::Text;
    // The whole extension has to match: "htmx" only begins with "htm", so the content decides, and
    // here it is plain text.
    QTest::newRow("htm inside a longer extension") << "Letter.htmx" << QByteArray("Dear all,\r\n") << OpenFormat::Text;
    // The last dot belongs to the folder, so the file has no extension and its content decides.
    QTest::newRow("dot in a folder only") << "u.htm/Letter" << QByteArray("Dear all,\r\n") << OpenFormat::Text;
    QTest::newRow("no such file") << "/no/such/folder/letter.v2" << QByteArray() << OpenFormat::Text;
}

void TestDocumentFileCommands::openFormat()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(OpenFormat, format);
    QTemporaryDir dir;
    // A null array means that no file is written and the path is used as it stands in the row.
    if (!content.isNull()) {
        // A row may name a subfolder: "u.htm/Letter" needs "u.htm" to exist before the file can be
        // written into it.
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(path)).path()));
        path = TestEnvironment::writeFile(dir.filePath(path), content);
    }
    QCOMPARE(openFormatOf(path), format);
}

void TestDocumentFileCommands::headerMode_data()
{
    // The rows agree with one rule: the setting must be on, the document must not be a signature,
    // and with integration on only Save As keeps the header.
    QTest::addColumn<bool>("saveHeader");
    QTest::addColumn<bool>("integration");
    QTest::addColumn<bool>("isSign");
    QTest::addColumn<bool>("isSaveAs");
    QTest::addColumn<bool>("expected");

    QTest::newRow("save") << true << false << false << false << true;
    QTest::newRow("setting off") << false << false << false << false << false;
    QTest::newRow("signature") << true << false << true << false << false;
    QTest::newRow("signature, save as") << true << false << true << true << false;
    QTest::newRow("integration, save") << true << true << false << false << false;
    QTest::newRow("integration, save as") << true << true << false << true << true;
}

void TestDocumentFileCommands::headerMode()
{
    QFETCH(bool, saveHeader);
    QFETCH(bool, integration);
    QFETCH(bool, isSign);
    QFETCH(bool, isSaveAs);
    QFETCH(bool, expected);
    SettingsRecord settings;
    settings.m_saveHeader = saveHeader;
    settings.m_integration = integration;
    QCOMPARE(isHeaderMode(settings, isSign, isSaveAs), expected);
}

void TestDocumentFileCommands::replaceQuestion_data()
{
    QTest::addColumn<QByteArray>("existing"); // null: no file
    QTest::addColumn<int>("answer");          // -1: no question expected
    QTest::addColumn<bool>("mayWrite");

    QTest::newRow("no file") << QByteArray() << -1 << true;
    // QByteArray("") is empty but not null, so the test does create a file, of zero bytes.
    // Replacing it loses nothing, and no question is expected.
    QTest::newRow("empty file replaced without asking") << QByteArray("") << -1 << true;
    QTest::newRow("file replaced on Yes") << QByteArray("old") << int(Prompter::Answer::Yes) << true;
    QTest::newRow("file kept on No") << QByteArray("old") << int(Prompter::Answer::No) << false;
}

void TestDocumentFileCommands::replaceQuestion()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, answer);
    QFETCH(bool, mayWrite);

    TestEnvironment env;
    ScriptedPrompter prompter;
    const QString path = env.root() + "/Offer.htm";
    if (!existing.isNull())
        TestEnvironment::writeFile(path, existing);
    // The answer has to be queued before confirmReplace runs, since the question is answered
    // during that call.
    if (answer >= 0)
        prompter.answer(Prompter::Answer(answer));

    QCOMPARE(confirmReplace(path), mayWrite);
    // Counting the questions proves both sides: none for a missing or empty file, exactly one for
    // a file with content.
    QCOMPARE(prompter.asked().size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        const ScriptedPrompter::Asked& q = prompter.asked().first();
        // The message starts with the bare file name, although confirmReplace is given the full
        // path.
        QCOMPARE(q.text, QString("Offer.htm\r\nFile already exists, do you want to replace it ?"));
        QCOMPARE(q.title, QString("Confirm !"));
        QCOMPARE(q.buttons, Prompter::Buttons::YesNo);
        QCOMPARE(q.icon, Prompter::Icon::Exclamation);
    }
}

void TestDocumentFileCommands::recentFiles_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("first file") << QStringList{"", "", "", ""} << "/a.htm"
                                << QStringList{"/a.htm", "", "", ""};
    // The new path takes slot 0 and the others move down one: "/a" goes from 0 to 1 and "/b" from
    // 1 to 2.
    QTest::newRow("shifts down") << QStringList{"/a", "/b", "", ""} << "/c"
                                 << QStringList{"/c", "/a", "/b", ""};
    QTest::newRow("oldest falls off")
        << QStringList{"/a", "/b", "/c", "/d"} << "/e" << QStringList{"/e", "/a", "/b", "/c"};
    QTest::newRow("already first: unchanged")
        << QStringList{"/a", "/b", "/c", "/d"} << "/a" << QStringList{"/a", "/b", "/c", "/d"};
    // Only the head is compared: a path further down comes back at the head a second time.
    QTest::newRow("third comes first and stays fourth")
        << QStringList{"/a", "/b", "/c", "/d"} << "/c" << QStringList{"/c", "/a", "/b", "/c"};
    // The comparison is case-sensitive, so "/a.htm" is not taken for the head "/A.htm" and is
    // added in front of it.
    QTest::newRow("exact comparison")
        << QStringList{"/A.htm", "", "", ""} << "/a.htm" << QStringList{"/a.htm", "/A.htm", "", ""};
}

void TestDocumentFileCommands::recentFiles()
{
    QFETCH(QStringList, before);
    QFETCH(QString, path);
    QFETCH(QStringList, after);

    TestEnvironment env;
    for (int i = 0; i < 4; ++i) {
        // Empty cells are not written, so these rows also cover slots that have no stored value at
        // all.
        if (!before[i].isEmpty())
            QVERIFY(writeRegValue(reg::kRecentFileList, reg::recentFileName(i), before[i]));
    }
    QVERIFY(addRecentFile(path));
    QCOMPARE(recentList(), after);
}

void TestDocumentFileCommands::signatureSlot()
{
    TestEnvironment env;
    QVERIFY(saveSignSlot(3, "/home/u/Sign/Mine.html", "My sign"));
    // Path and title share one value, joined by "|", under the name "Sign" followed by the slot
    // number. The next check shows that slot 0 was not touched.
    QCOMPARE(readRegValue(reg::kSign, "Sign3"), QString("/home/u/Sign/Mine.html|My sign"));
    QCOMPARE(readRegValue(reg::kSign, "Sign0"), QString());
}

// Starts the tests with a core application and no GUI. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDocumentFileCommands)
#include "test_DocumentFileCommands.moc"
