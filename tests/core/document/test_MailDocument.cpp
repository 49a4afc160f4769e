#include "document/MailDocument.h"

#include "document/MailDocumentReader.h"
#include "recipients/ConditionForms.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "sending/MailingHandOff.h"
#include "sending/SendingDocument.h"

#include "RecipientsFixture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace lw;

namespace {

SearchHeaderOptions readOptions()
{
    SearchHeaderOptions o;
    o.currentVersion = QStringLiteral("5.0");
    o.useDynamicAttachment = true;
    o.sqlCondition = [](const QString& stored) { return condition::sqlFromStoredCondition(stored).text; };
    return o;
}

} // namespace

class TestMailDocument : public QObject
{
    Q_OBJECT

private slots:
    // The whole life of a mailing without a window: typed, saved, reopened, bound to a table
    // with a condition, and handed to the sending window.
    void editSaveReopenBindAndHandOff()
    {
        TestEnvironment env;
        const QString db = env.root() + "/people.db";
        QString error;
        QVERIFY2(RecipientsFixture::buildPeople(db, &error), qPrintable(error));

        MailDocument doc;
        doc.setHtml(true);
        doc.setFromName("Brenwick Sales");
        doc.setFromMail("sales@brenwick.example");
        doc.setSubject("Offer for [Name]");
        doc.setPriority(MailDocument::Priority::High);
        doc.setReceiptRequested(true);
        doc.setBody("<html>\r\n<body>Dear [Name],</body>\r\n</html>");
        // The reader keeps rows whose files are there.
        const QString plan = TestEnvironment::writeFile(env.root() + "/plan.pdf", "%PDF-1.4");
        doc.addAttachment(plan, false, false);
        doc.addAttachment("[Name]", true, true); // a merged row is never dynamic
        QVERIFY(doc.isModified());
        QVERIFY(!doc.hasFile());

        const QString path = env.root() + "/offer.html";
        QVERIFY2(doc.save(path, "5.0", true, &error), qPrintable(error));
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.filePath(), path);
        QCOMPARE(doc.title(), QStringLiteral("offer.html"));

        MailDocument reopened;
        SearchHeaderResult read;
        QVERIFY2(reopened.load(path, readOptions(), &error, &read), qPrintable(error));
        QVERIFY(read.headerRead);
        QVERIFY(!reopened.isModified());
        QCOMPARE(reopened.fromName(), doc.fromName());
        QCOMPARE(reopened.fromMail(), doc.fromMail());
        QCOMPARE(reopened.subject(), doc.subject());
        QCOMPARE(reopened.priority(), MailDocument::Priority::High);
        QVERIFY(reopened.isReceiptRequested());
        QVERIFY(reopened.isHtml());
        QCOMPARE(reopened.body(), doc.body());
        const QList<MailAttachment> rows = reopened.attachments();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1], (MailAttachment{"[Name]", false, true}));

        QSignalSpy sourceSpy(&reopened, &MailDocument::dataSourceChanged);
        const ConditionRows conditionRows = {ConditionRow::comparison("Country", 10, 0, "NO")};
        const auto stored = condition::toStoredCondition(conditionRows);
        QVERIFY(stored);
        const SqlCondition sql = condition::toSqlCondition(conditionRows);
        reopened.setDataSource({db, "People", "Email"}, {sql.text, *stored});
        QCOMPARE(sourceSpy.count(), 1);
        QVERIFY(reopened.isModified());
        QVERIFY(reopened.hasCondition());

        // The condition as the document keeps it selects what the database test counts.
        const SendingDocument sending = SendingDocument::fromDocument(reopened);
        QCOMPARE(sending.databasePath, db);
        QCOMPARE(sending.databaseTable, QStringLiteral("People"));
        QCOMPARE(sending.databaseField, QStringLiteral("Email"));
        QCOMPARE(sending.subject, QStringLiteral("Offer for [Name]"));
        QCOMPARE(sending.attachments.size(), 2);
        QVERIFY(sending.condition.canRun());
        QCOMPARE(testRecipientsQuery(db, "People", "Email", sending.condition), QStringLiteral("0;1")); // Ann; Cleo has no address

        const MailingHeader header = mailingHeaderOf(reopened);
        QCOMPARE(header.databasePath, db);
        QCOMPARE(header.fromName, QStringLiteral("Brenwick Sales"));

        // Saved and read once more, the binding and the condition come back.
        QVERIFY2(reopened.save(path, "5.0", true, &error), qPrintable(error));
        MailDocument third;
        QVERIFY(third.load(path, readOptions(), &error));
        QCOMPARE(third.dataSource(), reopened.dataSource());
        QCOMPARE(third.condition().stored, *stored);
    }

    // A save leaves out what it cannot use; the file it writes must still open. A stray
    // control character or two was allowed in the file opened, and would weigh more in the
    // shorter file.
    void savedDocumentOpensAgain_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("body");
        const QByteArray fields = "FROMNAME:A|FROMMAIL:a@b.org|SUBJECT:Hi|PRIORITY:1|FORMATTEXT:0|RECEIPT:0|";
        // 200 bytes, written again as 178 by the earlier reader and writer.
        QTest::newRow("an entry of another program")
            << fields + "ATTACHMENT=|DATABASE=,,,|COLOUR:teal;width:600" << QByteArray("\x01Hi\x02\r\n");
        QTest::newRow("an attachment whose file has gone")
            << fields + "ATTACHMENT=/srv/letters/gone/price-list.pdf,0,0;|DATABASE=,,,"
            << QByteArray("\x01Hi\x02\r\n");
        QTest::newRow("a subject with stray characters")
            << QByteArray("FROMNAME:A|FROMMAIL:a@b.org|SUBJECT:H\x01i\x02|PRIORITY:1|FORMATTEXT:0|RECEIPT:0|"
                          "ATTACHMENT=|DATABASE=,,,|COLOUR:teal;width:600;border:none")
            << QByteArray("Hi\r\n");
    }

    void savedDocumentOpensAgain()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, body);
        TestEnvironment env;
        const QByteArray file = "<HEAD><INPUT TYPE=HIDDEN VALUE=\"" + header +
                                "\"ENDVALUE></HEAD>\r\n<!--Letterwind V5.0-->\r\n" + body;
        QVERIFY(file.size() >= 200); // two stray characters are allowed in it
        const QString path = TestEnvironment::writeFile(env.root() + "/letter.htm", file);
        MailDocument doc;
        QString error;
        QVERIFY2(doc.load(path, readOptions(), &error), qPrintable(error));

        QVERIFY2(doc.save(path, "5.0", true, &error), qPrintable(error));
        MailDocument again;
        QVERIFY2(again.load(path, readOptions(), &error), qPrintable(error));
        QCOMPARE(again.subject(), doc.subject());
        QCOMPARE(again.body(), doc.body());
        // The stray characters carry nothing: they are left out of the document.
        QCOMPARE(again.subject(), QStringLiteral("Hi"));
        QCOMPARE(again.body(), QStringLiteral("Hi"));
    }

    // Stray control characters pasted into the body are not written: the file would be refused.
    void pastedControlCharactersAreNotWritten()
    {
        TestEnvironment env;
        MailDocument doc;
        doc.setSubject("Hi");
        doc.setBody("\x01\x02\x03\x04"
                    "Dear Ann,\r\n\tsee you\x1b[0m soon\x0c");
        const QString path = env.root() + "/letter.htm";
        QString error;
        QVERIFY2(doc.save(path, "5.0", true, &error), qPrintable(error));
        MailDocument again;
        QVERIFY2(again.load(path, readOptions(), &error), qPrintable(error));
        QCOMPARE(again.body(), QStringLiteral("Dear Ann,\r\n\tsee you\x1b[0m soon\x0c"));
    }

    void failedSaveKeepsFileTitleAndChanges()
    {
        TestEnvironment env;
        MailDocument doc;
        QString error;
        const QString first = env.root() + "/first.txt";
        doc.setBody("Hello");
        QVERIFY(doc.save(first, "5.0", false, &error));
        doc.setBody("Hello again");

        // A folder that does not exist cannot take the file.
        QVERIFY(!doc.save(env.root() + "/missing/second.txt", "5.0", false, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(doc.filePath(), first);
        QCOMPARE(doc.title(), QStringLiteral("first.txt"));
        QVERIFY(doc.isModified());
        QCOMPARE(TestEnvironment::readFile(first), QByteArray("Hello\r\n"));
    }

    void loadOfMissingFileChangesNothing()
    {
        TestEnvironment env;
        MailDocument doc;
        doc.setSubject("Kept");
        QString error;
        QVERIFY(!doc.load(env.root() + "/nowhere.html", readOptions(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(doc.subject(), QStringLiteral("Kept"));
        QVERIFY(doc.isModified());
        QVERIFY(!doc.hasFile());
    }

    void attachmentRulesHold()
    {
        MailDocument doc;
        QSignalSpy spy(&doc, &MailDocument::attachmentsChanged);
        QCOMPARE(doc.addAttachment("/srv/a.txt", false, false), 0);
        QCOMPARE(doc.addAttachment("[File]", false, true), 1);
        QVERIFY(doc.setAttachmentDynamic(0, true));
        QVERIFY(!doc.setAttachmentDynamic(1, true)); // merged rows stay as they are
        QVERIFY(!doc.setAttachmentDynamic(5, true));
        QVERIFY(!doc.attachments()[1].isDynamic);
        QVERIFY(doc.attachments()[0].isDynamic);
        QVERIFY(!doc.removeAttachment(2));
        QVERIFY(doc.removeAttachment(0));
        QCOMPARE(doc.attachments().size(), 1);
        QCOMPARE(spy.count(), 4);
    }

    // What the file keeps decides whether the document has unsaved changes.
    void modifiedFollowsWhatTheFileKeeps()
    {
        MailDocument doc;
        doc.setModified(false);
        QSignalSpy modified(&doc, &MailDocument::modifiedChanged);

        doc.setSubject(doc.subject()); // no change
        doc.setSchedule(QDateTime(QDate(2027, 1, 1), QTime(9, 0)));
        doc.setLinkStyle({"none", "uppercase", "#FF0000"});
        QVERIFY(!doc.isModified()); // neither is part of the file
        QVERIFY(doc.isScheduled());
        doc.clearSchedule();
        QVERIFY(!doc.isScheduled());
        QCOMPARE(doc.scheduledAt(), QDateTime(QDate(2027, 1, 1), QTime(9, 0))); // offered again

        // A new SQL text for the same stored form (another locale's view of it) is no change.
        doc.setCondition({" WHERE [A] = 1", "A§3§0§1"});
        QVERIFY(doc.isModified());
        doc.setModified(false);
        doc.setCondition({" WHERE ([A] = 1)", "A§3§0§1"});
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.condition().sql, QStringLiteral(" WHERE ([A] = 1)"));

        // Dropping the data source drops its condition with it.
        doc.setDataSource({"/srv/a.db", "T", "Mail"}, {" WHERE [A] = 1", "A§3§0§1"});
        doc.setDataSource({}, {" WHERE [A] = 1", "A§3§0§1"});
        QVERIFY(doc.condition().isEmpty());
        QVERIFY(modified.count() >= 2);
    }
};

QTEST_GUILESS_MAIN(TestMailDocument)
#include "test_MailDocument.moc"
