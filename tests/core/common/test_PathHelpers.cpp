/*
 * Pins down the helpers that split paths, add extensions, test for files, pick pieces out of HTML
 * and double quotes. Most tests are tables: a _data slot adds rows and the slot of the same name
 * compares one helper's result with each row. fileExist instead builds real files in a temporary
 * folder. The text helpers report failure through the returned string itself, "-1" or "-2", so the
 * expected column mixes results and failure codes.
 */
#include "common/PathHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPathHelpers : public QObject
{
    Q_OBJECT

private slots:
    void fileNameAndPath_data();
    void fileNameAndPath();
    void fileExtension_data();
    void fileExtension();
    void filterExtension_data();
    void filterExtension();
    void fileExist();
    void attributeValue_data();
    void attributeValue();
    void stringBetween_data();
    void stringBetween();
    void replaceQuote_data();
    void replaceQuote();
};

void TestPathHelpers::fileNameAndPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    // The folder keeps its closing separator, which is what lets folder and name be joined again
    // without adding one.
    QTest::newRow("folders") << "C:\\Mail\\Letters\\offer.htm" << "C:\\Mail\\Letters\\" << "offer.htm";
    QTest::newRow("drive root") << "C:\\a.txt" << "C:\\" << "a.txt";
    QTest::newRow("bare name") << "a.txt" << "" << "a.txt";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("forward slashes") << "/home/u/list.csv" << "/home/u/" << "list.csv";
    // A forward slash, where there is one, decides the cut, and backslashes after it stay in the
    // name. Backslashes separate only in paths without a forward slash.
    QTest::newRow("slash before backslash") << "C:/data\\sub\\x.mdb" << "C:/" << "data\\sub\\x.mdb";
    QTest::newRow("backslash before slash") << "C:\\data/x.mdb" << "C:\\data/" << "x.mdb";
    QTest::newRow("trailing separator") << "C:\\Mail\\" << "C:\\Mail\\" << "";
    QTest::newRow("separator only") << "\\" << "\\" << "";
}

void TestPathHelpers::fileNameAndPath()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    QCOMPARE(lw::folderOf(path), folder);
    QCOMPARE(lw::fileNameOf(path), name);
    // Folder and name put together give the path back.
    QCOMPARE(lw::folderOf(path) + lw::fileNameOf(path), path);
}

void TestPathHelpers::fileExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");

    QTest::newRow("plain") << "C:\\Mail\\offer.htm" << "htm";
    QTest::newRow("capitals kept") << "C:\\Mail\\OFFER.HTM" << "HTM";
    QTest::newRow("last dot wins") << "archive.tar.gz" << "gz";
    // The extension is whatever follows the last dot of the whole path; separators are not looked
    // at, so a dot in a folder name counts.
    QTest::newRow("dot only in folder") << "C:\\my.docs\\readme" << "docs\\readme";
    QTest::newRow("no dot") << "C:\\Mail\\readme" << "";
    QTest::newRow("trailing dot") << "name." << "";
    QTest::newRow("empty") << "" << "";
}

void TestPathHelpers::fileExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);

    QCOMPARE(lw::extensionOf(path), extension);
}

void TestPathHelpers::filterExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");

    // The first pattern in the filter supplies the extension, so this entry adds .html and not
    // .htm.
    const QString html = "HTML file(*.html *.htm)";
    const QString text = "Text file(*.txt)";
    QTest::newRow("html entry") << "/home/u/letter" << html << "/home/u/letter.html";
    QTest::newRow("text entry") << "/home/u/letter" << text << "/home/u/letter.txt";
    QTest::newRow("bare pattern") << "/home/u/report" << "*.txt" << "/home/u/report.txt";
    // An extension the user typed is kept even when the chosen filter names another one.
    QTest::newRow("extension typed") << "/home/u/letter.htm" << text << "/home/u/letter.htm";
    QTest::newRow("other extension kept") << "/home/u/letter.TXT" << html << "/home/u/letter.TXT";
    // Unlike extensionOf, only the file name is searched for a dot here, so "my.docs" does not
    // count as an extension.
    QTest::newRow("dot only in folder") << "/home/u/my.docs/letter" << html << "/home/u/my.docs/letter.html";
    // The typed dot is used rather than doubled: "letter." becomes "letter.txt". The two all-files
    // patterns after it name no extension, so the path stays as typed.
    QTest::newRow("trailing dot") << "/home/u/letter." << text << "/home/u/letter.txt";
    QTest::newRow("all files") << "/home/u/letter" << "All files (*)" << "/home/u/letter";
    QTest::newRow("star dot star") << "/home/u/letter" << "All files (*.*)" << "/home/u/letter";
    QTest::newRow("no filter") << "/home/u/letter" << "" << "/home/u/letter";
    QTest::newRow("windows folders") << "C:\\Mail\\letter" << html << "C:\\Mail\\letter.html";
}

void TestPathHelpers::filterExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);

    QCOMPARE(lw::withFilterExtension(typed, filter), written);
}

void TestPathHelpers::fileExist()
{
    // The folder and its files are removed when dir goes out of scope, also when a check fails and
    // returns early.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString missing = dir.filePath("missing.txt");
    const QString empty = dir.filePath("empty.txt");
    const QString oneByte = dir.filePath("one.txt");

    QFile emptyFile(empty);
    QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();
    QFile oneByteFile(oneByte);
    QVERIFY(oneByteFile.open(QIODevice::WriteOnly));
    QCOMPARE(oneByteFile.write("x", 1), qint64(1));
    // Closing writes out the buffered byte; before that the file on disk could still have size 0
    // and would look empty to the check.
    oneByteFile.close();

    QVERIFY(!lw::isFileExist(missing));
    // An existing file without content counts as not there, and one byte is enough to change that.
    // An empty path and a folder are refused too.
    QVERIFY(!lw::isFileExist(empty));
    QVERIFY(lw::isFileExist(oneByte));
    QVERIFY(!lw::isFileExist(QString()));
    QVERIFY(!lw::isFileExist(dir.path()));
}

void TestPathHelpers::attributeValue_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");

    const QString page = "<html><head></head><body bgcolor=\"#ffffff\"><p>Hi</p></body></html>";
    QTest::newRow("quoted value") << page << "body" << "bgcolor" << "#ffffff";
    QTest::newRow("capitals in names") << page << "BODY" << "BgColor" << "#ffffff";
    QTest::newRow("capitals in text") << "<BODY BGCOLOR=\"#FF0000\">" << "body" << "bgcolor" << "#FF0000";
    QTest::newRow("unquoted value") << "<body bgcolor=#00ff00>" << "body" << "bgcolor" << "#00ff00";
    // "-2" means that no complete element was found, including one whose closing bracket is
    // absent. "-1" means the element is there but lacks the attribute.
    QTest::newRow("no element") << "<html><p>Hi</p></html>" << "body" << "bgcolor" << "-2";
    QTest::newRow("element not closed") << "<html><body bgcolor=\"#ffffff\"" << "body" << "bgcolor"
                                        << "-2";
    QTest::newRow("no attribute") << "<body text=\"red\"><p bgcolor=\"x\">" << "body" << "bgcolor" << "-1";
    // The search ends with the first matching element, even if a later one has the attribute.
    QTest::newRow("first element only") << "<body><body bgcolor=\"#123456\">" << "body" << "bgcolor" << "-1";
    // The result is not cut at the end of the value: quotes and the name with its equals sign are
    // taken out, and the rest of the element stays, here with text=red.
    QTest::newRow("rest of element kept") << "<body bgcolor=\"#ffffff\" text=\"red\">" << "body" << "bgcolor"
                                          << "#ffffff text=red";
    // The name is removed wherever it occurs, also inside a longer one: x-size="3" loses size= and
    // its quotes and leaves x-3.
    QTest::newRow("every name= removed") << "<font size=\"2\" x-size=\"3\">" << "font" << "size" << "2 x-3";
    QTest::newRow("empty text") << "" << "body" << "bgcolor" << "-2";
}

void TestPathHelpers::attributeValue()
{
    QFETCH(QString, html);
    QFETCH(QString, tag);
    QFETCH(QString, attribute);
    QFETCH(QString, value);

    QCOMPARE(lw::readAttributeValue(html, tag, attribute), value);
}

void TestPathHelpers::stringBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("result");

    // The result runs from the start text up to and including the first character of the end text.
    // A long end such as </style> therefore leaves just its "<", while a lone ">" is kept whole.
    QTest::newRow("style block") << "<head><style>a { color: red }</style></head>" << "<style>" << "</style>"
                                 << "<style>a { color: red }<";
    QTest::newRow("whole element") << "x<body bgcolor=\"red\">y" << "<body" << ">" << "<body bgcolor=\"red\">";
    // Case is ignored in the search, but the result keeps the capitals of the text.
    QTest::newRow("case ignored") << "<HEAD><STYLE>p{}</Style>" << "<style>" << "</style>" << "<STYLE>p{}<";
    QTest::newRow("first end after start") << "a>b<c>d>" << "<c" << ">" << "<c>";
    // The search for the end begins at the start's own first character, so both can match the same
    // "<", which is then the whole result.
    QTest::newRow("end may overlap start") << "x<ab" << "<a" << "<" << "<";
    QTest::newRow("no start") << "<p>text</p>" << "<style>" << "</style>" << "-1";
    // An end that stands before the start is not used, and this gives the same "-1" as an absent
    // start.
    QTest::newRow("end only before start") << "</style><style>x" << "<style>" << "</style>" << "-1";
    QTest::newRow("empty text") << "" << "" << "" << "-1";
}

void TestPathHelpers::stringBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, result);

    QCOMPARE(lw::textBetween(text, start, end), result);
}

void TestPathHelpers::replaceQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("one quote") << "O'Brien" << "O''Brien";
    // Quotes that are already doubled are doubled again: four quotes become eight. A text must
    // therefore pass through the helper only once.
    QTest::newRow("several quotes") << "'a''b'" << "''a''''b''";
    QTest::newRow("no quote") << "Smith \"Jr\"" << "Smith \"Jr\"";
    QTest::newRow("empty") << "" << "";
}

void TestPathHelpers::replaceQuote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);

    QCOMPARE(lw::doubleSingleQuotes(text), quoted);
}

// No application object is created, as these tests use neither an event loop nor widgets.
QTEST_APPLESS_MAIN(TestPathHelpers)
#include "test_PathHelpers.moc"
