/*
 * Checks how database fields are merged into a mail document and how its attachment list behaves.
 * The fixture runs a main window for each test, and boundDocument() gives an HTML document tied to
 * a newly built recipients database, whose fields then fill lstFields. The tests act through the
 * window's own actions, mouse and key events, and read the results back from the boxes, the
 * document and the rows that rowTexts() flattens. Dialog answers are queued in a ScriptedPrompter
 * before the step that opens the dialog.
 */
#include "shell/MainWindow.h"

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "RecipientsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace lw;

class TestMergeFieldsAndAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void fieldGoesIntoEachTarget();
    void rightClickActsOnTheFieldUnderTheMouse();
    void attachmentRowsOfEachKind();
    void deleteKeyRemovesTheSelectedRow();
    void dynamicSwitchMenu_data();
    void dynamicSwitchMenu();
    void attachmentsSurviveSaveAndReopen();
    void sourceButtonsNeedASource();

private:
    MailDocumentWindow* boundDocument();
    QStringList rowTexts(MailDocumentWindow* d) const;

    MainWindowFixture m_fixture;
    MainWindow* m_main = nullptr;
    // One folder serves the whole run, so files written by one test are still there in the next.
    QTemporaryDir m_dir;
    QString m_db;
};

void TestMergeFieldsAndAttachments::init()
{
    QVERIFY(m_fixture.start([] {
        reg::isUseDynamicAttachment.write("1");
    }));
    m_main = m_fixture.main();
    // Because m_dir outlives the single test, the counter gives each one its own database:
    // people1.db, people2.db and so on.
    static int n = 0;
    m_db = m_dir.filePath(QStringLiteral("people%1.db").arg(++n));
    QVERIFY(RecipientsFixture::buildPeople(m_db));
}

void TestMergeFieldsAndAttachments::cleanup()
{
    m_fixture.stop();
}

MailDocumentWindow* TestMergeFieldsAndAttachments::boundDocument()
{
    // This must come before newDocument(), which takes the format of a new document from the
    // settings record.
    appSettings().m_html = true;
    MailDocumentWindow* d = m_main->newDocument();
    // The existing condition is handed back unchanged, so only the source itself is replaced.
    d->document()->setDataSource({m_db, "People", "Email"}, d->document()->condition());
    d->appendDatabaseFields(m_db, "People");
    d->showDataSource();
    return d;
}

QStringList TestMergeFieldsAndAttachments::rowTexts(MailDocumentWindow* d) const
{
    QStringList rows;
    auto* list = d->findChild<QTreeWidget*>("lstAttachment");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        rows << QStringList{r->text(0), r->text(1), r->text(2), r->text(3)}.join('|');
    }
    return rows;
}

void TestMergeFieldsAndAttachments::fieldGoesIntoEachTarget()
{
    MailDocumentWindow* d = boundDocument();
    auto* fields = d->findChild<QListWidget*>("lstFields");
    QVERIFY(fields->count() >= 3);
    fields->setCurrentItem(fields->findItems("Name", Qt::MatchExactly).first());

    auto* subject = d->findChild<QLineEdit*>("txtSubject");
    subject->setText("Hello  today");
    // "Hello " is six characters long, so the caret stands between the two blanks and the field
    // lands there with a blank on either side.
    subject->setCursorPosition(6);
    m_main->findChild<QAction*>("mnuMergeWithSubject")->trigger();
    QCOMPARE(subject->text(), QString("Hello [Name] today"));

    auto* name = d->findChild<QLineEdit*>("txtFromName");
    name->setText("Team of ");
    // Position 8 is the end of "Team of ", so here the field is appended.
    name->setCursorPosition(8);
    m_main->findChild<QAction*>("mnuMergeWithFromName")->trigger();
    QCOMPARE(name->text(), QString("Team of [Name]"));

    fields->setCurrentItem(fields->findItems("Email", Qt::MatchExactly).first());
    auto* mail = d->findChild<QLineEdit*>("txtFromMail");
    mail->clear();
    m_main->findChild<QAction*>("mnuMergeWithFrom")->trigger();
    QCOMPARE(mail->text(), QString("[Email]"));

    d->setBodyText("Dear X,\r\nbye");
    // The X is at offset 5 with length 1; a selection is replaced by the field, not kept beside
    // it.
    d->setBodySelection(5, 1); // the X
    m_main->findChild<QAction*>("mnuMergeWithText")->trigger();
    QCOMPARE(d->bodyText(), QString("Dear [Email],\r\nbye"));
    // The working copy on disk must already hold the merged text, without any save by the test.
    QVERIFY(TestEnvironment::readFile(d->workingCopyPath()).contains("Dear [Email],"));

    m_main->findChild<QAction*>("mnuMergeWithAttachment")->trigger();
    // A field used as an attachment has no file name yet, so both text columns show the field and
    // only the merged flag is set.
    QCOMPARE(rowTexts(d), QStringList{"[Email]|[Email]|0|1"});
    QVERIFY(d->document()->isModified());
}

namespace {

// A right click as the desktop delivers it: the press, then the request for a menu there.
void rightClick(QListWidget* list, const QPoint& at)
{
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    // The request for a menu is built by hand, with the same point in local and global
    // coordinates. sendEvent() returns only when the handler does, so this helper relies on the
    // menu being opened without blocking.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

} // namespace

void TestMergeFieldsAndAttachments::rightClickActsOnTheFieldUnderTheMouse()
{
    // Tall enough for the list to show room below its last field.
    m_main->resize(1250, 1000);
    MailDocumentWindow* d = boundDocument();
    auto* fields = d->findChild<QListWidget*>("lstFields");
    // The list has to be on screen and laid out before the item rectangles used below mean
    // anything.
    QTRY_VERIFY(fields->isVisible());
    // value(0) gives null for an empty result where first() would be undefined, so a missing field
    // ends in the check below.
    QListWidgetItem* name = fields->findItems("Name", Qt::MatchExactly).value(0);
    QListWidgetItem* email = fields->findItems("Email", Qt::MatchExactly).value(0);
    QVERIFY(name && email);
    // Name is selected first so that a right click that left the selection alone, or acted on the
    // old one, would be noticed.
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(name).center());
    QVERIFY(name->isSelected());
    auto* menu = m_main->findChild<QMenu*>("mnuMergingText");
    auto* subject = d->findChild<QLineEdit*>("txtSubject");
    subject->clear();

    // The field under the mouse is selected and is the one the menu inserts.
    rightClick(fields, fields->visualItemRect(email).center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(email->isSelected());
    QVERIFY(!name->isSelected());
    m_main->findChild<QAction*>("mnuMergeWithSubject")->trigger();
    menu->hide();
    QCOMPARE(subject->text(), QString("[Email]"));

    // Below the last field there is no field to act on, and no menu.
    QListWidgetItem* last = fields->item(fields->count() - 1);
    // Ten pixels under the last row; the two checks that follow make sure the point is still
    // inside the viewport and hits no item, or the test would prove nothing.
    const QPoint below = fields->visualItemRect(last).bottomLeft() + QPoint(5, 10);
    QVERIFY(fields->viewport()->rect().contains(below));
    QVERIFY(!fields->itemAt(below));
    rightClick(fields, below);
    // An event that must not happen cannot be polled for, so a menu that opens a little late gets
    // 100 ms to show itself.
    QTest::qWait(100);
    QVERIFY(!menu->isVisible());
}

void TestMergeFieldsAndAttachments::attachmentRowsOfEachKind()
{
    MailDocumentWindow* d = boundDocument();
    const QString pdf = TestEnvironment::writeFile(m_dir.filePath("plan.pdf"), "%PDF");
    ScriptedPrompter prompter;
    // The answer must be queued before the click, because the click itself opens the file
    // question.
    prompter.answerText(pdf);
    QTest::mouseClick(d->findChild<QWidget*>("cmdSelAttachment"), Qt::LeftButton);
    QCOMPARE(appSettings().m_lastPath, pdf);
    d->addAttachment("/letters/offer.txt", true, false);
    d->addAttachment("[Contract]", true, true); // a merged row is never dynamic
    // The third row was added with both flags true, yet reads 0 and 1: merged wins over dynamic.
    QCOMPARE(rowTexts(d), (QStringList{"plan.pdf|" + pdf + "|0|0", "offer.txt|/letters/offer.txt|1|0",
                                       "[Contract]|[Contract]|0|1"}));
    QCOMPARE(d->document()->attachments().size(), qsizetype(3));
    // The row added last becomes the current one.
    QCOMPARE(d->findChild<QTreeWidget*>("lstAttachment")->currentItem()->text(0), QString("[Contract]"));

    prompter.answerText(QString()); // cancelled dialog
    QTest::mouseClick(d->findChild<QWidget*>("cmdSelAttachment"), Qt::LeftButton);
    QCOMPARE(d->document()->attachments().size(), qsizetype(3));
}

void TestMergeFieldsAndAttachments::deleteKeyRemovesTheSelectedRow()
{
    MailDocumentWindow* d = boundDocument();
    auto* list = d->findChild<QTreeWidget*>("lstAttachment");
    QTest::keyClick(list, Qt::Key_Delete); // empty list: nothing
    QCOMPARE(d->document()->attachments().size(), qsizetype(0));
    d->addAttachment("/a/one.pdf", false, false);
    d->addAttachment("/a/two.pdf", false, false);
    // The first row is chosen on purpose, since after two additions the second is current; only
    // /a/two.pdf may remain.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(rowTexts(d), QStringList{"two.pdf|/a/two.pdf|0|0"});
    QCOMPARE(d->document()->attachments().size(), qsizetype(1));
    // No row is chosen here: after the deletion the remaining row has to be current by itself.
    // Backspace must work like Delete.
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(d->document()->attachments().size(), qsizetype(0));
}

void TestMergeFieldsAndAttachments::dynamicSwitchMenu_data()
{
    QTest::addColumn<bool>("dynamicAllowed");
    QTest::addColumn<bool>("integration");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<bool>("menuShown");
    // This is the only case that shows the menu; each of the others changes exactly one of its
    // three conditions.
    QTest::newRow("static row") << true << false << false << true;
    QTest::newRow("dynamic not allowed") << false << false << false << false;
    QTest::newRow("integration mode") << true << true << false << false;
    QTest::newRow("merged row") << true << false << true << false;
}

void TestMergeFieldsAndAttachments::dynamicSwitchMenu()
{
    QFETCH(bool, dynamicAllowed);
    QFETCH(bool, integration);
    QFETCH(bool, merged);
    QFETCH(bool, menuShown);
    MailDocumentWindow* d = boundDocument();
    // These are set after the document exists, so the menu cannot depend on values taken when the
    // document was created.
    appSettings().m_dynamicAttachments = dynamicAllowed;
    appSettings().m_integration = integration;
    d->addAttachment(merged ? "[File]" : "/a/offer.txt", false, merged);
    auto* list = d->findChild<QTreeWidget*>("lstAttachment");
    // With no current row, the check below can only pass if the request itself selects the row
    // under the point.
    list->setCurrentItem(nullptr);
    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
    emit list->customContextMenuRequested(onRow);
    QCOMPARE(list->currentItem(), list->topLevelItem(0)); // the row under the pointer is selected
    QMenu* menu = m_main->attachmentMenu();
    QCOMPARE(menu->isVisible(), menuShown);
    if (!menuShown)
        return;
    // The first action makes the row dynamic and the second makes it static; only the one that
    // would change something is enabled.
    QVERIFY(menu->actions()[0]->isEnabled());
    QVERIFY(!menu->actions()[1]->isEnabled());
    menu->actions()[0]->trigger();
    menu->hide();
    QCOMPARE(rowTexts(d), QStringList{"offer.txt|/a/offer.txt|1|0"});
    // The menu is asked for again because the enabled states are looked at afresh for the row's
    // new kind.
    emit list->customContextMenuRequested(onRow);
    QVERIFY(!menu->actions()[0]->isEnabled());
    QVERIFY(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    menu->hide();
    QCOMPARE(rowTexts(d), QStringList{"offer.txt|/a/offer.txt|0|0"});
    appSettings().m_integration = false;
}

void TestMergeFieldsAndAttachments::attachmentsSurviveSaveAndReopen()
{
    QVERIFY(reg::isSaveHeader.write("1"));
    // The record was already loaded when the window started, so the stored value alone would not
    // reach this run.
    appSettings().m_saveHeader = true;
    MailDocumentWindow* d = boundDocument();
    // The semicolon and the blank in the name are there on purpose: a list of paths split at
    // either would bring back the wrong rows.
    const QString pdf = TestEnvironment::writeFile(m_dir.filePath("terms; v2.pdf"), "%PDF");
    const QString letter = TestEnvironment::writeFile(m_dir.filePath("letter.txt"), "Dear [Name]");
    d->addAttachment(pdf, false, false);
    d->addAttachment(letter, true, false);
    d->addAttachment("[Contract]", false, true);
    const QString path = m_dir.filePath("kept.htm");
    ScriptedPrompter prompter;
    prompter.answerText(path);
    QVERIFY(m_main->saveDocument(d));
    QVERIFY(m_main->openMailFile(path));
    MailDocumentWindow* back = m_main->activeDocument();
    // The file opens in a window of its own, so d is still valid and its rows can serve as the
    // expected ones.
    QVERIFY(back != d);
    QCOMPARE(rowTexts(back), rowTexts(d));
    QCOMPARE(back->document()->attachments().size(), qsizetype(3));
    // Filling the attachment list while loading must not count as an edit.
    QVERIFY(!back->document()->isModified());
}

void TestMergeFieldsAndAttachments::sourceButtonsNeedASource()
{
    appSettings().m_html = false;
    MailDocumentWindow* plain = m_main->newDocument();
    ScriptedPrompter prompter;
    // Without a data source both actions must stay silent; no answer is queued, and none may be
    // asked for.
    plain->findChild<QAction*>("cmdEditCondition")->trigger();
    plain->findChild<QAction*>("cmdTestCondition")->trigger();
    QCOMPARE(prompter.asked().size(), 0);

    // boundDocument() switches the record back to HTML, undoing the plain text setting above.
    MailDocumentWindow* d = boundDocument();
    d->findChild<QAction*>("cmdTestCondition")->trigger();
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY2(prompter.asked()[0].text.contains("5"), qPrintable(prompter.asked()[0].text));
}

LW_GUI_TEST_MAIN(TestMergeFieldsAndAttachments)
#include "test_MergeFieldsAndAttachments.moc"
