/*
 * Puts mail documents through the header reader and checks which fields, which body and which
 * reports come out. Most tests build a text from header(), a version comment and a body, pass it
 * to readHeader() with options(), and compare the filled MailDocumentData and the returned result.
 * roundTrip() instead saves a record and reads the file back, so writer, file encoding and reader
 * must agree. The version found decides how much of the header counts: a text without a version
 * comment is taken as 4.0 and gives no attachments or data source. Tests that need real files put
 * them under the root of the shared m_env.
 */
#include "common/TextFile.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentReader.h"
#include "document/MailDocumentWriter.h"
#include "settings/SettingsRecord.h"

#include "TestEnvironment.h"

#include <QtTest>

using namespace lw;

// Lets a whole record be a column of a Qt test table. The macro has to stand outside any namespace
// and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(lw::MailDocumentData)

namespace {

// Expected wherever the header gives no sender: it cannot be read, or the value is empty or only
// blanks.
const QString kDefaultName = "Default Sender";
const QString kDefaultMail = "default@brenwick.example";

// Stands in for the condition model's conversion: any stored form that does not start with
// "bad" has an SQL form.
QString sqlOf(const QString& stored)
{
    // "Age§4§2§30" becomes " WHERE <Age§4§2§30>", and "bad§form" becomes an empty string, which
    // the reader must treat as a condition it cannot use. The angle brackets make the result easy
    // to tell from real SQL.
    return stored.startsWith("bad") ? QString() : " WHERE <" + stored + ">";
}

SearchHeaderOptions options(bool dynamicAllowed = true)
{
    SearchHeaderOptions o;
    o.defaultFromName = kDefaultName;
    o.defaultFromMail = kDefaultMail;
    o.useDynamicAttachment = dynamicAllowed;
    o.currentVersion = "5.0.0";
    o.sqlCondition = sqlOf;
    return o;
}

// Adds no line break and no version comment; each caller appends its own, since what follows the
// header is often the very thing tested. The fields go in as they are, without escaping.
QString header(const QString& fields)
{
    return "<HEAD><INPUT TYPE=HIDDEN VALUE=\"" + fields + "\"ENDVALUE></HEAD>";
}

// Priority 2 and receipt 1 differ from the values left when no header is read (1 and off), so
// versions() can tell a field that was read from one that was not. FORMATTEXT:1 stands for a
// document that is not HTML.
const QString kSixFields = "FROMNAME:Old Sales|FROMMAIL:old@brenwick.example|SUBJECT:Old offer|PRIORITY:2|"
                           "FORMATTEXT:1|RECEIPT:1";
// Begins with a bar so that it can be appended to kSixFields. The attachment is a merged row,
// which needs no file on disk to be kept.
const QString kLastTwo = "|ATTACHMENT=[Contract],0,1;|DATABASE=/db/clients.db,Clients,Email,Age§4§2§30";

} // namespace

class TestMailDocumentReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void versions_data();
    void versions();
    void windows1252Files();
    void attachmentRows_data();
    void attachmentRows();
    void dataSource_data();
    void dataSource();
    void malformedHeaders_data();
    void malformedHeaders();
    void entriesByName_data();
    void entriesByName();
    void conditionModelFromSettings();

private:
    // Lives as long as the test object, so files written while a table of rows is built are still
    // there when the rows run.
    TestEnvironment m_env;
};

// Save, read the file back as the document window does, and look for every field.
void TestMailDocumentReader::roundTrip_data()
{
    QTest::addColumn<MailDocumentData>("doc");

    const QString folder = m_env.root();
    // The content must not be empty: the reader drops attachments whose file is missing or has no
    // bytes, and the row would then fail for a reason of its own.
    const auto file = [&folder](const QString& name) {
        return TestEnvironment::writeFile(folder + "/" + name, "content");
    };

    MailDocumentData plain;
    plain.m_fromName = "Brenwick Sales";
    plain.m_fromAddress = "sales@brenwick.example";
    plain.m_subject = "Your offer";
    plain.m_priority = 0;
    plain.m_html = true;
    plain.m_receipt = true;
    plain.attachments = {
        {file("plan.pdf"), false, false}, {"[Contract]", false, true}, {file("letter.txt"), true, false}};
    plain.m_databasePath = "/home/u/clients.db";
    plain.m_databaseTable = "Clients";
    plain.m_emailField = "Email";
    plain.m_storedCondition = "Age§4§2§30";
    plain.m_body = "<html>\r\n<body>Dear [Name]</body>\r\n</html>";
    QTest::newRow("every field") << plain;

    // Puts the header's own separators into the values: the bar between entries, the semicolon
    // between attachments and the comma between parts. Any that reached the file unescaped would
    // split a value on reading.
    MailDocumentData separators = plain;
    separators.m_fromName = "Sales | Support";
    separators.m_fromAddress = "a|b@brenwick.example";
    separators.m_subject = "Offer; 50%, today | tomorrow";
    separators.attachments = {
        {file("a;b,c.pdf"), false, false}, {file("x|y.pdf"), true, false}, {"[Attach,1]", false, true}};
    separators.m_databasePath = "/home/u/a,b|c.db";
    separators.m_databaseTable = "Clients, 2024";
    separators.m_emailField = "E|mail";
    separators.m_storedCondition = "Town,Area§10§0§Paris";
    QTest::newRow("separators") << separators;

    MailDocumentData quotes = plain;
    quotes.m_fromName = "\"Brenwick\" Sales";
    quotes.m_subject = "\"Quoted\" 'single' \"";
    quotes.m_storedCondition = "Name§10§0§O'Brien";
    QTest::newRow("quotes") << quotes;

    // Bare blanks around a DATABASE entry are trimmed even in a 5.0.0 file, as dataSource_data()
    // shows, so these come back only if the writer stores them in another form.
    MailDocumentData blanks = plain;
    blanks.m_fromName = "  Sales  ";
    blanks.m_fromAddress = " sales@brenwick.example";
    blanks.m_subject = "Hello ";
    blanks.attachments = {{file(" lead.pdf"), false, false}, {file("trail.pdf "), false, false}};
    blanks.m_databasePath = " /home/u/clients.db";
    blanks.m_storedCondition = "Name§10§0§padded ";
    QTest::newRow("leading and trailing blanks") << blanks;

    // Mixes characters that Windows-1252 has, such as é and €, with 日本, which it lacks, so a plain
    // single-byte file could not bring this row back.
    MailDocumentData nonAscii = plain;
    nonAscii.m_fromName = "Søren Ölçer";
    nonAscii.m_subject = "Prix d'été : 5 € — 日本";
    nonAscii.attachments = {{file("Größe.pdf"), false, false}};
    nonAscii.m_databasePath = "/home/u/clients-é.db";
    nonAscii.m_storedCondition = "Ville§10§0§Zürich£1£Âge§4§3§18";
    nonAscii.m_body = "<p>Grüße, £ § ¤</p>";
    QTest::newRow("non-ASCII") << nonAscii;

    // The subject holds the text that closes a header, and the body holds a complete second header
    // with its comment. The first header alone must be read, and character references typed by the
    // user, such as &#38;, must return as typed and not as the character they stand for.
    MailDocumentData markers = plain;
    markers.m_fromName = "FROMNAME:x";
    markers.m_subject = "SUBJECT: re: \"ENDVALUE></HEAD> &#124; &amp; &#";
    markers.m_fromAddress = "x&#38;y";
    markers.m_body = header("FROMNAME:fake|FROMMAIL:|SUBJECT:|PRIORITY:0|FORMATTEXT:1|RECEIPT:1") +
                      "\r\n<!--Letterwind V5.0.0-->\r\nafter";
    QTest::newRow("marker texts in values and body") << markers;

    MailDocumentData emptyBody = plain;
    emptyBody.m_body.clear();
    emptyBody.attachments.clear();
    emptyBody.m_databasePath.clear();
    emptyBody.m_databaseTable.clear();
    emptyBody.m_emailField.clear();
    emptyBody.m_storedCondition.clear();
    QTest::newRow("empty body, nothing attached, no data source") << emptyBody;

    // These line breaks belong to the body. Reading may take away only the ones that saving added,
    // so the three in front and the two behind must all return.
    MailDocumentData breaks = plain;
    breaks.m_body = "\r\n\r\n\r\nHello\r\n\r\n";
    breaks.m_html = false;
    breaks.m_receipt = false;
    breaks.m_priority = 2;
    QTest::newRow("body starting and ending with line breaks") << breaks;

    // Must not shrink to an empty body, which the row "empty body" covers separately.
    MailDocumentData oneBreak = plain;
    oneBreak.m_body = "\r\n";
    QTest::newRow("body of one line break") << oneBreak;

    MailDocumentData lineBreaks = plain;
    lineBreaks.m_subject = "two\r\nlines";
    lineBreaks.m_fromName = "tab\tname";
    QTest::newRow("line break and tab in values") << lineBreaks;
}

void TestMailDocumentReader::roundTrip()
{
    QFETCH(MailDocumentData, doc);
    // The reader gets the SQL text by calling sqlOf on the stored form, so the expected record
    // needs the same text. With no stored condition it stays empty.
    if (!doc.m_storedCondition.isEmpty())
        doc.m_sqlCondition = sqlOf(doc.m_storedCondition);
    // readHeader() writes the version it finds into the record; without this the final comparison
    // of whole records could not hold.
    doc.m_version = "5.0.0";

    const QString path = m_env.root() + "/roundtrip.htm";
    // Each row overwrites the same file, and a save that fails ends the row before an older file
    // could be read by mistake.
    QVERIFY(saveMailWithHeader(path, doc, "5.0.0"));
    const std::optional<QString> text = readDocumentFile(path);
    QVERIFY(text.has_value());

    MailDocumentData read;
    const SearchHeaderResult result = readHeader(*text, read, options());
    QVERIFY(result.headerRead);
    QVERIFY(!result.conditionDropped);
    QCOMPARE(result.body, doc.m_body);
    QCOMPARE(read.m_fromName, doc.m_fromName);
    QCOMPARE(read.m_fromAddress, doc.m_fromAddress);
    QCOMPARE(read.m_subject, doc.m_subject);
    QCOMPARE(read.attachments, doc.attachments);
    QCOMPARE(read.m_databasePath, doc.m_databasePath);
    QCOMPARE(read.m_databaseTable, doc.m_databaseTable);
    QCOMPARE(read.m_emailField, doc.m_emailField);
    QCOMPARE(read.m_storedCondition, doc.m_storedCondition);
    // The comparisons above come first so that a failure names the field; this one then compares
    // the records as a whole.
    QVERIFY(read == doc);
}

void TestMailDocumentReader::versions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("headerRead");
    QTest::addColumn<bool>("extraFieldsRead"); // attachments and data source
    QTest::addColumn<QString>("body");

    const QString body = "<html>\r\nBODY\r\n</html>";
    const QString fullHeader = header(kSixFields + kLastTwo);
    // Each version on the list must give the full header, attachments and data source included. A
    // version added to the list is tested here without further work.
    for (const QString& v : knownDocumentVersions()) {
        QTest::addRow("version %s", qPrintable(v))
            << fullHeader + "\r\n<!--Letterwind V" + v + "-->\r\n" + body << v << true << true << body;
    }
    // Accepted only because versions() sets currentVersion to 5.2.0 for this row; the options
    // otherwise name 5.0.0.
    QTest::newRow("own version beyond the list")
        << fullHeader + "\r\n<!--Letterwind V5.2.0-->\r\n" + body << "5.2.0" << true << true << body;
    // The last two entries are present in the text, yet must stay unread, because without a
    // comment the file counts as 4.0.
    QTest::newRow("4.0: header without comment")
        << fullHeader + "\r\n" + body << "4.0" << true << false << body;
    // Only the first of the three line breaks parts header and body; the other two are kept.
    QTest::newRow("4.0: body starting with empty lines") << header(kSixFields) + "\r\n\r\n\r\nBODY"
                                                         << "4.0" << true << false << "\r\n\r\nBODY";
    // The rest of the text is shorter than any version comment, so looking for one must neither
    // run past the end nor swallow the body.
    QTest::newRow("4.0: body of one short line") << header(kSixFields) + "\r\nAB"
                                                 << "4.0" << true << false << "AB";
    // The version is still reported as 6.1, but the body is the entire text, header and comment
    // included, so nothing of a document from an unknown version is lost.
    const QString unknown = fullHeader + "\r\n<!--Letterwind V6.1-->\r\n" + body;
    QTest::newRow("unknown version keeps the whole text") << unknown << "6.1" << false << false << unknown;
    QTest::newRow("no header") << body << "4.0" << false << false << body;
    QTest::newRow("no header, empty") << ""
                                      << "4.0" << false << false << "";
    QTest::newRow("line feeds only") << fullHeader + "\n<!--Letterwind V4.5.1-->\nline 1\nline 2"
                                     << "4.5.1" << true << true << "line 1\nline 2";
    // The header and its comment are cut out, and what stood before them is joined directly to
    // what follows.
    QTest::newRow("text in front of the header stays")
        << "<!-- kept -->" + fullHeader + "\r\n<!--Letterwind V5.0.0-->\r\n" + body << "5.0.0" << true << true
        << "<!-- kept -->" + body;
    // The comment counts only right behind the header. Here it stands within the body, so the
    // version is 4.0 and the comment stays where it is.
    QTest::newRow("comment elsewhere is body text")
        << header(kSixFields) + "\r\nBODY <!--Letterwind V5.0.0--> END"
        << "4.0" << true << false << "BODY <!--Letterwind V5.0.0--> END";
}

void TestMailDocumentReader::versions()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QFETCH(bool, headerRead);
    QFETCH(bool, extraFieldsRead);
    QFETCH(QString, body);

    SearchHeaderOptions o = options();
    if (version == "5.2.0")
        o.currentVersion = version;
    MailDocumentData doc;
    const SearchHeaderResult result = readHeader(text, doc, o);

    QCOMPARE(doc.m_version, version);
    // documentVersion() looks at the text alone, without options, and must agree with what
    // readHeader() stored.
    QCOMPARE(documentVersion(text), version);
    QCOMPARE(result.headerRead, headerRead);
    QCOMPARE(result.unknownVersion, version == "6.1");
    QCOMPARE(result.body, body);
    QCOMPARE(doc.m_body, body);
    if (headerRead) {
        QCOMPARE(doc.m_fromName, QString("Old Sales"));
        QCOMPARE(doc.m_fromAddress, QString("old@brenwick.example"));
        QCOMPARE(doc.m_subject, QString("Old offer"));
        QCOMPARE(doc.m_priority, qint16(2));
        QCOMPARE(doc.m_html, false);
        QCOMPARE(doc.m_receipt, true);
    } else {
        // Without a readable header the sender comes from the options and the other fields hold
        // the values of a new message. The HTML mark is not compared in this case.
        QCOMPARE(doc.m_fromName, kDefaultName);
        QCOMPARE(doc.m_fromAddress, kDefaultMail);
        QCOMPARE(doc.m_subject, QString());
        QCOMPARE(doc.m_priority, qint16(1));
        QCOMPARE(doc.m_receipt, false);
    }
    QCOMPARE(doc.attachments.size(), extraFieldsRead ? 1 : 0);
    QCOMPARE(doc.m_databasePath, extraFieldsRead ? QString("/db/clients.db") : QString());
    QCOMPARE(doc.m_storedCondition, extraFieldsRead ? QString("Age§4§2§30") : QString());
    QCOMPARE(doc.m_sqlCondition, extraFieldsRead ? QString(" WHERE <Age§4§2§30>") : QString());
}

// Files of earlier versions are single-byte Windows-1252 text.
void TestMailDocumentReader::windows1252Files()
{
    // Some literals are split after a hex escape because C++ takes every hex digit that follows
    // into it: "\xE9" and "es" in one literal would read E9E as a single number. The byte \x80 is
    // the euro sign in Windows-1252 but a control character in Latin-1, so it tells the two
    // encodings apart.
    const QByteArray bytes =
        "<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:Ren\xE9 |FROMMAIL:rene@brenwick.example|"
        "SUBJECT: Caf\xE9 \x80 5 |PRIORITY:1|FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|"
        "DATABASE=C:\\Donn\xE9"
        "es\\clients.mdb,Clients,Email,Ville\xA7"
        "10\xA7"
        "0\xA7"
        "Z\xFCrich\xA3"
        "0\xA3\xC2ge\xA7"
        "4\xA7"
        "2\xA7"
        "30\"ENDVALUE></HEAD>\r\n"
        "<!--Letterwind V4.9.0-->\r\n<p>\xC0 bient\xF4t</p>\r\n";
    const QString path = TestEnvironment::writeFile(m_env.root() + "/old.htm", bytes);
    // The choice of encoding has to be made here, before readHeader() sees any text. The byte \xE9
    // followed by a blank is not valid UTF-8.
    const std::optional<QString> text = readDocumentFile(path);
    QVERIFY(text.has_value());

    MailDocumentData doc;
    const SearchHeaderResult result = readHeader(*text, doc, options());
    QVERIFY(result.headerRead);
    QCOMPARE(doc.m_version, QString("4.9.0"));
    // Older files lose blanks at the ends of a value, as they always did.
    QCOMPARE(doc.m_fromName, QString("René"));
    QCOMPARE(doc.m_subject, QString("Café € 5"));
    QCOMPARE(doc.m_databasePath, QString("C:\\Données\\clients.mdb"));
    QCOMPARE(doc.m_storedCondition, QString("Ville§10§0§Zürich£0£Âge§4§2§30"));
    // The line break that ends the file is not part of the body.
    QCOMPARE(result.body, QString("<p>À bientôt</p>"));
}

void TestMailDocumentReader::attachmentRows_data()
{
    // Each entry is a path, a dynamic mark and a merged mark, closed by a semicolon; %1 stands for
    // the folder, which is known only when the row runs.
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("dynamicAllowed");
    QTest::addColumn<QStringList>("rows"); // path, dynamic and merged marks of each row kept

    QTest::newRow("static file kept") << "%1/here.pdf,0,0;" << true << QStringList{"%1/here.pdf 0 0"};
    QTest::newRow("missing file dropped")
        << "%1/gone.pdf,0,0;%1/here.pdf,0,0;" << true << QStringList{"%1/here.pdf 0 0"};
    QTest::newRow("empty file dropped") << "%1/empty.pdf,0,0;" << true << QStringList{};
    QTest::newRow("merged row kept untested") << "[File],0,1;" << true << QStringList{"[File] 0 1"};
    QTest::newRow("dynamic row") << "%1/here.pdf,1,0;" << true << QStringList{"%1/here.pdf 1 0"};
    // The attachment itself is kept and only its dynamic mark is cleared.
    QTest::newRow("dynamic not allowed") << "%1/here.pdf,1,0;" << false << QStringList{"%1/here.pdf 0 0"};
    QTest::newRow("order kept") << "[B],0,1;%1/here.pdf,0,0;[A],0,1;" << true
                                << QStringList{"[B] 0 1", "%1/here.pdf 0 0", "[A] 0 1"};
    // A mark that is no number, such as x, counts as 0, while 01 and 2 both count as set. The
    // second entry has no merged mark at all, which reads as 0.
    QTest::newRow("marks read as numbers")
        << "[F],x,01;%1/here.pdf,2;" << true << QStringList{"[F] 0 1", "%1/here.pdf 1 0"};
    QTest::newRow("blanks around the path")
        << "  %1/here.pdf  ,0,0;" << true << QStringList{"%1/here.pdf 0 0"};
    // A semicolon ends an entry and does not merely part two of them, so [B] without one is not
    // taken.
    QTest::newRow("text after the last separator ignored")
        << "[A],0,1;[B],0,1" << true << QStringList{"[A] 0 1"};
    QTest::newRow("none") << "" << true << QStringList{};
}

void TestMailDocumentReader::attachmentRows()
{
    QFETCH(QString, entries);
    QFETCH(bool, dynamicAllowed);
    QFETCH(QStringList, rows);

    const QString folder = m_env.root() + "/attach";
    TestEnvironment::writeFile(folder + "/here.pdf", "pdf");
    TestEnvironment::writeFile(folder + "/empty.pdf", "");

    const QString text = header(kSixFields + "|ATTACHMENT=" + entries.arg(folder) + "|DATABASE=,,,") +
                         "\r\n<!--Letterwind V5.0.0-->\r\nbody";
    MailDocumentData doc;
    readHeader(text, doc, options(dynamicAllowed));
    QStringList got;
    for (const MailAttachment& row : doc.attachments)
        got << QString("%1 %2 %3").arg(row.path).arg(int(row.isDynamic)).arg(int(row.isMerged));
    // The expected rows get the same folder as the entries did, so both sides hold full paths.
    for (QString& row : rows)
        row = row.arg(folder);
    QCOMPARE(got, rows);
}

void TestMailDocumentReader::dataSource_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("source"); // path, table, field, stored condition, SQL condition
    QTest::addColumn<bool>("conditionDropped");

    QTest::newRow("with condition") << "/db/c.db,Clients,Email,Age§4§2§30"
                                    << QStringList{"/db/c.db", "Clients", "Email", "Age§4§2§30",
                                                   " WHERE <Age§4§2§30>"}
                                    << false;
    QTest::newRow("without condition")
        << "/db/c.db,Clients,Email," << QStringList{"/db/c.db", "Clients", "Email", "", ""} << false;
    QTest::newRow("three parts") << "/db/c.db,Clients,Email"
                                 << QStringList{"/db/c.db", "Clients", "Email", "", ""} << false;
    QTest::newRow("none") << ",,," << QStringList{"", "", "", "", ""} << false;
    // Path, table and field are the least an entry must have. With only two parts nothing is taken
    // over, not even the path.
    QTest::newRow("too few parts") << "/db/c.db,Clients" << QStringList{"", "", "", "", ""} << false;
    // A square bracket in the table or field name voids the entire entry. conditionDropped stays
    // false even though a condition was present, since it reports only a condition lost from a
    // source that was kept.
    QTest::newRow("bracket in table")
        << "/db/c.db,Cli]ents,Email,Age§4§2§30" << QStringList{"", "", "", "", ""} << false;
    QTest::newRow("bracket in field")
        << "/db/c.db,Clients,[Email],Age§4§2§30" << QStringList{"", "", "", "", ""} << false;
    // Older files let a comma in a field name split the condition: it cannot be trusted.
    QTest::newRow("comma in an old condition")
        << "/db/c.db,Clients,Email,A,B§10§0§x" << QStringList{"/db/c.db", "Clients", "Email", "", ""} << true;
    // sqlOf returns nothing for this form, so both forms of the condition are left empty and the
    // loss is reported, while path, table and field remain.
    QTest::newRow("condition without SQL form")
        << "/db/c.db,Clients,Email,bad§form" << QStringList{"/db/c.db", "Clients", "Email", "", ""} << true;
    QTest::newRow("blanks around the entry")
        << "  /db/c.db,Clients,Email,  " << QStringList{"/db/c.db", "Clients", "Email", "", ""} << false;
}

void TestMailDocumentReader::dataSource()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, source);
    QFETCH(bool, conditionDropped);

    const QString text =
        header(kSixFields + "|ATTACHMENT=|DATABASE=" + entry) + "\r\n<!--Letterwind V5.0.0-->\r\nbody";
    MailDocumentData doc;
    const SearchHeaderResult result = readHeader(text, doc, options());
    QCOMPARE(QStringList({doc.m_databasePath, doc.m_databaseTable, doc.m_emailField,
                          doc.m_storedCondition, doc.m_sqlCondition}),
             source);
    QCOMPARE(result.conditionDropped, conditionDropped);
}

void TestMailDocumentReader::malformedHeaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // name, mail, subject, priority, html, receipt
    QTest::addColumn<QString>("body");

    // Without the closing marker no header is recognised: the sender takes the defaults and the
    // body keeps the whole text, its broken start included.
    QTest::newRow("no closing marker") << "<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:x|FROMMAIL:y\r\nbody"
                                       << QStringList{kDefaultName, kDefaultMail, "", "1", "1", "0"}
                                       << "<HEAD><INPUT TYPE=HIDDEN VALUE=\"FROMNAME:x|FROMMAIL:y\r\nbody";
    QTest::newRow("two fields") << header("FROMNAME:x|FROMMAIL:y") + "\r\nbody"
                                << QStringList{"x", "y", "", "1", "1", "0"} << "body";
    // The values 7, -1 and 99999 are not clamped to the nearest limit; each field falls back to
    // its default, giving priority 1, HTML on and receipt off.
    QTest::newRow("numbers out of range")
        << header("FROMNAME:x|FROMMAIL:y|SUBJECT:s|PRIORITY:7|FORMATTEXT:-1|RECEIPT:99999") + "\r\nbody"
        << QStringList{"x", "y", "s", "1", "1", "0"} << "body";
    // " 02" reads as 2 and "01" as 1, which turns HTML off, and a receipt value of 2 counts as on.
    QTest::newRow("numbers with leading zeros and blanks")
        << header("FROMNAME:x|FROMMAIL:y|SUBJECT:s|PRIORITY: 02|FORMATTEXT:01|RECEIPT:2") + "\r\nbody"
        << QStringList{"x", "y", "s", "2", "0", "1"} << "body";
    // An older file with a bar in its subject: the entries behind it are still found by name.
    QTest::newRow("unescaped bar of an old file")
        << header("FROMNAME:x|FROMMAIL:y|SUBJECT:a|b|PRIORITY:0|FORMATTEXT:1|RECEIPT:1|ATTACHMENT=|DATABASE=,"
                  ",,") +
               "\r\n<!--Letterwind V5.0.0-->\r\nbody"
        << QStringList{"x", "y", "a", "0", "0", "1"} << "body";
    QTest::newRow("empty sender takes the defaults")
        << header("FROMNAME:   |FROMMAIL:|SUBJECT:  Hello  |PRIORITY:1|FORMATTEXT:0|RECEIPT:0") + "\r\nbody"
        << QStringList{kDefaultName, kDefaultMail, "Hello", "1", "1", "0"} << "body";
}

void TestMailDocumentReader::malformedHeaders()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QString, body);

    MailDocumentData doc;
    // Set before the call so that the html column has a known start: rows without a usable
    // FORMATTEXT expect 1, and only a value that was read, as in "01", turns it to 0.
    doc.m_html = true;
    const SearchHeaderResult result = readHeader(text, doc, options());
    QCOMPARE(QStringList({doc.m_fromName, doc.m_fromAddress, doc.m_subject, QString::number(doc.m_priority),
                          QString::number(int(doc.m_html)), QString::number(int(doc.m_receipt))}),
             fields);
    QCOMPARE(result.body, body);
}

void TestMailDocumentReader::entriesByName_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QStringList>("source"); // path, table, field
    QTest::addColumn<int>("attachments");
    QTest::addColumn<QStringList>("unread");

    const QStringList clients{"/db/c.db", "Clients", "Email"};
    QTest::newRow("all eight") << kSixFields + "|ATTACHMENT=[Contract],0,1;|DATABASE=/db/c.db,Clients,Email,"
                               << clients << 1 << QStringList();
    // The missing entry must not shift the ones behind it: DATABASE now stands seventh and is
    // still found by its name.
    QTest::newRow("no attachment entry")
        << kSixFields + "|DATABASE=/db/c.db,Clients,Email," << clients << 0 << QStringList();
    // The line is found by its first entry, the sender's name; the others may come in any order.
    QTest::newRow("entries in another order")
        << "FROMNAME:a|DATABASE=/db/c.db,Clients,Email,|ATTACHMENT=[Contract],0,1;|SUBJECT:c|RECEIPT:1|"
           "FROMMAIL:b|PRIORITY:1|FORMATTEXT:0"
        << clients << 1 << QStringList();
    QTest::newRow("no receipt entry")
        << "FROMNAME:a|FROMMAIL:b|SUBJECT:c|PRIORITY:1|FORMATTEXT:0|ATTACHMENT=[Contract],0,1;|DATABASE=/db/c.db,"
           "Clients,Email,"
        << clients << 1 << QStringList();
    // An entry with a known name is also reported when its content is unusable, and it is reported
    // in full, name included.
    QTest::newRow("data source that cannot be read")
        << kSixFields + "|ATTACHMENT=|DATABASE=/db/c.db,Clients" << QStringList{"", "", ""} << 0
        << QStringList{"DATABASE=/db/c.db,Clients"};
    // The unknown entry is reported without disturbing the data source in front of it.
    QTest::newRow("an entry of no known name beyond the eight")
        << kSixFields + "|ATTACHMENT=|DATABASE=/db/c.db,Clients,Email,|SIGNATURE:3" << clients << 0
        << QStringList{"SIGNATURE:3"};
}

void TestMailDocumentReader::entriesByName()
{
    QFETCH(QString, entries);
    QFETCH(QStringList, source);
    QFETCH(int, attachments);
    QFETCH(QStringList, unread);

    MailDocumentData doc;
    const SearchHeaderResult result =
        readHeader(header(entries) + "\r\n<!--Letterwind V5.0.0-->\r\nbody", doc, options());
    QVERIFY(result.headerRead);
    QCOMPARE(QStringList({doc.m_databasePath, doc.m_databaseTable, doc.m_emailField}), source);
    QCOMPARE(doc.attachments.size(), attachments);
    QCOMPARE(result.unreadEntries, unread);
    QCOMPARE(result.body, QString("body"));
    // Every row has a subject, at differing places in the line, so an empty one means that the
    // entry was missed.
    QVERIFY(!doc.m_subject.isEmpty());
    if (!unread.isEmpty()) {
        const QString message = unreadEntriesMessage(result.unreadEntries);
        for (const QString& entry : unread)
            QVERIFY(message.contains(entry));
    }
}

// The options a document window takes from the settings use the condition model itself.
void TestMailDocumentReader::conditionModelFromSettings()
{
    SettingsRecord settings;
    settings.m_fromName = kDefaultName;
    settings.m_fromMail = kDefaultMail;
    settings.m_version = "5.0.0";
    // In place of sqlOf the conversion now comes from fromSettings(), so these two readings depend
    // on which conditions the real model accepts.
    const SearchHeaderOptions o = SearchHeaderOptions::fromSettings(settings);

    MailDocumentData good;
    readHeader(header("FROMNAME:|FROMMAIL:|SUBJECT:|PRIORITY:1|FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|"
                        "DATABASE=/db/c.db,Clients,Email,Age§4§2§30") +
                     "\r\n<!--Letterwind V5.0.0-->\r\nbody",
                 good, o);
    QCOMPARE(good.m_fromName, kDefaultName);
    QCOMPARE(good.m_storedCondition, QString("Age§4§2§30"));
    // Checks only the start and the bracketed field name, which leaves the model free in how it
    // words the rest.
    QVERIFY(good.m_sqlCondition.startsWith(" WHERE "));
    QVERIFY(good.m_sqlCondition.contains("[Age]"));

    // The condition differs from the one above only in its third part, 9 in place of 2. The model
    // has no SQL for it, so the condition is dropped, but the table is still bound.
    MailDocumentData bad;
    const SearchHeaderResult result =
        readHeader(header("FROMNAME:|FROMMAIL:|SUBJECT:|PRIORITY:1|FORMATTEXT:0|RECEIPT:0|ATTACHMENT=|"
                            "DATABASE=/db/c.db,Clients,Email,Age§4§9§30") +
                         "\r\n<!--Letterwind V5.0.0-->\r\nbody",
                     bad, o);
    QVERIFY(result.conditionDropped);
    QCOMPARE(bad.m_storedCondition, QString());
    QCOMPARE(bad.m_sqlCondition, QString());
    QCOMPARE(bad.m_databaseTable, QString("Clients"));
}

QTEST_GUILESS_MAIN(TestMailDocumentReader)
#include "test_MailDocumentReader.moc"
