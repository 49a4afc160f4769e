/*
 * Checks how the attachment rows of a mailing become one string of file paths joined by
 * semicolons. Rows and a recipient record go into makeAttachmentList: plain paths pass through,
 * templates are merged into a copy in the dynamic attachment folder, and bracketed entries are
 * replaced by a path from the record. A test message takes another route, where merged rows are
 * dropped and templates are sent as they are. The tests share a few files written once at the
 * start, and the copies are deleted after each test, so a test may expect the folder to be absent
 * until it creates a copy itself.
 */
#include "sending/AttachmentList.h"

#include "RecipientsFixture.h"
#include "TestEnvironment.h"
#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "sending/PlaceHolders.h"
#include "text/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

#include <sys/stat.h>

using lw::MailAttachment;

namespace {

// Builds a named field. An invalid QVariant never reaches setValue, so the field stays Null, which
// is how a record gets a column without a value.
QSqlField field(const QString& name, const QVariant& value, QMetaType::Type type = QMetaType::QString)
{
    QSqlField f(name, QMetaType(type));
    if (value.isValid())
        f.setValue(value);
    return f;
}

// Puts fields into a record in the given order, as a stand for one row of a recipients table, so
// most tests need no database.
QSqlRecord recordOf(const QList<QSqlField>& fields)
{
    QSqlRecord record;
    for (const QSqlField& f : fields)
        record.append(f);
    return record;
}

// Ann's record: Contract holds her file, Code is Null.
QSqlRecord ann(const QString& contractPath)
{
    return recordOf({field("Name", "Ann"), field("Email", "ann@example.org"), field("Contract", contractPath),
                     field("Code", QVariant()), field("First Name", "Ann-Marie")});
}

} // namespace

// Qt Test runs the private slots by name: initTestCase once at first, cleanup after each test or
// data row, and a slot ending in _data before its namesake to fill the rows that QFETCH reads.
class TestAttachmentList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void buildAttachmentList_data();
    void buildAttachmentList();
    void dynamicCopyMergesTheRecord();
    void dynamicCopyIsRewrittenForEachRecord();
    void dynamicTemplateOfAnEarlierVersion();
    void dynamicCopyEndsItsLinesWithCrLf_data();
    void dynamicCopyEndsItsLinesWithCrLf();
    void dynamicCopyLargerThanAServerTakesIsRefused_data();
    void dynamicCopyLargerThanAServerTakesIsRefused();
    void templateAtTheLimitIsJudgedAlikeBeforeAndDuringTheRun_data();
    void templateAtTheLimitIsJudgedAlikeBeforeAndDuringTheRun();
    void twoTemplatesOfOneName();
    void placeHoldersFromARecipientsTable();
    void rowsThatCannotBeResolved_data();
    void rowsThatCannotBeResolved();
    void removingTheCopies();
    void onlyRecordsAreKeptOutOfTheProgramsFolders_data();
    void onlyRecordsAreKeptOutOfTheProgramsFolders();

private:
    TestEnvironment m_env;
    // These three paths are set in initTestCase and shared by all tests, so a test must not change
    // the files behind them; a test that needs other content writes its own file.
    QString m_static;
    QString m_template;
    QString m_contract;
};

void TestAttachmentList::initTestCase()
{
    // The tests compare message texts such as "is larger than 7 MB", so the language must be fixed
    // before any of them runs.
    lw::text::setCurrentLanguage(lw::text::Language::English);
    m_static = TestEnvironment::writeFile(m_env.root() + "/files/plan.pdf", "%PDF-1.4");
    // The template covers several cases at once: an empty first line, a field name with a blank in
    // it, a field that is Null in Ann's record, and [name], which differs from Name only in letter
    // case.
    m_template = TestEnvironment::writeFile(
        m_env.root() + "/files/letter.html",
        "\r\n<p>Dear [Name] ([First Name]),</p>\r\n<p>Code: [Code] [name]</p>\r\n");
    m_contract = TestEnvironment::writeFile(m_env.root() + "/files/contracts/ann.pdf", "%PDF ann");
}

void TestAttachmentList::cleanup()
{
    // Also runs after a failed test and between data rows. Without it buildAttachmentList would
    // find the folder left by an earlier row and its check for absence would fail.
    lw::removeDynamicAttachments();
}

void TestAttachmentList::buildAttachmentList_data()
{
    QTest::addColumn<QList<MailAttachment>>("rows");
    QTest::addColumn<bool>("isTest");
    QTest::addColumn<QStringList>("expected"); // "<copy>" stands for the dynamic copy's path

    // The two flags after the path are isDynamic and isMerged. A static row has neither set, and a
    // merged row holds a field name in brackets instead of a path.
    const MailAttachment staticRow{m_static, false, false};
    const MailAttachment dynamicRow{m_template, true, false};
    const MailAttachment mergedRow{"[Contract]", false, true};

    QTest::newRow("no rows") << QList<MailAttachment>{} << false << QStringList{};
    // Dropping both rows leaves an empty list, which still counts as success and not as an error.
    QTest::newRow("test with merged rows only")
        << QList<MailAttachment>{mergedRow, mergedRow} << true << QStringList{};
    // The expected path is that of the template itself, not of a copy, and the merged row leaves
    // no gap or extra semicolon.
    QTest::newRow("test sends templates unmerged") << QList<MailAttachment>{staticRow, dynamicRow, mergedRow}
                                                   << true << QStringList{m_static, m_template};
    QTest::newRow("mass mailing resolves every kind")
        << QList<MailAttachment>{staticRow, dynamicRow, mergedRow} << false
        << QStringList{m_static, "<copy>", m_contract};
    // Blanks inside the brackets are ignored, so "[ Contract ]" finds the field Contract.
    QTest::newRow("merged entry with blanks around the name")
        << QList<MailAttachment>{{"[ Contract ]", false, true}} << false << QStringList{m_contract};
}

void TestAttachmentList::buildAttachmentList()
{
    QFETCH(QList<MailAttachment>, rows);
    QFETCH(bool, isTest);
    QFETCH(QStringList, expected);

    expected.replaceInStrings("<copy>", lw::dynamicAttachmentFolder() + "/letter.html");
    QStringList status;
    QString error;
    const auto list = lw::makeAttachmentList(
        rows, isTest, ann(m_contract), [&](const QString& l) { status << l; }, &error);
    // QVERIFY2 returns from the slot on failure, so the list is dereferenced below only when it
    // holds a value.
    QVERIFY2(list.has_value(), qPrintable(error));
    QCOMPARE(*list, expected.join(';'));
    // The status text is expected once per template, not once per list. With three rows of which
    // one is dynamic, a real mailing reports one line and a test message none.
    const int dynamicRows =
        int(std::count_if(rows.begin(), rows.end(), [](const MailAttachment& r) { return r.isDynamic; }));
    QCOMPARE(status, QStringList(isTest ? 0 : dynamicRows, "Prepare dynamic attachments ..."));
    // The folder is created only when a copy is really made, so neither a test message nor a list
    // without templates may leave one behind.
    QCOMPARE(QFileInfo::exists(lw::dynamicAttachmentFolder()), !isTest && dynamicRows > 0);
}

void TestAttachmentList::dynamicCopyMergesTheRecord()
{
    const auto copy = lw::prepareDynamicAttachment(m_template, ann(m_contract), {});
    QVERIFY(copy.has_value());
    QCOMPARE(*copy, lw::dynamicAttachmentFolder() + "/letter.html");
    // The empty first line stays; Null keeps its place-holder; letter case counts.
    QCOMPARE(TestEnvironment::readFile(*copy),
             QByteArray("\r\n<p>Dear Ann (Ann-Marie),</p>\r\n<p>Code: [Code] [name]</p>\r\n"));
    // The template itself is untouched.
    QCOMPARE(TestEnvironment::readFile(m_template),
             QByteArray("\r\n<p>Dear [Name] ([First Name]),</p>\r\n<p>Code: [Code] [name]</p>\r\n"));
}

void TestAttachmentList::dynamicCopyIsRewrittenForEachRecord()
{
    const QString shortTemplate = TestEnvironment::writeFile(m_env.root() + "/files/short.txt", "Hi [Name]");
    // The first call leaves Ann's copy in place, and there is no cleanup before Bob's. Appending
    // instead of replacing would give "Hi Ann" and "Hi Bob" in one file.
    QVERIFY(lw::prepareDynamicAttachment(shortTemplate, ann(m_contract), {}));
    const auto bob = recordOf({field("Name", "Bob")});
    const auto copy = lw::prepareDynamicAttachment(shortTemplate, bob, {});
    QVERIFY(copy.has_value());
    // One line, written with its line end, nothing left of Ann's copy.
    QCOMPARE(TestEnvironment::readFile(*copy), QByteArray("Hi Bob\r\n"));
}

void TestAttachmentList::dynamicTemplateOfAnEarlierVersion()
{
    // Windows-1252 text.
    const QString old =
        TestEnvironment::writeFile(m_env.root() + "/files/old.txt", "Ch\xe8re [Name]\n\x80 5\r\n");
    const auto copy = lw::prepareDynamicAttachment(old, ann(m_contract), {});
    QVERIFY(copy.has_value());
    // The template is not valid UTF-8, yet its copy is: byte E8 is read as e with grave accent and
    // 80 as the euro sign, and both are written out as UTF-8. The lone LF after the name becomes
    // CR LF too.
    QCOMPARE(QString::fromUtf8(TestEnvironment::readFile(*copy)),
             QStringLiteral("Ch\u00e8re Ann\r\n\u20ac 5\r\n"));
}

void TestAttachmentList::dynamicCopyEndsItsLinesWithCrLf_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QByteArray>("copyText");

    // The empty line between the two breaks must survive: two LF in a row become two CR LF.
    QTest::newRow("LF, as most editors here write") << QByteArray("Dear [Name]\n\nCode\n")
                                                    << QByteArray("Dear Ann\r\n\r\nCode\r\n");
    // A last line without a break gains one, so the copy can be two bytes longer than the merged
    // text. The size limit has to count them.
    QTest::newRow("LF, no break at the end") << QByteArray("Dear [Name]\nCode")
                                             << QByteArray("Dear Ann\r\nCode\r\n");
    QTest::newRow("CR, as old Macs wrote") << QByteArray("Dear [Name]\rCode\r")
                                           << QByteArray("Dear Ann\r\nCode\r\n");
    // An existing CR LF must count as one break. Treating CR and LF separately would turn "a\r\nb"
    // into two breaks with an empty line between them.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n") << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    // Breaks that arrive inside a field's value are converted as well: the Address value holds a
    // bare LF, and the copy has CR LF between the street and Oslo.
    QTest::newRow("a merged value of several lines") << QByteArray("To:\n[Address]\n")
                                                     << QByteArray("To:\r\n1 Main Street\r\nOslo\r\n");
}

void TestAttachmentList::dynamicCopyEndsItsLinesWithCrLf()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QByteArray, copyText);
    const QString path = TestEnvironment::writeFile(m_env.root() + "/files/unix.txt", templateText);
    const auto record = recordOf({field("Name", "Ann"), field("Address", "1 Main Street\nOslo")});
    const auto copy = lw::prepareDynamicAttachment(path, record, {});
    QVERIFY(copy.has_value());
    QCOMPARE(TestEnvironment::readFile(*copy), copyText);
}

void TestAttachmentList::dynamicCopyLargerThanAServerTakesIsRefused_data()
{
    QTest::addColumn<qint64>("templateSize"); // sparse: a place-holder, then nothing written
    QTest::addColumn<qint64>("valueSize");    // of the field in the place-holder
    QTest::addColumn<QString>("reason");

    constexpr qint64 limit = lw::kDynamicAttachmentLimit;
    // The three-byte value is shorter than the six bytes of [Name], so only the template's own
    // size can cause this refusal.
    QTest::newRow("template one byte over") << limit + 1 << qint64(3) << "is larger than 7 MB";
    QTest::newRow("template far over") << 8 * limit << qint64(3) << "is larger than 7 MB";
    // The template is just 100 bytes and passes by itself. Replacing [Name] with a value as long
    // as the limit leaves 94 other bytes on top, so the copy is over, and the message must blame
    // this recipient's values.
    QTest::newRow("copy over with the recipient's value")
        << qint64(100) << limit << "merged with this recipient's values, is larger than 7 MB";
}

void TestAttachmentList::dynamicCopyLargerThanAServerTakesIsRefused()
{
    QFETCH(qint64, templateSize);
    QFETCH(qint64, valueSize);
    QFETCH(QString, reason);
    const QString path = TestEnvironment::writeFile(m_env.root() + "/files/big.txt", "Dear [Name]\n");
    // Resizing keeps the place-holder at the front and extends the file without writing megabytes
    // of text.
    QVERIFY(QFile::resize(path, templateSize));
    const auto record = recordOf({field("Name", QString(valueSize, 'x'))});

    QString error;
    // The valid static row comes first to show that one refused row fails the whole list; no
    // partial list is returned.
    const auto list =
        lw::makeAttachmentList({{m_static, false, false}, {path, true, false}}, false, record, {}, &error);
    QVERIFY(!list.has_value());
    QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
    // A refusal must not leave a copy, whole or partial, that could be taken for a finished one.
    QVERIFY(!QFileInfo::exists(lw::dynamicAttachmentFolder() + "/big.txt"));
    // A test message sends the template as it is, merged with no one.
    QCOMPARE(lw::makeAttachmentList({{path, true, false}}, true, record, {}).value_or("?"), path);
    QFile::remove(path);
}

namespace {

// A template of exactly `size` bytes without place-holders: lines of text, each ended by `lineEnd`,
// the last one too when `breakAtTheEnd`.
QByteArray templateOfSize(qint64 size, const QByteArray& lineEnd, bool breakAtTheEnd)
{
    // Whole lines are added until the size is reached, then the tail is cut to make room for the
    // last break. For size 100 with CR LF, two lines of 62 bytes give 124, cut to 98, plus 2 is
    // 100.
    const QByteArray line = QByteArray(60, 'x') + lineEnd;
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(size - (breakAtTheEnd ? lineEnd.size() : 0));
    if (breakAtTheEnd)
        bytes += lineEnd;
    return bytes;
}

} // namespace

void TestAttachmentList::templateAtTheLimitIsJudgedAlikeBeforeAndDuringTheRun_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QByteArray>("copyText"); // empty: refused before the run and for every recipient

    constexpr qint64 limit = lw::kDynamicAttachmentLimit;
    const QByteArray crLfAtTheLimit = templateOfSize(limit, "\r\n", true);
    // With LF each full line is 61 bytes instead of 62, so this template is below the limit, and
    // its copy grows back to exactly the limit when the CR bytes return.
    QByteArray lfForACopyAtTheLimit = crLfAtTheLimit;
    lfForACopyAtTheLimit.replace("\r\n", "\n");

    QTest::newRow("CR LF, 7 MB") << crLfAtTheLimit << crLfAtTheLimit;
    QTest::newRow("LF, its copy 7 MB") << lfForACopyAtTheLimit << crLfAtTheLimit;
    // The template is exactly at the limit, but its copy gains one byte per line and ends up over
    // it. Checking the file size alone would let it through.
    QTest::newRow("LF, 7 MB") << templateOfSize(limit, "\n", true) << QByteArray();
    // Here only the break added after the last line takes the copy over the limit, by two bytes.
    QTest::newRow("CR LF, 7 MB, no break at the end") << templateOfSize(limit, "\r\n", false) << QByteArray();
    // One more character in the LF template makes the copy one byte too large, although the
    // template itself is still below the limit.
    QTest::newRow("LF, its copy 7 MB + 1") << QByteArray(lfForACopyAtTheLimit).insert(0, 'x') << QByteArray();
    QTest::newRow("CR LF, 7 MB + 1") << templateOfSize(limit + 1, "\r\n", true) << QByteArray();
    QTest::newRow("LF, 7 MB + 1") << templateOfSize(limit + 1, "\n", true) << QByteArray();
}

void TestAttachmentList::templateAtTheLimitIsJudgedAlikeBeforeAndDuringTheRun()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QByteArray, copyText);
    const QString path = TestEnvironment::writeFile(m_env.root() + "/files/large.txt", templateText);
    const QList<MailAttachment> rows{{path, true, false}};

    // What the check before the run lets through, each recipient gets; what it refuses, no one.
    const QString refusal = lw::dynamicTemplateRefusal(rows);
    QString error;
    const auto list = lw::makeAttachmentList(rows, false, ann(m_contract), {}, &error);
    // Removed before the checks, because a failing QVERIFY2 returns at once and would leave the
    // large file behind. The merged copy is a separate file and can still be read below.
    QFile::remove(path);
    if (copyText.isEmpty()) {
        QVERIFY2(refusal.contains(path) && refusal.contains("is larger than 7 MB"), qPrintable(refusal));
        QVERIFY(!list.has_value());
        // Without place-holders no value can be at fault, so the message must not mention the
        // recipient, unlike the one for a copy that grows through its values.
        QVERIFY2(error.contains(path) && error.contains("is larger than 7 MB") &&
                     !error.contains("merged with this recipient's values"),
                 qPrintable(error));
    } else {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QVERIFY2(list.has_value(), qPrintable(error));
        QVERIFY(TestEnvironment::readFile(*list) == copyText);
    }
}

void TestAttachmentList::twoTemplatesOfOneName()
{
    const QString other =
        TestEnvironment::writeFile(m_env.root() + "/files/other/letter.html", "Other [Name]");
    QString error;
    const auto list = lw::makeAttachmentList({{m_template, true, false}, {other, true, false}}, false,
                                              ann(m_contract), {}, &error);
    QVERIFY2(list.has_value(), qPrintable(error));
    // Splitting at the semicolon gives back the rows in order, since a path that contains one is
    // refused.
    const QStringList paths = list->split(';');
    QCOMPARE(paths.size(), 2);
    QVERIFY(paths[0] != paths[1]);
    // Both keep the name the recipient sees, and each its own content.
    QCOMPARE(QFileInfo(paths[0]).fileName(), QStringLiteral("letter.html"));
    // Equal file names with different paths mean that the copies lie in different folders. Sharing
    // one path would let the second template overwrite the first.
    QCOMPARE(QFileInfo(paths[1]).fileName(), QStringLiteral("letter.html"));
    QVERIFY(TestEnvironment::readFile(paths[0]).contains("Dear Ann"));
    QCOMPARE(TestEnvironment::readFile(paths[1]), QByteArray("Other Ann\r\n"));
}

void TestAttachmentList::placeHoldersFromARecipientsTable()
{
    const QString db = m_env.root() + "/recipients.mdb";
    QString error;
    QVERIFY2(RecipientsFixture::build(
                 db,
                 {"CREATE TABLE R (Name TEXT(50), Active YESNO, Age INTEGER, Score DOUBLE, Notes MEMO)",
                  "INSERT INTO R VALUES ('Ann', True, 34, 1.5, Null)",
                  "INSERT INTO R VALUES ('Bob', False, Null, 2, 'x')"},
                 &error),
             qPrintable(error));
    const auto connection = lw::JetConnection::open(db);
    QVERIFY(connection);
    // The record now comes from a real table, so typed columns, and not just strings, have to be
    // turned into text.
    auto query = connection->select("SELECT * FROM R");
    QVERIFY(query.has_value());
    const QString text = "[Name] [Active] [Age] [Score] [Notes]";
    QVERIFY(query->next());
    // Keep leaves the place-holder of a Null field visible, while Empty removes it but not the
    // blank before it, hence the trailing space in the second result.
    QCOMPARE(lw::replacePlaceHolders(text, query->record(), lw::NullField::Keep),
             QStringLiteral("Ann True 34 1.5 [Notes]"));
    QCOMPARE(lw::replacePlaceHolders(text, query->record(), lw::NullField::Empty),
             QStringLiteral("Ann True 34 1.5 "));
    QVERIFY(query->next());
    // Bob has a Null in the middle, which stays as [Age], and the DOUBLE 2 is written as 2 without
    // decimals.
    QCOMPARE(lw::replacePlaceHolders(text, query->record(), lw::NullField::Keep),
             QStringLiteral("Bob False [Age] 2 x"));
}

void TestAttachmentList::rowsThatCannotBeResolved_data()
{
    QTest::addColumn<MailAttachment>("row");
    QTest::addColumn<QString>("reason");

    QTest::newRow("merged field not in the table") << MailAttachment{"[Contrat]", false, true} << "Contrat";
    // Names must match in letter case: the record has Contract, and contract does not find it.
    QTest::newRow("merged field in other letter case")
        << MailAttachment{"[contract]", false, true} << "contract";
    QTest::newRow("merged field Null") << MailAttachment{"[Code]", false, true} << "Code";
    QTest::newRow("merged field empty") << MailAttachment{"[Email2]", false, true} << "Email2";
    QTest::newRow("template missing")
        << MailAttachment{"/nonexistent/letter.html", true, false} << "letter.html";
    // The semicolon separates the paths in the result, so "/tmp/a;b.pdf" would read as two files,
    // "/tmp/a" and "b.pdf". The row is refused instead.
    QTest::newRow("path holding the delimiter") << MailAttachment{"[Odd]", false, true} << ";";
}

void TestAttachmentList::rowsThatCannotBeResolved()
{
    QFETCH(MailAttachment, row);
    QFETCH(QString, reason);

    QSqlRecord record = ann(m_contract);
    // A value of blanks only counts as empty, so it gives no path.
    record.append(field("Email2", "  "));
    record.append(field("Odd", "/tmp/a;b.pdf"));
    QString error;
    const auto list = lw::makeAttachmentList({{m_static, false, false}, row}, false, record, {}, &error);
    QVERIFY(!list.has_value());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The same rows in a test message: merged rows are left out, templates go as they are.
    if (row.isMerged)
        QCOMPARE(lw::makeAttachmentList({{m_static, false, false}, row}, true, record, {}).value_or("?"),
                 m_static);
}

void TestAttachmentList::removingTheCopies()
{
    // A second template named letter.html makes the run keep its copies apart, so the removal has
    // to clear more than one flat file.
    const QString other = TestEnvironment::writeFile(m_env.root() + "/files/b/letter.html", "x");
    QVERIFY(lw::makeAttachmentList({{m_template, true, false}, {other, true, false}}, false, ann(m_contract),
                                    {}));
    QVERIFY(QFileInfo::exists(lw::dynamicAttachmentFolder()));
    lw::removeDynamicAttachments();
    QVERIFY(!QFileInfo::exists(lw::dynamicAttachmentFolder()));
    QVERIFY(QFileInfo::exists(m_template));
}

void TestAttachmentList::onlyRecordsAreKeptOutOfTheProgramsFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fromDocument"); // the author's attachment is sent
    QTest::addColumn<QString>("reason");    // why a record's path is refused
    const QString config = TestEnvironment::writeFile(lw::programFile("Config.zk"), "x");
    const QString fifo = m_env.root() + "/files/pipe";
    // mkfifo fails when the path already exists, so a leftover is removed first.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("program folder") << config << true << "program folder";
    QTest::newRow("/proc") << "/proc/self/status" << true << "system folder /proc";
    // Opening a FIFO for reading can block until something writes to it, so it is refused for the
    // author's own attachment as well as for a record's path.
    QTest::newRow("FIFO") << fifo << false << "not a regular file";
    QTest::newRow("folder") << m_env.root() + "/files" << false << "is a folder";
    QTest::newRow("missing") << m_env.root() + "/files/none.pdf" << false << "not found";
    QTest::newRow("plain file") << m_static << true << "";
}

void TestAttachmentList::onlyRecordsAreKeptOutOfTheProgramsFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, fromDocument);
    QFETCH(QString, reason);
    QString error;
    QCOMPARE(lw::checkAttachmentFile(path, lw::AttachmentOrigin::Document, &error).has_value(), fromDocument);
    // A static row is the author's choice, so it may name a file in the program folder or /proc,
    // and the list must agree with checkAttachmentFile. The row needs no field, so an empty record
    // will do.
    const auto list = lw::makeAttachmentList({{path, false, false}}, true, QSqlRecord(), {}, &error);
    QCOMPARE(list.has_value(), fromDocument);
    if (fromDocument)
        QCOMPARE(*list, path);

    // The same path now arrives through Ann's Contract field, where the stricter rules for records
    // apply: Config.zk passes as a static row but is refused here.
    const auto merged = lw::makeAttachmentList({{"[Contract]", false, true}}, false, ann(path), {}, &error);
    QCOMPARE(merged.has_value(), reason.isEmpty());
    if (!reason.isEmpty())
        QVERIFY2(error.contains(reason) && error.contains(path), qPrintable(error));
}

// Needs no display, since it starts only a core application. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAttachmentList)
#include "test_AttachmentList.moc"
