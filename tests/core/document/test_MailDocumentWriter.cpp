/*
 * Pins down, byte for byte, how a MailDocumentData becomes a saved mail file. Sample documents go
 * through saveMailWithHeader or saveMailText to disk and are read back, while headerLine,
 * attachmentList and dataSourceEntry are checked directly as strings. With a header, the file is
 * one HEAD line of fields divided by bars, a version comment and then the body; without one, it is
 * the body alone. Qt Test calls a slot's _data partner first, then runs the slot once for each
 * row.
 */
#include "document/MailDocumentData.h"
#include "document/MailDocumentWriter.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QtTest>

using namespace lw;

// Makes the struct usable as a column type in the test tables, which keep their cells by Qt meta
// type. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(lw::MailDocumentData)

namespace {

// Fields not set here keep their defaults, which the expected header shows as an empty address,
// receipt 0, no attachments and an empty data source. Several tests start from this document and
// change a field or two, so a change here alters their expected text as well.
MailDocumentData salesHello()
{
    MailDocumentData doc;
    doc.m_fromName = "Sales";
    doc.m_subject = "Hello";
    doc.m_priority = 1;
    // The header stores the opposite of this flag: true gives FORMATTEXT:0, and the false in
    // everyField gives FORMATTEXT:1.
    doc.m_html = true;
    doc.m_body = "<html>\r\n</html>";
    return doc;
}

MailDocumentData everyField()
{
    MailDocumentData doc;
    doc.m_fromName = "Brenwick Sales";
    doc.m_fromAddress = "sales@brenwick.example";
    doc.m_subject = "Your offer [Name]";
    doc.m_priority = 0;
    doc.m_html = false;
    doc.m_receipt = true;
    // The two flags follow the path in this order, so the second row must come out as
    // "[Contract],0,1;" and the third as "/home/u/letter.txt,1,0;".
    doc.attachments = {{"C:\\Docs\\plan.pdf", false, false},
                       {"[Contract]", false, true},
                       {"/home/u/letter.txt", true, false}};
    doc.m_databasePath = "/home/u/clients.db";
    doc.m_databaseTable = "Clients";
    doc.m_emailField = "Email";
    doc.m_storedCondition = QString::fromUtf8("City§10§0§Zürich£0£Age§4§2§30");
    // This form of the condition does not reach the file: the expected DATABASE entry ends with
    // the stored condition above.
    doc.m_sqlCondition = " WHERE [City]='Zürich' AND [Age]> 30 ";
    doc.m_body = "Dear [Name],\r\n\r\nRegards";
    return doc;
}

} // namespace

class TestMailDocumentWriter : public QObject
{
    Q_OBJECT

private slots:
    void fileWithHeader_data();
    void fileWithHeader();
    void escapedValues_data();
    void escapedValues();
    void attachmentEntries_data();
    void attachmentEntries();
    void dataSourceEntries_data();
    void dataSourceEntries();
    void fileWithoutHeader_data();
    void fileWithoutHeader();
    void failedWriteIsReported();
};

void TestMailDocumentWriter::fileWithHeader_data()
{
    QTest::addColumn<MailDocumentData>("doc");
    QTest::addColumn<QString>("version");
    // Cells for this column need an explicit QByteArray, because Qt Test turns a plain string
    // literal into a QString, which would not match the column type. The version column relies on
    // that same conversion.
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("sender, subject, nothing else")
        << salesHello() << "5.0.0"
        << QByteArray("<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:Sales|FROMMAIL:|SUBJECT:Hello|PRIORITY:1|"
                      "FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|DATABASE=,,,\"ENDVALUE></HEAD>\r\n"
                      "<!--Letterwind V5.0.0-->\r\n"
                      "<html>\r\n</html>\r\n");
    // The expected literal is cut into pieces because a C++ hex escape takes in every hex digit
    // that follows: "\xA7" directly before "10" would be read as one overlong escape. Before "Z"
    // or "r" no cut is needed, as these are not hex digits.
    QTest::newRow("every field")
        << everyField() << "5.0.0"
        << QByteArray(
               "<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:Brenwick Sales|FROMMAIL:sales@brenwick.example|"
               "SUBJECT:Your offer [Name]|PRIORITY:0|FORMATTEXT:1|RECEIPT:1|"
               "ATTACHMENT=C:\\Docs\\plan.pdf,0,0;[Contract],0,1;/home/u/letter.txt,1,0;|"
               "DATABASE=/home/u/clients.db,Clients,Email,City\xC2\xA7"
               "10\xC2\xA7"
               "0\xC2\xA7Z\xC3\xBCrich"
               "\xC2\xA3"
               "0\xC2\xA3"
               "Age\xC2\xA7"
               "4\xC2\xA7"
               "2\xC2\xA7"
               "30\"ENDVALUE></HEAD>\r\n"
               "<!--Letterwind V5.0.0-->\r\n"
               "Dear [Name],\r\n\r\nRegards\r\n");

    // One line end is written after the body whatever it holds, so an empty body leaves two in a
    // row: the one that ends the version comment and the one that ends the body.
    MailDocumentData low = salesHello();
    low.m_priority = 2;
    low.m_body.clear();
    QTest::newRow("low priority, empty body, other version")
        << low << "4.9.0"
        << QByteArray("<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:Sales|FROMMAIL:|SUBJECT:Hello|PRIORITY:2|"
                      "FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|DATABASE=,,,\"ENDVALUE></HEAD>\r\n"
                      "<!--Letterwind V4.9.0-->\r\n\r\n");

    // Lone line feeds become CR LF, while the CR LF pairs in the other rows are not doubled. The
    // body's own last line feed does not stand in for the closing one, so the file ends with two
    // line ends.
    MailDocumentData lineFeeds = salesHello();
    lineFeeds.m_body = "\nfirst\nlast\n";
    QTest::newRow("body line feeds written as CR LF")
        << lineFeeds << "5.0.0"
        << QByteArray("<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:Sales|FROMMAIL:|SUBJECT:Hello|PRIORITY:1|"
                      "FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|DATABASE=,,,\"ENDVALUE></HEAD>\r\n"
                      "<!--Letterwind V5.0.0-->\r\n\r\nfirst\r\nlast\r\n\r\n");
}

void TestMailDocumentWriter::fileWithHeader()
{
    QFETCH(MailDocumentData, doc);
    QFETCH(QString, version);
    QFETCH(QByteArray, bytes);

    TestEnvironment env;
    // The target already exists with other text, so the comparison also shows that saving replaces
    // a file instead of adding to it.
    const QString path =
        TestEnvironment::writeFile(env.root() + "/Letter.htm", "older, longer content\r\n\r\n\r\n");
    QVERIFY(saveMailWithHeader(path, doc, version));
    QCOMPARE(TestEnvironment::readFile(path), bytes);
}

// Only values that hold a separator, a line break, a reference-like "&#", the closing marker
// or a blank at either end change; the header of any other document stays as it always was.
void TestMailDocumentWriter::escapedValues_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("written");

    // Commas and semicolons stay as they are in a subject, since only the bar divides the header's
    // fields. Inside attachment and data source entries they are separators and get escaped. A
    // lone "&" stays too.
    QTest::newRow("plain") << "Offer, 50% off; today only & more"
                           << "Offer, 50% off; today only & more";
    QTest::newRow("bar") << "A|B"
                         << "A&#124;B";
    QTest::newRow("quotes stay") << "He said \"yes\""
                                 << "He said \"yes\"";
    // Only the outermost blank at each end is turned into a reference; that is enough to keep
    // trimming from reaching the blank next to it. A value of one blank gives one reference, not
    // two.
    QTest::newRow("blanks at both ends") << "  Hello  "
                                         << "&#32; Hello &#32;";
    QTest::newRow("single blank") << " "
                                  << "&#32;";
    QTest::newRow("blank inside stays") << "a  b"
                                        << "a  b";
    // Only an "&" followed by "#" is escaped, so text that already looks like a numeric reference
    // is not decoded into something else, while "&amp;" is left alone.
    QTest::newRow("reference-like text") << "&#124; &amp;"
                                         << "&#38;#124; &amp;";
    // Escaping the first ">" is enough to break up the marker that ends the header value; the
    // later one stays.
    QTest::newRow("closing marker") << "x\"ENDVALUE></HEAD>"
                                    << "x\"ENDVALUE&#62;</HEAD>";
    QTest::newRow("line break") << "one\r\ntwo"
                                << "one&#13;&#10;two";
    QTest::newRow("non-ASCII stays") << QString::fromUtf8("Prix été: 5 €")
                                     << QString::fromUtf8("Prix été: 5 €");
    QTest::newRow("key text stays") << "FROMNAME:x SUBJECT:y"
                                    << "FROMNAME:x SUBJECT:y";
}

void TestMailDocumentWriter::escapedValues()
{
    QFETCH(QString, subject);
    QFETCH(QString, written);
    MailDocumentData doc = salesHello();
    doc.m_subject = subject;
    // The neighbouring fields are part of the search text, so extra characters before or after the
    // written value make the check fail too.
    QVERIFY(headerLine(doc).contains("|SUBJECT:" + written + "|PRIORITY:1|"));
}

void TestMailDocumentWriter::attachmentEntries_data()
{
    QTest::addColumn<QList<MailAttachment>>("rows");
    QTest::addColumn<QString>("entries");

    QTest::newRow("none") << QList<MailAttachment>{} << "";
    // A semicolon ends each entry, the last one included, so two rows give two semicolons and an
    // empty list gives an empty string. The references written inside a path bring semicolons of
    // their own.
    QTest::newRow("separators in paths")
        << QList<MailAttachment>{{"/d/a;b,c.pdf", false, false}, {"/d/x|y.pdf", true, false}}
        << "/d/a&#59;b&#44;c.pdf,0,0;/d/x&#124;y.pdf,1,0;";
    QTest::newRow("blanks at the ends of a path")
        << QList<MailAttachment>{{" /d/a.pdf ", false, false}} << "&#32;/d/a.pdf&#32;,0,0;";
    QTest::newRow("merged row is never dynamic")
        << QList<MailAttachment>{{"[File]", true, true}} << "[File],0,1;";
}

void TestMailDocumentWriter::attachmentEntries()
{
    QFETCH(QList<MailAttachment>, rows);
    QFETCH(QString, entries);
    QCOMPARE(attachmentList(rows), entries);
}

void TestMailDocumentWriter::dataSourceEntries_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("entry");

    // The order is database path, table, email field, stored condition. The three commas are
    // written even when all four parts are empty, which is the "DATABASE=,,," seen in the file
    // tests.
    QTest::newRow("none") << QStringList{"", "", "", ""} << ",,,";
    QTest::newRow("plain") << QStringList{"C:\\Data\\clients.mdb", "Clients", "Email", "Age§4§2§30"}
                           << "C:\\Data\\clients.mdb,Clients,Email,Age§4§2§30";
    QTest::newRow("separators in every part") << QStringList{"/db/a,b.db", "T,1", "e|mail", "F,x§10§0§v"}
                                              << "/db/a&#44;b.db,T&#44;1,e&#124;mail,F&#44;x§10§0§v";
    // The reader trims the entry as a whole, so only its two ends need protecting.
    QTest::newRow("blanks at the ends")
        << QStringList{" /db/a.db", " T ", "E ", "Name§10§0§x "} << "&#32;/db/a.db, T ,E ,Name§10§0§x&#32;";
}

void TestMailDocumentWriter::dataSourceEntries()
{
    // Each row must supply exactly these four parts, because they are fetched by index.
    QFETCH(QStringList, parts);
    QFETCH(QString, entry);
    QCOMPARE(dataSourceEntry(parts[0], parts[1], parts[2], parts[3]), entry);
}

void TestMailDocumentWriter::fileWithoutHeader_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("html") << "<html>\r\n</html>" << QByteArray("<html>\r\n</html>\r\n");
    // Even an empty body gives a file of one line end, the same closing CR LF as in the form with
    // a header.
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("Grüße")
                                        << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                      "e\r\n");
}

void TestMailDocumentWriter::fileWithoutHeader()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, bytes);
    TestEnvironment env;
    const QString path = env.root() + "/Letter.txt";
    QVERIFY(saveMailText(path, body));
    QCOMPARE(TestEnvironment::readFile(path), bytes);
}

void TestMailDocumentWriter::failedWriteIsReported()
{
    TestEnvironment env;
    QString error;
    // The parent folder does not exist, so the file cannot be opened for writing. Both save
    // functions must return false then, and the message for the user must carry the path as well
    // as the error text.
    QVERIFY(!saveMailWithHeader(env.root() + "/missing/Letter.htm", salesHello(), "5.0.0", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!saveMailText(env.root() + "/missing/Letter.htm", "x", &error));
    const QString message = saveFailedMessage(env.root() + "/missing/Letter.htm", error);
    QVERIFY(message.contains(env.root() + "/missing/Letter.htm"));
    QVERIFY(message.contains(error));
}

QTEST_GUILESS_MAIN(TestMailDocumentWriter)
#include "test_MailDocumentWriter.moc"
