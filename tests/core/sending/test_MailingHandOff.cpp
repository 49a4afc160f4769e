/*
 * Checks the questions that stand between the user and a mailing: before it starts, before it is
 * programmed, and when a test address is typed. Rows take a complete header, or one with a single
 * field emptied, and queue the user's answers in a ScriptedPrompter. The tests then compare the
 * verdict of checkMailing() or checkProgramming() and the exact questions asked, in order. Dynamic
 * attachments have a test of their own with real files and a pipe, because their size, kind and
 * line ends decide the verdict.
 */
#include "sending/MailingHandOff.h"

#include "ScriptedPrompter.h"
#include "sending/AttachmentList.h"
#include "text/TextTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Answer = lw::Prompter::Answer;
using Icon = lw::Prompter::Icon;

// QTest keeps column values by metatype, so a header needs this to be used in addColumn() and
// QFETCH. It has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(lw::MailingHeader)

namespace {

// Passes every check: checkProgramming() asks nothing about it and checkMailing() asks for the
// confirmation alone.
const lw::MailingHeader kComplete{"/data/clients.db", "Team", "team@example.org", "News", {}};

// Empties one field of a copy of kComplete. A name other than these four gives the complete header
// back, so a new field needs a branch here before a row can use it.
lw::MailingHeader without(const char* field)
{
    lw::MailingHeader h = kComplete;
    const QByteArray f(field);
    if (f == "source")
        h.databasePath.clear();
    if (f == "name")
        h.fromName.clear();
    if (f == "mail")
        h.fromMail.clear();
    if (f == "subject")
        h.subject.clear();
    return h;
}

// "text / title / icon" of every question asked.
QStringList questions(const ScriptedPrompter& prompter)
{
    QStringList out;
    for (const auto& a : prompter.asked())
        out << a.text + " / " + a.title + " / " + QString::number(int(a.icon));
    return out;
}

// Has to build the same form as questions(), since expected and asked are compared as plain
// strings.
QString q(const QString& text, const QString& title, Icon icon)
{
    return text + " / " + title + " / " + QString::number(int(icon));
}

const QString kNoSubject = "You need to indicate a subject...\r\nDo you still want to continue ?";

} // namespace

class TestMailingHandOff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { lw::text::setCurrentLanguage(lw::text::Language::English); }
    void mailingChecks_data();
    void mailingChecks();
    void dynamicTemplatesAreCheckedBeforeTheMailing_data();
    void dynamicTemplatesAreCheckedBeforeTheMailing();
    void programmingChecks_data();
    void programmingChecks();
    void testAddress_data();
    void testAddress();
};

void TestMailingHandOff::mailingChecks_data()
{
    QTest::addColumn<lw::MailingHeader>("header");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("asked");

    const QString sure = q("Are you sure you want to start the mailing ?", "Confirm !", Icon::Question);
    QTest::newRow("complete, confirmed")
        << kComplete << true << QList<int>{int(Answer::Yes)} << true << QStringList{sure};
    QTest::newRow("complete, declined")
        << kComplete << true << QList<int>{int(Answer::No)} << false << QStringList{sure};
    QTest::newRow("programmed: no question") << kComplete << false << QList<int>{} << true << QStringList{};
    // A missing source, sender name or reply address ends the check at once: no answer is queued,
    // and the confirmation is not asked although it was requested.
    QTest::newRow("no data source") << without("source") << true << QList<int>{} << false
                                    << QStringList{q("Please select the mailing's data source",
                                                     "No source selected", Icon::Information)};
    // The comparison is exact, so the blank at the end of the title is part of what is expected.
    QTest::newRow("no sender name") << without("name") << true << QList<int>{} << false
                                    << QStringList{q("You need to indicate the sender !!",
                                                     "Incomplete information ", Icon::Exclamation)};
    QTest::newRow("no reply address") << without("mail") << true << QList<int>{} << false
                                      << QStringList{q("You need to indicate the reply address!! ",
                                                       "Incomplete information ", Icon::Exclamation)};
    QTest::newRow("no subject, stop")
        << without("subject") << true << QList<int>{int(Answer::No)} << false
        << QStringList{q(kNoSubject, "Incomplete information ", Icon::Exclamation)};
    // A missing subject is the one gap the user may accept. The first Yes goes past it and the
    // second answers the confirmation, so two answers are queued.
    QTest::newRow("no subject, go on")
        << without("subject") << true << QList<int>{int(Answer::Yes), int(Answer::Yes)} << true
        << QStringList{q(kNoSubject, "Incomplete information ", Icon::Exclamation), sure};
    QTest::newRow("no subject, programmed")
        << without("subject") << false << QList<int>{int(Answer::Yes)} << true
        << QStringList{q(kNoSubject, "Incomplete information ", Icon::Exclamation)};
}

void TestMailingHandOff::mailingChecks()
{
    QFETCH(lw::MailingHeader, header);
    QFETCH(bool, confirm);
    QFETCH(QList<int>, answers);
    QFETCH(bool, ok);
    QFETCH(QStringList, asked);
    // The checks are not handed a prompter, yet their questions arrive here, so this object has to
    // exist before they are called.
    ScriptedPrompter prompter;
    for (int a : answers)
        prompter.answer(Answer(a));
    QCOMPARE(lw::checkMailing(header, confirm), ok);
    QCOMPARE(questions(prompter), asked);
}

void TestMailingHandOff::dynamicTemplatesAreCheckedBeforeTheMailing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QString>("refusal"); // empty: the mailing goes on to the confirmation

    QTest::newRow("template at the limit, its lines ended by CR LF") << "limit" << true << "";
    // The file is as large as in the row before, but its single LF becomes CR LF in the copy,
    // which is then one byte over the limit.
    QTest::newRow("template at the limit, its lines ended by LF")
        << "limit LF" << true
        << "as each recipient's copy is written (in UTF-8, every line ended by CR LF), is larger than 7 MB";
    QTest::newRow("template one byte over the limit")
        << "over" << true << "is larger than 7 MB, more than mail servers take in one message";
    QTest::newRow("a static file over the limit is no template") << "over" << false << "";
    // Opening a pipe for reading waits until something opens it for writing, so the refusal has to
    // come from the kind of file, not from reading it.
    QTest::newRow("template that is a pipe") << "pipe" << true << "is not a regular file";
    QTest::newRow("template missing") << "missing" << true << "not found";
}

void TestMailingHandOff::dynamicTemplatesAreCheckedBeforeTheMailing()
{
    QFETCH(QString, kind);
    QFETCH(bool, dynamic);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("letter " + kind + ".html");
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind != "missing") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: nothing of it is written but its last line end.
        QVERIFY(file.resize(lw::kDynamicAttachmentLimit + (kind == "over" ? 1 : 0)));
        const QByteArray lineEnd = kind == "limit LF" ? "\n" : "\r\n";
        // The line end overwrites the last one or two bytes, so the size stays as resize() set it.
        QVERIFY(file.seek(file.size() - lineEnd.size()) && file.write(lineEnd) == lineEnd.size());
    }
    lw::MailingHeader header = kComplete;
    // A static attachment comes first, so the check has to look past it to reach the file under
    // test.
    header.attachments = {{"/data/plan.pdf", false, false}, {path, dynamic, false}};
    ScriptedPrompter prompter;
    // A Yes is ready in every row, but it must not turn a refused template into a mailing.
    prompter.answer(Answer::Yes);

    QCOMPARE(lw::checkMailing(header, true), refusal.isEmpty());
    const QStringList asked = questions(prompter);
    // A refusal takes the place of the confirmation, so either way there is exactly one question.
    QCOMPARE(asked.size(), 1);
    if (refusal.isEmpty()) {
        QCOMPARE(asked.first(),
                 q("Are you sure you want to start the mailing ?", "Confirm !", Icon::Question));
    } else {
        QVERIFY2(asked.first().contains(path) && asked.first().contains(refusal), qPrintable(asked.first()));
        QVERIFY(asked.first().endsWith(" / Dynamic attachment / " + QString::number(int(Icon::Exclamation))));
    }
}

void TestMailingHandOff::programmingChecks_data()
{
    QTest::addColumn<lw::MailingHeader>("header");
    QTest::addColumn<bool>("another");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("complete") << kComplete << false << QList<int>{} << true << QStringList{};
    // Nothing is wrong with the header here: the other programmed document alone causes the
    // refusal.
    QTest::newRow("another document is programmed")
        << kComplete << true << QList<int>{} << false
        << QStringList{
               q("You can programme only on e-mailing !!!", "Programming denied ", Icon::Information)};
    QTest::newRow("no data source: the text is its own title")
        << without("source") << false << QList<int>{} << false
        << QStringList{q("Please select the mailing's data source", "Please select the mailing's data source",
                         Icon::Information)};
    QTest::newRow("no sender name") << without("name") << false << QList<int>{} << false
                                    << QStringList{q("You need to indicate the sender !!",
                                                     "Incomplete information ", Icon::Exclamation)};
    // Yes is enough to programme the mailing; unlike checkMailing() with confirm set, no
    // confirmation follows.
    QTest::newRow("no subject, yes") << without("subject") << false << QList<int>{int(Answer::Yes)} << true
                                     << QStringList{
                                            q(kNoSubject, "Incomplete information ", Icon::Exclamation)};
    QTest::newRow("no subject, no") << without("subject") << false << QList<int>{int(Answer::No)} << false
                                    << QStringList{
                                           q(kNoSubject, "Incomplete information ", Icon::Exclamation)};
}

void TestMailingHandOff::programmingChecks()
{
    QFETCH(lw::MailingHeader, header);
    QFETCH(bool, another);
    QFETCH(QList<int>, answers);
    QFETCH(bool, ok);
    QFETCH(QStringList, asked);
    ScriptedPrompter prompter;
    for (int a : answers)
        prompter.answer(Answer(a));
    QCOMPARE(lw::checkProgramming(header, another), ok);
    QCOMPARE(questions(prompter), asked);
}

void TestMailingHandOff::testAddress_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "tester@example.org" << true;
    // Has both signs and fails on length alone; the next row adds one character and passes.
    QTest::newRow("four characters") << "a@b." << false;
    QTest::newRow("five characters") << "a@b.c" << true;
    QTest::newRow("no dot") << "tester@example" << false;
    QTest::newRow("no at") << "tester.example.org" << false;
    // Six characters with the blanks, so it passes; trimmed to "a@b." it would have four and be
    // refused.
    QTest::newRow("blanks around count as typed") << " a@b. " << true;
}

void TestMailingHandOff::testAddress()
{
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    QCOMPARE(lw::isAcceptableTestAddress(answer), ok);
}

QTEST_GUILESS_MAIN(TestMailingHandOff)
#include "test_MailingHandOff.moc"
