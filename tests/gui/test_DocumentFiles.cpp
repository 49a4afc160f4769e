/*
 * Drives a real main window through saving, opening, dropping and reopening mail documents, and
 * checks the files, registry values, questions and document state that result. A fresh window is
 * started for each test function and data row, while one temporary folder serves them all, so
 * files written by one test are still there for the next. Answers are queued in a scripted
 * prompter before the call that asks for them, and the recorded questions are then counted and
 * compared. Two tests install the real widget prompter instead and use a timer to press the
 * buttons of its modal boxes.
 */
#include "shell/MainWindow.h"

#include "common/ProgramFolder.h"
#include "common/WidgetPrompter.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

using namespace lw;

class TestDocumentFiles : public QObject
{
    Q_OBJECT

private slots:
    // The expected questions are compared as English text, so the language is fixed once before
    // the first test.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void saveThenOpenGivesEveryFieldBack();
    void unusableDataSourceIsNotShown();
    void saveAsAsksBeforeReplacing_data();
    void saveAsAsksBeforeReplacing();
    void failedSaveKeepsTheDocumentChanged();
    void recentFilesShift();
    void droppedFilesOpenInTheirFormat();
    void missingRecentFileIsReported();
    void unreadableFileOpensNothing_data();
    void unreadableFileOpensNothing();
    void refusedFileLeavesTheActiveDocument_data();
    void refusedFileLeavesTheActiveDocument();
    void typedNameWithoutExtensionReopens();
    void ownExtensionReopens();
    void typedSignatureNameWithoutExtension();
    void replaceThroughTheDialogIsAskedOnce();

private:
    MainWindowFixture m_fixture;
    // Borrowed from m_fixture. A test that starts the fixture again must fetch it anew, as
    // missingRecentFileIsReported() does.
    MainWindow* m_main = nullptr;
    // Shared by all tests and data rows, which Qt Test runs in declaration order. A name reused
    // here may already exist: typedNameWithoutExtensionReopens() expects no replace question on
    // its first save, so no earlier test may leave a non-empty letter.html.
    QTemporaryDir m_dir;
};

void TestDocumentFiles::init()
{
    // The registry values are passed as a callback for the fixture to run.
    // saveThenOpenGivesEveryFieldBack() relies on the header setting written here, since it
    // expects the saved file to begin with a header. When this check fails, Qt Test skips the test
    // function.
    QVERIFY(m_fixture.start([] {
        reg::isSaveHeader.write("1");
        reg::sFromName.write("Default name");
    }));
    m_main = m_fixture.main();
}

// Runs after each test function and each data row, even when a check in it failed.
void TestDocumentFiles::cleanup()
{
    m_fixture.stop();
}

// Fills a document with awkward values, saves it, opens the file in a second window and compares
// the two. The values hold characters that could upset a stored format: a bar, a semicolon, a
// percent sign, a comma in a file name and a non-ASCII letter.
void TestDocumentFiles::saveThenOpenGivesEveryFieldBack()
{
    const QString dbPath = m_dir.filePath("people.db");
    QVERIFY(RecipientsFixture::buildPeople(dbPath));
    const QString attachment = TestEnvironment::writeFile(m_dir.filePath("plan, v2.pdf"), "%PDF");
    appSettings().m_html = true;
    MailDocumentWindow* d = m_main->newDocument();
    d->findChild<QLineEdit*>("txtFromName")->setText("Sales | North");
    d->findChild<QLineEdit*>("txtFromMail")->setText("sales@example.org");
    d->findChild<QLineEdit*>("txtSubject")->setText("Offer for [FirstName]; 10% off");
    d->findChild<QComboBox*>("cmbPriority")->setCurrentIndex(0);
    d->findChild<QCheckBox*>("chkReceipt")->setChecked(true);
    d->addAttachment(attachment, false, false);
    // One attachment is a real file and the other a bracketed name with no file behind it. Both
    // must survive, as the two lists are compared whole further down.
    d->addAttachment("[Contract]", false, true);
    // Passes the document's present condition back in, so that only the data source changes.
    d->document()->setDataSource({dbPath, "People", "Email"}, d->document()->condition());
    d->setBodyText("<html>\r\n<body>Héllo [FirstName]</body>\r\n</html>");

    const QString path = m_dir.filePath("offer.htm");
    ScriptedPrompter prompter;
    // Must be queued before saveDocument(), which asks for the path while it runs.
    prompter.answerText(path);
    QVERIFY(m_main->saveDocument(d));
    QVERIFY(!d->document()->isModified());
    QCOMPARE(d->caption(), QString("offer.htm"));
    // The index counts from 0 but the value names count from 1, so index 0 is File1.
    QCOMPARE(reg::recentFileName(0), QString("File1"));
    QCOMPARE(readRegValue("Recent File List", "File1"), path);
    const QByteArray saved = TestEnvironment::readFile(path);
    QVERIFY(saved.startsWith("<HEAD><INPUT TYPE=HIDDEN VALUE=\""));
    // The marker has a line of its own between the header and the body, and the body follows
    // unchanged from its first tag.
    QVERIFY(saved.contains("\r\n<!--Letterwind V5.0.0-->\r\n<html>\r\n"));

    QVERIFY(m_main->openMailFile(path));
    MailDocumentWindow* back = m_main->activeDocument();
    // Opening must make a new window. If it returned d, the comparisons below would compare the
    // document with itself.
    QVERIFY(back != d);
    QCOMPARE(back->findChild<QLineEdit*>("txtFromName")->text(), QString("Sales | North"));
    QCOMPARE(back->findChild<QLineEdit*>("txtFromMail")->text(), QString("sales@example.org"));
    QCOMPARE(back->findChild<QLineEdit*>("txtSubject")->text(), QString("Offer for [FirstName]; 10% off"));
    QCOMPARE(back->findChild<QComboBox*>("cmbPriority")->currentIndex(), 0);
    QVERIFY(back->document()->isReceiptRequested());
    QVERIFY(back->document()->isHtml());
    QCOMPARE(back->document()->attachments(), d->document()->attachments());
    QCOMPARE(back->document()->dataSource().databasePath, dbPath);
    QCOMPARE(back->document()->dataSource().table, QString("People"));
    QCOMPARE(back->document()->dataSource().emailField, QString("Email"));
    QCOMPARE(back->bodyText(), d->bodyText());
    QVERIFY(back->findChild<QLabel*>("lblDataSource")->text().contains("people.db"));
    // The field list is filled only if the database can be read, so people.db has to exist still
    // at this point.
    QVERIFY(back->findChild<QListWidget*>("lstFields")->count() > 0);
    QVERIFY(!back->document()->isModified());
    // The working copy is UTF-8 and ends with one line break more than bodyText() returns.
    QCOMPARE(TestEnvironment::readFile(back->workingCopyPath()), (d->bodyText() + "\r\n").toUtf8());
}

// A document whose database is gone opens with a warning, and the window does not offer the
// table it can no longer read.
void TestDocumentFiles::unusableDataSourceIsNotShown()
{
    const QString dbPath = m_dir.filePath("gone.db");
    QVERIFY(RecipientsFixture::buildPeople(dbPath));
    appSettings().m_html = true;
    MailDocumentWindow* d = m_main->newDocument();
    d->findChild<QLineEdit*>("txtFromName")->setText("Sales");
    d->document()->setDataSource({dbPath, "People", "Email"}, {});
    const QString path = m_dir.filePath("bound.htm");
    ScriptedPrompter prompter;
    prompter.answerText(path);
    QVERIFY(m_main->saveDocument(d));
    // Removed after the save and before the open, so the file names a database that was valid when
    // it was written.
    QVERIFY(QFile::remove(dbPath));

    QVERIFY(m_main->openMailFile(path));
    MailDocumentWindow* back = m_main->activeDocument();
    QVERIFY(back != d);
    QVERIFY(!prompter.asked().isEmpty()); // the warning about the data source
    QCOMPARE(back->document()->dataSource().databasePath, dbPath); // kept in the document
    QVERIFY(!back->findChild<QLabel*>("lblDataSource")->text().contains("gone.db"));
    QCOMPARE(back->findChild<QListWidget*>("lstFields")->count(), 0);
}

// Each row gives the content already in the target file, the answer to the replace question, and
// whether the save must go through. An empty file counts as nothing to lose and is replaced
// without a question.
void TestDocumentFiles::saveAsAsksBeforeReplacing_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<bool>("written");
    // The column is an int rather than Prompter::Answer so that it can also hold -1.
    QTest::newRow("non-empty, yes") << QByteArray("old") << int(Prompter::Answer::Yes) << true;
    QTest::newRow("non-empty, no") << QByteArray("old") << int(Prompter::Answer::No) << false;
    QTest::newRow("empty file") << QByteArray() << -1 << true;
}

void TestDocumentFiles::saveAsAsksBeforeReplacing()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, answer);
    QFETCH(bool, written);
    // Written afresh for each row, because the row before may have replaced the content.
    const QString path = TestEnvironment::writeFile(m_dir.filePath("letter.htm"), existing);
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("new text");
    ScriptedPrompter prompter;
    prompter.answerText(path);
    if (answer >= 0)
        prompter.answer(Prompter::Answer(answer));
    // The result, the file content and hasFile() must agree. In the row "non-empty, no" the save
    // returns false, the file still holds "old" and the document has no file.
    QCOMPARE(m_main->saveDocumentAs(d), written);
    // The path request counts as a question too: 2 when the replace question follows it, 1 when
    // the target is empty.
    QCOMPARE(prompter.asked().size(), answer >= 0 ? 2 : 1);
    if (answer >= 0)
        QCOMPARE(prompter.asked()[1].text, QString("letter.htm\r\nFile already exists, do you want to replace it ?"));
    QCOMPARE(TestEnvironment::readFile(path).contains("new text"), written);
    QCOMPARE(d->document()->hasFile(), written);
}

// The chosen path lies in a folder that was never created, so the file cannot be written. The
// document must stay modified and without a file, or the user could close it believing the text
// was saved.
void TestDocumentFiles::failedSaveKeepsTheDocumentChanged()
{
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("precious");
    ScriptedPrompter prompter;
    prompter.answerText(m_dir.filePath("no/such/folder/x.txt"));
    QVERIFY(!m_main->saveDocumentAs(d));
    QVERIFY(d->document()->isModified());
    QVERIFY(!d->document()->hasFile());
    QCOMPARE(prompter.asked().last().icon, Prompter::Icon::Critical);
}

// Saves five documents while the list holds four. The newest comes first, so the result is e, d,
// c, b, and a.txt has dropped off the end.
void TestDocumentFiles::recentFilesShift()
{
    appSettings().m_html = false;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        MailDocumentWindow* d = m_main->newDocument();
        // A new prompter per round, so that each save finds just its own answer.
        ScriptedPrompter prompter;
        paths << m_dir.filePath(name);
        prompter.answerText(paths.last());
        QVERIFY(m_main->saveDocumentAs(d));
    }
    QCOMPARE(m_main->recentFiles(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    QCOMPARE(m_main->findChild<QAction*>("mnuRecentFile0")->text(), QString("e.txt"));
    QVERIFY(m_main->findChild<QAction*>("mnuRecentFile3")->isVisible());
}

// Hands the drop data straight to openDroppedFiles() instead of sending a drop event, which is why
// acceptDrops() is checked separately. The three files cover an upper-case HTML extension, a text
// extension and one that says nothing about the format.
void TestDocumentFiles::droppedFilesOpenInTheirFormat()
{
    const QString html = TestEnvironment::writeFile(m_dir.filePath("LETTER.HTM"), "<html>hi</html>\r\n");
    const QString text = TestEnvironment::writeFile(m_dir.filePath("note.txt"), "plain\r\n");
    const QString other = TestEnvironment::writeFile(m_dir.filePath("letter.v2"), "<html>v2</html>\r\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(html), QUrl::fromLocalFile(text), QUrl::fromLocalFile(other)});
    QVERIFY(m_main->acceptDrops());
    ScriptedPrompter prompter;
    m_main->openDroppedFiles(&data);
    const QList<MailDocumentWindow*> documents = m_main->documents();
    // The checks below index this list, so they also require the documents to come in the order of
    // the dropped URLs.
    QCOMPARE(documents.size(), 3);
    QCOMPARE(prompter.asked().size(), 0);
    QVERIFY(documents[0]->document()->isHtml());
    // The line break that ends the file is not part of the body.
    QCOMPARE(documents[0]->bodyText(), QString("<html>hi</html>"));
    QVERIFY(!documents[1]->document()->isHtml());
    QCOMPARE(documents[1]->caption(), QString("note.txt"));
    // Another extension opens as what the file holds.
    QVERIFY(documents[2]->document()->isHtml());
    QCOMPARE(documents[2]->bodyText(), QString("<html>v2</html>"));
}

void TestDocumentFiles::missingRecentFileIsReported()
{
    const QString gone = m_dir.filePath("gone.htm");
    // Starts the fixture a second time, with the entry in the registry, because init() has already
    // started a window without it. The pointer to that earlier window is replaced on the next
    // line.
    QVERIFY(m_fixture.start([gone] { writeRegValue("Recent File List", "File1", gone); }));
    m_main = m_fixture.main();
    ScriptedPrompter prompter;
    m_main->findChild<QAction*>("mnuRecentFile0")->trigger();
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.asked()[0].text.endsWith("\r\nFile does not exist !!"));
    // The report also takes the entry off the menu, so the user does not meet the same dead file
    // again.
    QVERIFY(!m_main->findChild<QAction*>("mnuRecentFile0")->isVisible());
    QVERIFY(m_main->documents().isEmpty());
}

// Each row names a way to open a file and the bytes to put in it. Whichever way is used, the
// outcome must be one message and no document.
void TestDocumentFiles::unreadableFileOpensNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("bytes"); // empty: no such file
    // The length is given because the data contains zero bytes. Without it QByteArray would stop
    // at the first one and keep only 8 bytes. The 21 are the 20 written out plus the terminating
    // zero of the literal.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 21);
    QTest::newRow("a picture named .htm, dropped") << "drop" << picture;
    QTest::newRow("a picture named .htm, from the recent files") << "recent" << picture;
    QTest::newRow("a missing file on the command line") << "command line" << QByteArray();
    QTest::newRow("a picture named .htm on the command line") << "command line" << picture;
}

void TestDocumentFiles::unreadableFileOpensNothing()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath("Letter 1.htm");
    // The folder is shared between rows, so a picture from an earlier row would otherwise stand in
    // for the missing file.
    QFile::remove(path);
    if (!bytes.isEmpty())
        TestEnvironment::writeFile(path, bytes);

    ScriptedPrompter prompter;
    // Declared after the prompter, so this window is destroyed first and the prompter is still in
    // place while it closes.
    std::unique_ptr<MainWindow> started;
    MainWindow* main = m_main;
    if (way == "drop") {
        QVERIFY(!m_main->openMailFile(path));
    } else if (way == "recent") {
        QVERIFY(m_fixture.start([path] { writeRegValue("Recent File List", "File1", path); }));
        main = m_main = m_fixture.main();
        m_main->findChild<QAction*>("mnuRecentFile0")->trigger();
    } else {
        started = std::make_unique<MainWindow>();
        // The path contains a space and is passed in quotes. Start-up must succeed even though the
        // file is refused: the user gets an empty window, not a failed start.
        QVERIFY(started->startUp({"letterwind", "\"" + path + "\""}));
        main = started.get();
    }
    // Exactly one message. A second would mean that two layers report the same failure.
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY2(prompter.asked()[0].text.contains(path), qPrintable(prompter.asked()[0].text));
    QVERIFY(main->documents().isEmpty());
    // The flag must be off again after a refused file, whichever way it was opened.
    QCOMPARE(appSettings().m_openFile, false);
}

// The value is an index into the three opened documents. The third is left out because the rows
// are about going back to an earlier one than the last created.
void TestDocumentFiles::refusedFileLeavesTheActiveDocument_data()
{
    QTest::addColumn<int>("active");
    QTest::newRow("the first of three") << 0;
    QTest::newRow("the second of three") << 1;
}

void TestDocumentFiles::refusedFileLeavesTheActiveDocument()
{
    QFETCH(int, active);
    const QString path = TestEnvironment::writeFile(
        m_dir.filePath("picture.htm"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 21));
    QList<MailDocumentWindow*> opened;
    for (int i = 0; i < 3; ++i)
        opened << m_main->newDocument();
    // The user goes back to an earlier letter, then opens a file that is refused, and reads the
    // real box that says so.
    auto* area = m_main->findChild<QMdiArea*>();
    QVERIFY(area);
    // The document is the widget inside its MDI subwindow, so the subwindow is its parent. The
    // next check confirms that the switch took effect before anything is refused.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(opened.at(active)->parentWidget()));
    QCOMPARE(m_main->activeDocument(), opened.at(active));

    WidgetPrompter boxes;
    Prompter::setInstance(&boxes);
    // A failed check returns from the function at once, so the reset must not depend on reaching
    // the end. Declared after boxes, the guard runs before boxes is destroyed and leaves no
    // dangling instance.
    const auto uninstall = qScopeGuard([] { Prompter::setInstance(nullptr); });
    QString told;
    // A modal box runs its own event loop, in which this timer keeps firing, so the test can
    // answer a box that is blocking it.
    QTimer user;
    user.setInterval(50);
    connect(&user, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Waits until a box is really on screen, and answers only the first, since told is filled
        // from then on.
        if (!box || !box->isVisible() || !told.isEmpty())
            return;
        told = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    user.start();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(path)});
    m_main->openDroppedFiles(&dropped);
    // Keeps processing events until the box has been read, so it holds whether the box opens
    // during the call or shortly after it.
    QTRY_VERIFY(!told.isEmpty());
    QVERIFY2(told.contains(path), qPrintable(told));
    QCOMPARE(m_main->documents().size(), 3);
    // Gives late activation events time to arrive. Checked at once, the right document could still
    // be active and lose its place a moment later.
    QTest::qWait(200);
    QCOMPARE(m_main->activeDocument(), opened.at(active));
    QCOMPARE(area->activeSubWindow(), opened.at(active)->parentWidget());
}

// The typed name "letter" must become letter.html before the existence check, the replace
// question, the caption and the recent list use it. The same file is then opened through the menu
// and through the command line.
void TestDocumentFiles::typedNameWithoutExtensionReopens()
{
    appSettings().m_html = true;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("<html>\r\n<body>typed without extension</body>\r\n</html>");
    const QString typed = m_dir.filePath("letter");
    const QString saved = typed + ".html";
    {
        // Each step has its own block and prompter, so the count of questions starts again from
        // zero.
        ScriptedPrompter prompter;
        prompter.answerText(typed);
        QVERIFY(m_main->saveDocumentAs(d));
        QCOMPARE(prompter.asked().size(), 1);
    }
    QVERIFY(!QFile::exists(typed));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(d->caption(), QString("letter.html"));
    QCOMPARE(readRegValue("Recent File List", "File1"), saved);

    // Replacing it asks once, about the name really written.
    {
        ScriptedPrompter prompter;
        prompter.answerText(typed);
        prompter.answer(Prompter::Answer::No);
        QVERIFY(!m_main->saveDocumentAs(d));
        QCOMPARE(prompter.asked().size(), 2);
        QCOMPARE(prompter.asked()[1].text, QString("letter.html\r\nFile already exists, do you want to replace it ?"));
    }

    // Open reads it back.
    {
        ScriptedPrompter prompter;
        prompter.answerText(saved);
        m_main->findChild<QAction*>("mnuOpen")->trigger();
        QCOMPARE(prompter.asked().size(), 1);
        // The original and the reopened one: opening adds a window and does not replace d.
        QCOMPARE(m_main->documents().size(), 2);
        MailDocumentWindow* back = m_main->activeDocument();
        QVERIFY(back != d);
        QCOMPARE(back->bodyText(), d->bodyText());
    }

    // So does the command line of a second start.
    MainWindow second;
    QVERIFY(second.startUp({"letterwind", saved}));
    QCOMPARE(second.documents().size(), 1);
    QCOMPARE(second.documents().first()->bodyText(), d->bodyText());
    // The prompter created below is destroyed before this window, so no scripted answer would be
    // there for a question about unsaved changes when the window closes.
    second.documents().first()->document()->setModified(false);

    // A file that was saved bare by someone else opens as the page it holds.
    const QString bare = TestEnvironment::writeFile(m_dir.filePath("bare"), "<html>x</html>\r\n");
    ScriptedPrompter prompter;
    prompter.answerText(bare);
    m_main->findChild<QAction*>("mnuOpen")->trigger();
    QCOMPARE(prompter.asked().size(), 1);
    // Only documents of m_main count here. The one opened in the second window is not among them.
    QCOMPARE(m_main->documents().size(), 3);
    QVERIFY(m_main->activeDocument()->document()->isHtml());
    QCOMPARE(m_main->activeDocument()->bodyText(), QString("<html>x</html>"));
}

// Save As keeps an extension of the user's own; Open offers every file and opens it in the
// format it was saved in.
void TestDocumentFiles::ownExtensionReopens()
{
    struct Case
    {
        const char* name;
        bool html;
        bool header;
        QString body;
    };
    // The format and the header setting vary together with the name. The third case is the
    // hardest: it has tags in the text and no header, and must still open as plain text.
    const Case cases[] = {
        {"letter.v2", true, false, "<html>\r\n<body>HTML without header</body>\r\n</html>"},
        {"notes.v2", false, true, "Plain text <b>with</b> a header line"},
        {"memo.draft", false, false, "Plain text <b>without</b> a header line"},
    };
    // A folder of its own, because m_dir already holds a letter.v2 from
    // droppedFilesOpenInTheirFormat(), which would bring up a replace question.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // Both settings are set again for each case, before the document is made, so nothing
        // carries over from the case before.
        appSettings().m_html = c.html;
        appSettings().m_saveHeader = c.header;
        MailDocumentWindow* d = m_main->newDocument();
        d->setBodyText(c.body);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        {
            ScriptedPrompter prompter;
            prompter.answerText(path);
            QVERIFY2(m_main->saveDocumentAs(d), c.name);
        }
        QVERIFY2(QFile::exists(path), c.name);

        ScriptedPrompter prompter;
        prompter.answerText(path);
        m_main->findChild<QAction*>("mnuOpen")->trigger();
        QCOMPARE(prompter.asked().size(), 1);
        // The filter offered must include all files, or a name such as memo.draft could not be
        // picked in the dialog.
        QVERIFY(prompter.asked()[0].proposed.contains("All files (*)"));
        MailDocumentWindow* back = m_main->activeDocument();
        QVERIFY2(back != d, c.name);
        QCOMPARE(back->caption(), QString::fromLatin1(c.name));
        QCOMPARE(back->document()->isHtml(), c.html);
        QCOMPARE(back->bodyText(), c.body);
    }
}

// With a signature number set, saving also records the file under that number, in the registry and
// in m_signatureFiles. Both must hold the name with .html added, not the name as typed, which does
// not exist on disk.
void TestDocumentFiles::typedSignatureNameWithoutExtension()
{
    MailDocumentWindow* d = m_main->newDocument();
    d->setSignature(1, QString(), QString());
    d->setBodyText("<i>Best regards</i>");
    const QString folder = programFile("Sign");
    ScriptedPrompter prompter;
    prompter.answerText(folder + "/regards");
    QVERIFY(m_main->saveDocumentAs(d));
    const QString saved = folder + "/regards.html";
    QVERIFY(QFile::exists(saved));
    QVERIFY(!QFile::exists(folder + "/regards"));
    // The value goes on after the bar. Only the path in front of it is checked.
    QVERIFY(readRegValue("Sign", reg::signName(1)).startsWith(saved + "|"));
    QCOMPARE(m_main->m_signatureFiles[1], saved);
}

// Uses the real dialogs to show that the file dialog and the application do not both ask about
// replacing the same file.
void TestDocumentFiles::replaceThroughTheDialogIsAskedOnce()
{
    // The timer finds dialogs as Qt widgets through activeModalWidget(), which cannot see a native
    // one. The attribute holds for the whole application and is not reset.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QString existing = TestEnvironment::writeFile(m_dir.filePath("letter.html"), "old");
    appSettings().m_html = true;
    // The file x.html need not exist. Its folder is what matters, so that the bare name
    // letter.html leads to the existing file.
    appSettings().m_lastPath = m_dir.filePath("x.html");
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("<html>new</html>");

    // Plays the user at the real dialogs: chooses the existing file in the save dialog, and
    // answers every question that follows with No. A dialog that comes back after that No is
    // cancelled. A dialog that has not yet taken the choice (a busy machine may show it before
    // its folder is read) is given it again rather than taken for a second one.
    QStringList questions;
    int attempts = 0;
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // The mark is kept on the dialog object itself, so a dialog opened later is told apart
            // from one already handled.
            const bool seen = dialog->property("lwChosen").toBool();
            // The limit keeps the test from hanging: at 50 ms a tick, the 101st try comes after
            // about five seconds and cancels the dialog.
            if ((!seen && !questions.isEmpty()) || ++attempts > 100) {
                dialog->reject();
                return;
            }
            dialog->setProperty("lwChosen", true);
            // Typed as a user types it: selectFile() leaves the name box alone while it has the
            // focus, which the dialog gives it as soon as it is shown.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText("letter.html");
            else
                dialog->selectFile("letter.html");
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text();
            // A box without a No button is closed too, so that an unexpected message shows up in
            // the list of questions instead of blocking the test.
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
        }
    });
    user.start();
    lw::WidgetPrompter prompter;
    Prompter::setInstance(&prompter);
    const bool saved = m_main->saveDocumentAs(d);
    // Reset before the checks, since a failing one returns at once and would leave the instance
    // pointing at a local that is gone.
    Prompter::setInstance(nullptr);
    user.stop();

    QVERIFY(!saved);
    // Comparing the whole list proves both the wording and the count: one question, asked by the
    // application.
    QCOMPARE(questions, QStringList{"letter.html\r\nFile already exists, do you want to replace it ?"});
    QCOMPARE(TestEnvironment::readFile(existing), QByteArray("old"));
}

// Supplies the program's entry point. The moc output is included after it because the class with
// Q_OBJECT is declared in a source file and not in a header.
LW_GUI_TEST_MAIN(TestDocumentFiles)
#include "test_DocumentFiles.moc"
