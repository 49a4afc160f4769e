/*
 * Checks how a document's bytes become text, how its line breaks are normalised, and how it gets
 * to disk and back. The conversions are pure functions fed from data tables. The tests that touch
 * the disk each make their own TestEnvironment, so rows share no files. Writing stores UTF-8,
 * while reading first refuses what is not text, then decodes and drops one final line break. A
 * failure has to show both in the result and in a message.
 */
#include "common/TextFile.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace lw;

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void documentText_data();
    void documentText();
    void crLf_data();
    void crLf();
    void writesUtf8AndReplacesWholeFile();
    void readsBackWhatItWrote();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void missingFileCannotBeRead();
    void onlyTextDocumentsAreRead_data();
    void onlyTextDocumentsAreRead();
};

// The string literals are split after some hex escapes because C++ takes as many hex digits as
// follow: \xA7 directly before 10 would be read as one long escape.
void TestTextFile::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("Hello <b>all</b>") << "Hello <b>all</b>";
    // C3 B8 is ø and E2 82 AC is €, so multi-byte sequences of two and three bytes are both
    // covered.
    QTest::newRow("UTF-8") << QByteArray("S\xC3\xB8ren \xE2\x82\xAC") << QString::fromUtf8("Søren €");
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBFHi") << "Hi";
    // Files of earlier versions: the stored condition's pound and section signs as single bytes.
    QTest::newRow("Windows-1252 signs") << QByteArray("Name\xA7"
                                                      "10\xA7"
                                                      "0\xA7Smith\xA3"
                                                      "0\xA3")
                                        << QString::fromUtf8("Name§10§0§Smith£0£");
    // The bytes 80, 93 and 94 tell Windows-1252 from Latin-1, where they are control characters
    // instead of the euro sign and curly quotes.
    QTest::newRow("Windows-1252 letters")
        << QByteArray("caf\xE9 \x80 \x93quoted\x94") << QString::fromUtf8("café € “quoted”");
    // C3 opens a two-byte sequence, but the bracket is no continuation byte. The text then falls
    // back to Windows-1252, where C3 is Ã, and no replacement character appears.
    QTest::newRow("broken UTF-8 is Windows-1252") << QByteArray("\xC3(") << QString::fromUtf8("Ã(");
    QTest::newRow("empty") << QByteArray() << "";
}

void TestTextFile::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFileBytes(bytes), text);
}

void TestTextFile::documentText_data()
{
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("text");

    QTest::newRow("no final break") << "a\r\nb"
                                    << "a\r\nb";
    QTest::newRow("final CR LF dropped") << "a\r\nb\r\n"
                                         << "a\r\nb";
    // Two breaks end the lines "a" and an empty one; dropping just the last leaves "a" with a
    // single CR LF.
    QTest::newRow("only the last break dropped") << "a\r\n\r\n"
                                                 << "a\r\n";
    // Both lone CRs end a line: the inner one becomes CR LF and the final one is dropped.
    QTest::newRow("lone CR ends a line") << "a\rb\r"
                                         << "a\r\nb";
    // Differs from withCrLf, which turns a lone LF into a break. Here it is an ordinary character,
    // so it is neither converted nor dropped at the end.
    QTest::newRow("lone LF stays in its line") << "a\nb\n"
                                               << "a\nb\n";
    // The first CR ends "a" and the CR LF pair ends an empty line, which gives two breaks before
    // "b".
    QTest::newRow("CR then CR LF") << "a\r\r\nb"
                                   << "a\r\n\r\nb";
    QTest::newRow("empty first line kept") << "\r\nfirst"
                                           << "\r\nfirst";
    QTest::newRow("single break") << "\r\n"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextFile::documentText()
{
    QFETCH(QString, fileText);
    QFETCH(QString, text);
    QCOMPARE(documentTextFromFileText(fileText), text);
}

void TestTextFile::crLf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LF") << "a\nb\n"
                        << "a\r\nb\r\n";
    QTest::newRow("CR") << "a\rb"
                        << "a\r\nb";
    QTest::newRow("CR LF untouched") << "a\r\n\r\nb"
                                     << "a\r\n\r\nb";
    // CR followed by LF is one break, but the reverse order is not a pair, so each character
    // becomes its own CR LF.
    QTest::newRow("LF CR is two breaks") << "a\n\rb"
                                         << "a\r\n\r\nb";
    QTest::newRow("no break") << "abc"
                              << "abc";
}

void TestTextFile::crLf()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(withCrLf(text), expected);
}

void TestTextFile::writesUtf8AndReplacesWholeFile()
{
    TestEnvironment env;
    // The old content is 5000 bytes and the new one 12, so a write that failed to shorten the file
    // would leave a tail of x.
    const QString path = TestEnvironment::writeFile(env.root() + "/doc.htm", QByteArray(5000, 'x'));
    QVERIFY(writeTextFile(path, QString::fromUtf8("Zürich £\r\n")));
    QCOMPARE(TestEnvironment::readFile(path), QByteArray("Z\xC3\xBCrich \xC2\xA3\r\n"));
}

void TestTextFile::readsBackWhatItWrote()
{
    TestEnvironment env;
    const QString path = env.root() + "/doc.htm";
    const QString text = QString::fromUtf8("\r\nFirst line stays empty\r\nÉté £ § €\r\n");
    // The appended break is the one reading drops. The text's own leading and trailing breaks must
    // both survive.
    QVERIFY(writeTextFile(path, text + "\r\n"));
    QCOMPARE(readDocumentFile(path), std::optional<QString>(text));
}

void TestTextFile::failedWriteIsReported_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing folder") << "no/such/folder/doc.htm";
    QTest::newRow("a folder, not a file") << "folder";
}

void TestTextFile::failedWriteIsReported()
{
    QFETCH(QString, relativePath);
    TestEnvironment env;
    // Made for both rows, though just the second names it: a path that exists but cannot be opened
    // as a file to write.
    QDir(env.root()).mkdir("folder");
    QString error;
    QVERIFY(!writeTextFile(env.root() + "/" + relativePath, "body\r\n", &error));
    QVERIFY(!error.isEmpty());
}

void TestTextFile::missingFileCannotBeRead()
{
    TestEnvironment env;
    QString error;
    const QString path = env.root() + "/gone.htm";
    // A missing file gives no value at all, unlike an empty file, which reads as an empty text.
    QVERIFY(!readDocumentFile(path, &error).has_value());
    // The message says which file, as the command line or a dropped file may name any.
    QVERIFY2(error.contains(path), qPrintable(error));
}

// Rows with zero bytes inside pass an explicit length, because QByteArray would otherwise stop at
// the first zero and the test would see a shorter file.
void TestTextFile::onlyTextDocumentsAreRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: the file is read
    const QString noText = "not a text document";
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20) << noText;
    QTest::newRow("a zipped office file") << QByteArray("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0", 14) << noText;
    QTest::newRow("UTF-16, as some editors save") << QByteArray("\xff\xfe<\0h\0t\0m\0l\0>\0", 14) << noText;
    // 12 of these 16 bytes are control characters, whereas the long letter further down has one in
    // 4001 and is read. It is their share that counts, not the mere presence of one.
    QTest::newRow("control characters throughout")
        << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11 abc") << noText;
    // One byte over the limit, and plain letters throughout, so size is the sole ground for
    // refusal.
    QTest::newRow("larger than a document can be")
        << QByteArray(kDocumentFileLimit + 1, 'a') << "larger than";
    QTest::newRow("HTML") << QByteArray("<html>\r\n<body>Dear [Name],</body>\r\n</html>\r\n") << QString();
    QTest::newRow("tabs, form feed, escape") << QByteArray("a\tb\fc\x1b[0m\r\n") << QString();
    QTest::newRow("Windows-1252 of earlier versions") << QByteArray("caf\xe9 \x80 \xa3\r\n") << QString();
    QTest::newRow("a stray control character in a long letter")
        << QByteArray(2000, 'a') + "\x02" + QByteArray(2000, 'b') << QString();
    QTest::newRow("an old editor's end-of-file mark") << QByteArray("text\r\n\x1a") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTextFile::onlyTextDocumentsAreRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    TestEnvironment env;
    const QString path = TestEnvironment::writeFile(env.root() + "/letter.htm", bytes);
    QString error;
    const std::optional<QString> text = readDocumentFile(path, &error);
    // An empty refusal doubles as the expectation that the file is read, so the two must agree in
    // both directions.
    QCOMPARE(text.has_value(), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(error.contains(path) && error.contains(refusal), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_TextFile.moc"
