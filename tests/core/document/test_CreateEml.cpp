/*
 * Checks the mail file that createEml writes, byte for byte, against a text built here from the
 * same parts. The table varies sender name, subject, body, format and priority, and shows how
 * charset and transfer encoding follow from the content. Two further tests cover writing over an
 * earlier file and a path that cannot be written. Files are created under the folder given by a
 * TestEnvironment and read back through it.
 */
#include "document/EmlPreview.h"

#include "TestEnvironment.h"

#include <QtTest>

using namespace lw;

namespace {

// Puts the varying parts into the fixed frame of a multipart message with one part. The arguments
// are bytes already in their final encoding, so nothing is converted here. The addresses and the
// boundary are constants, which is why the layout rows must use the same address. The CR LF after
// the body belongs to the closing boundary line, not to the body.
QByteArray expectedFile(const QByteArray& from, const QByteArray& subject, const QByteArray& priority,
                        const QByteArray& type, const QByteArray& charset, const QByteArray& encoding,
                        const QByteArray& body)
{
    return "From: " + from +
           "\r\n"
           "To: \"sales@brenwick.example\" <sales@brenwick.example>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Reply-to: <sales@brenwick.example>\r\n"
           "MIME-Version: 1.0\r\n"
           "X-Priority: " +
           priority +
           "\r\n"
           "Content-Type: multipart/mixed;\r\n"
           "    boundary = \"----_=_NextPart_000_00000000.00000000\"\r\n"
           "\r\n"
           "This is a multi-part message in MIME format.\r\n"
           "\r\n"
           "------_=_NextPart_000_00000000.00000000\r\n"
           "Content-Type: " +
           type +
           ";\r\n"
           "    Charset = \"" +
           charset +
           "\"\r\n"
           "Content-Transfer-Encoding: " +
           encoding +
           "\r\n"
           "\r\n" +
           body +
           "\r\n"
           "------_=_NextPart_000_00000000.00000000--\r\n";
}

} // namespace

class TestCreateEml : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void replacesEarlierFile();
    void failedWriteIsReported();
};

void TestCreateEml::layout_data()
{
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("isHtml");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QByteArray>("bytes");

    const QString html = "<html>\r\n<body>Dear [Name]</body>\r\n</html>";
    const QByteArray htmlBytes = html.toUtf8();
    // The priority number is shifted by two in the header: 0, 1 and 2 are written as X-Priority 2,
    // 3 and 4, where 3 is normal and a lower number is more urgent.
    QTest::newRow("HTML, high priority")
        << "Brenwick Sales"
        << "Your offer" << html << true << 0
        << expectedFile("\"Brenwick Sales\" <sales@brenwick.example>", "Your offer", "2", "text/html",
                        "iso-8859-1", "7bit", htmlBytes);
    QTest::newRow("plain text, normal priority")
        << "Sales"
        << "Hi"
        << "Hello" << false << 1
        << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3", "text/plain", "iso-8859-1", "7bit",
                        "Hello");
    // An empty subject still gets its header line, with nothing after the blank.
    QTest::newRow("low priority, empty subject")
        << "Sales"
        << ""
        << "x" << false << 2
        << expectedFile("\"Sales\" <sales@brenwick.example>", "", "4", "text/plain", "iso-8859-1", "7bit",
                        "x");
    // The body's own line break is kept and the frame adds another, so an empty line stands before
    // the closing boundary.
    QTest::newRow("body ending with a line break")
        << "Sales"
        << "Hi"
        << "Hello\r\n"
        << false << 1
        << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3", "text/plain", "iso-8859-1", "7bit",
                        "Hello\r\n");
    // A lone LF in the body is written as CR LF, so the file has one kind of line end throughout.
    QTest::newRow("body line feeds as CR LF") << "Sales"
                                              << "Hi"
                                              << "a\nb" << false << 1
                                              << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3",
                                                              "text/plain", "iso-8859-1", "7bit", "a\r\nb");
    QTest::newRow("quote in the sender name") << "Say \"hi\""
                                              << "Hi"
                                              << "x" << false << 1
                                              << expectedFile("\"Say \"hi\"\" <sales@brenwick.example>", "Hi",
                                                              "3", "text/plain", "iso-8859-1", "7bit", "x");
    // The file is UTF-8: it says so, and 8-bit bytes are not called 7bit.
    QTest::newRow("non-ASCII body") << "Sales"
                                    << "Hi"
                                    << "Grüße €" << true << 1
                                    << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3",
                                                    "text/html", "utf-8", "8bit",
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e \xE2\x82\xAC");
    // The charset follows from the subject as well as the body, since it covers the whole file,
    // while the encoding describes the body alone: a plain "x" stays 7bit although the subject
    // makes the file utf-8.
    QTest::newRow("non-ASCII subject only")
        << "Sales"
        << "Été"
        << "x" << false << 1
        << expectedFile("\"Sales\" <sales@brenwick.example>", "\xC3\x89t\xC3\xA9", "3", "text/plain", "utf-8",
                        "7bit", "x");
    // Mail standards allow at most 998 characters in a line, not counting CR LF. With 1200 the
    // body may be called neither 7bit nor 8bit, so it is labelled binary even though it is pure
    // ASCII.
    const QString longLine(1200, QLatin1Char('a'));
    QTest::newRow("line too long for a mail line")
        << "Sales"
        << "Hi" << longLine << false << 1
        << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3", "text/plain", "iso-8859-1", "binary",
                        longLine.toLatin1());
    // Exactly 998 is still allowed. The second line takes the body past 998 in total, which shows
    // that the limit is applied to a line and not to the whole body.
    const QString longestLine(998, QLatin1Char('a'));
    QTest::newRow("longest mail line")
        << "Sales"
        << "Hi" << longestLine + "\r\nb" << false << 1
        << expectedFile("\"Sales\" <sales@brenwick.example>", "Hi", "3", "text/plain", "iso-8859-1", "7bit",
                        longestLine.toLatin1() + "\r\nb");
}

void TestCreateEml::layout()
{
    QFETCH(QString, fromName);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(bool, isHtml);
    QFETCH(int, priority);
    QFETCH(QByteArray, bytes);

    TestEnvironment env;
    const QString path = env.root() + "/temp~1214.eml";
    // The table holds the priority as int, so it is narrowed to qint16 for the call.
    QVERIFY(createEml(path, fromName, "sales@brenwick.example", "sales@brenwick.example", subject, body,
                      isHtml, qint16(priority)));
    QCOMPARE(TestEnvironment::readFile(path), bytes);
}

void TestCreateEml::replacesEarlierFile()
{
    TestEnvironment env;
    const QString path = env.root() + "/temp~1214.eml";
    // The first file is made far longer than the second. If the second write did not cut the file,
    // the rest of the 5000 letters would remain behind the closing boundary.
    QVERIFY(createEml(path, "Sales", "s@x.example", "s@x.example", "Hi", QString(5000, 'x'), false, 1));
    QVERIFY(createEml(path, "Sales", "s@x.example", "s@x.example", "Hi", "short", false, 1));
    const QByteArray bytes = TestEnvironment::readFile(path);
    QVERIFY(bytes.endsWith("short\r\n------_=_NextPart_000_00000000.00000000--\r\n"));
    // Three letters are looked for because a single x occurs anyway, in the addresses and in
    // "text/plain".
    QVERIFY(!bytes.contains("xxx"));
}

void TestCreateEml::failedWriteIsReported()
{
    TestEnvironment env;
    QString error;
    // The folder "missing" is not created first, so the file cannot be opened; createEml has to
    // return false and must not make the folder itself. The error argument is optional, as the
    // calls above leave it out.
    QVERIFY(!createEml(env.root() + "/missing/temp~1214.eml", "Sales", "s@x.example", "s@x.example", "Hi",
                       "x", false, 1, &error));
    // The wording may differ between systems, so the test asks just for some text.
    QVERIFY(!error.isEmpty());
}

// Runs the tests with a QCoreApplication but no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestCreateEml)
#include "test_CreateEml.moc"
