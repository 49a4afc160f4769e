/*
 * Drives the signature page of the options window through its real buttons and compares the
 * results in the registry slots, the signature files, the combo box and the main window's menu. A
 * slot holds "path|name", and an empty string means that it is free. Around each test, init() puts
 * a scripted prompter in place and then starts the main window, and cleanup() stops the window
 * before it counts unanswered prompts. Most tests call registerSignatures() first and openSign()
 * second, because the page lists what the slots and files hold at the moment it opens. Later
 * clicks are then followed through all those places, since each could go stale on its own.
 */
#include "settings/OptionsDialog.h"
#include "shell/MainWindow.h"

#include "common/ProgramFolder.h"
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>

using namespace lw;

namespace {

// Finds a child by object name and by type T or a type derived from it. A miss ends the whole run
// through qFatal, so callers use the pointer without a null check.
template <typename T>
T* control(QWidget* window, const char* name)
{
    auto* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Reads the slot from the registry again on each call, so a check sees what was stored and not a
// copy held by the running program.
QString slotValue(int slot)
{
    return readRegValue("Sign", reg::signName(slot));
}

// Gives the path under which registerSignatures() files a name, so "B" becomes Sign/B.html.
// Renaming a signature does not rename its file, so after "A" becomes "Work" the path is still
// signFile("A").
QString signFile(const QString& name)
{
    return programFile("Sign/" + name + ".html");
}

// The texts include the " (Default)" mark, because it is part of the item text itself.
QStringList entries(QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Looks the control up as a plain QWidget, so any button class will do. It is a real mouse event,
// so a disabled button does not react to it.
void click(QWidget* window, const char* name)
{
    QTest::mouseClick(control<QWidget>(window, name), Qt::LeftButton);
}

// Answers input boxes and remembers the proposed answer, which the scripted prompter does not.
class ProposalPrompter final : public Prompter
{
public:
    // The current prompter is remembered in the initialiser list, before the body installs this
    // one; the other way round, m_previous would point at this object.
    explicit ProposalPrompter(std::optional<QString> answer)
        : m_answer(std::move(answer))
        , m_previous(&instance())
    {
        setInstance(this);
    }
    // Puts the earlier prompter back. Prompters therefore have to be destroyed in the reverse
    // order of their creation, which local variables do by themselves.
    ~ProposalPrompter() override { setInstance(m_previous); }
    // A message box is answered with Cancel and leaves no trace in asked.
    Answer message(const QString&, Buttons, Icon, const QString&) override { return Answer::Cancel; }
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override
    {
        // Three strings go in for each input box, so one box gives a size of 3 and value(2) is the
        // proposed answer.
        asked << prompt << title << proposed;
        return m_answer;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }

    // Grows over the prompter's whole life; clear it before reading a later box by index.
    QStringList asked;

private:
    // The same answer goes to each input box. An absent value and an empty string are two
    // different answers, and the cancelled rename tests both.
    std::optional<QString> m_answer;
    // Borrowed, so it has to outlive this object.
    Prompter* m_previous;
};

} // namespace

// Each test gets a newly started window and prompter, so none may count on what another one
// stored.
class TestSignatureManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so the window is already built with the English texts
    // that the tests compare.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup();
    void firstStartCreatesTheDefaultSignature();
    void buttonStatesFollowTheList();
    void addOpensASignatureWindowForTheNextSlot();
    void editOpensTheSignatureFile();
    void renameKeepsTheMark();
    void renameCancelledChangesNothing();
    void deleteAsksThenShiftsTheSlots_data();
    void deleteAsksThenShiftsTheSlots();
    void deleteKeepsAFileKeptElsewhere();
    void defaultIsMarkedOnce();
    void missingFileIsLeftOutOfTheList();
    void menuInsertsTheSignature();

private:
    // Registers signatures with files of their own in slots 0.. and names the default.
    void registerSignatures(const QStringList& names, int defaultSlot);
    // Returns with the options window open on the signature page.
    OptionsDialog* openSign();

    std::unique_ptr<ScriptedPrompter> m_prompter;
    MainWindowFixture m_fixture;
    // Set from the fixture by init() and not owned here; it is not to be used once cleanup() has
    // stopped the fixture.
    MainWindow* m_main = nullptr;
};

void TestSignatureManager::init()
{
    // Comes before the window starts, so a prompt raised during start-up already reaches the
    // script.
    m_prompter = std::make_unique<ScriptedPrompter>();
    // On failure init() returns here, and QTest then skips the test function, so no test runs
    // without a window.
    QVERIFY(m_fixture.start());
    m_main = m_fixture.main();
}

void TestSignatureManager::cleanup()
{
    // Stopping comes first, so prompts raised while the window closes are counted too.
    m_fixture.stop();
    QCOMPARE(m_prompter->unanswered(), 0);
    m_prompter.reset();
}

void TestSignatureManager::registerSignatures(const QStringList& names, int defaultSlot)
{
    // All five slots are written. With two names, slots 0 and 1 get values and slots 2 to 4 are
    // emptied, which also replaces the default signature that the first start puts in slot 0.
    for (int slot = 0; slot < 5; ++slot) {
        QString value;
        if (slot < names.size()) {
            // The file has to exist, because the options page leaves out a signature whose file is
            // missing. The body differs by name, for example "<i>B</i>", so a test can tell which
            // file was opened.
            TestEnvironment::writeFile(signFile(names[slot]), "<i>" + names[slot].toUtf8() + "</i>\r\n");
            value = signFile(names[slot]) + "|" + names[slot];
        }
        writeRegValue("Sign", reg::signName(slot), value);
    }
    reg::DefaultSign.write(QString::number(defaultSlot));
    // The main window is already running, so it has to read the slots again before its menu shows
    // them.
    m_main->loadSignatures();
}

// Goes the user's way, through the menu action. The window does not block: trigger() returns with
// it open, so the test can go on clicking in it.
OptionsDialog* TestSignatureManager::openSign()
{
    m_main->findChild<QAction*>("mnuOption")->trigger();
    OptionsDialog* options = m_main->optionsDialog();
    control<QTabWidget>(options, "sstabOptions")->setCurrentIndex(OptionsDialog::TabSign);
    return options;
}

void TestSignatureManager::firstStartCreatesTheDefaultSignature()
{
    // No signatures are registered in this test; what it looks at is the state that the start in
    // init() left behind.
    const QString file = m_fixture.env().programFolder() + "/Sign/DefaultSign.html";
    QCOMPARE(TestEnvironment::readFile(file),
             QByteArray("<br>\r\nBest regards,<br>\r\n<br>\r\nSURNAME NAME<br>\r\n"
                        "SOCIETY<br>\r\nTEL<br>\r\nFAX<br>\r\nWEB SITE<br>\r\n"
                        "ADDRESS EMAIL<br>\r\n"));
    QCOMPARE(slotValue(0), file + "|Sign default");
    QCOMPARE(reg::DefaultSign.read(), QString("0"));
    QCOMPARE(reg::isFirstUse.read(), QString("1"));
    // The mark follows from DefaultSign holding "0", the slot of this entry.
    QCOMPARE(m_main->findChild<QAction*>("mnuSign0")->text(), QString("Sign default (Default)"));
    QVERIFY(m_main->findChild<QAction*>("mnuSign0")->isVisible());
    QVERIFY(!m_main->findChild<QAction*>("mnuSign1")->isVisible());
    QCOMPARE(m_main->m_signatureFiles[0], file);

    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    QCOMPARE(entries(list), QStringList{"Sign default (Default)"});
    QCOMPARE(list->currentIndex(), 0);
    // The web view loads in the background, so its address is polled and not compared once.
    QTRY_COMPARE(control<QWebEngineView>(options, "wbViewSign")->url(), QUrl::fromLocalFile(file));
    // A signature that is the only one cannot be deleted. A second one enables the button, as the
    // test for adding shows.
    QVERIFY(!control<QWidget>(options, "cmdDelSign")->isEnabled());
    QVERIFY(control<QWidget>(options, "cmdAddSign")->isEnabled());

    // A second start leaves the file alone.
    TestEnvironment::writeFile(file, "changed\r\n");
    // Stands for the restart. The slot is filled by now, so the user's change to the file has to
    // survive.
    m_main->loadSignatures();
    QCOMPARE(TestEnvironment::readFile(file), QByteArray("changed\r\n"));
}

void TestSignatureManager::buttonStatesFollowTheList()
{
    // Five names fill every slot, so there is no room to add another and the Add button has to be
    // off.
    registerSignatures({"A", "B", "C", "D", "E"}, 0);
    OptionsDialog* options = openSign();
    QCOMPARE(control<QComboBox>(options, "cmbSignName")->count(), 5);
    QVERIFY(!control<QWidget>(options, "cmdAddSign")->isEnabled());
    QVERIFY(control<QWidget>(options, "cmdDelSign")->isEnabled());
    QVERIFY(control<QWidget>(options, "cmdEditSign")->isEnabled());
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_main->findChild<QAction*>(qPrintable(QString("mnuSign%1").arg(i)))->isVisible());
}

void TestSignatureManager::addOpensASignatureWindowForTheNextSlot()
{
    // Only slot 0 is taken here, by the default signature, so the new one gets index 1 and the
    // proposed name "Sign2", one more than the index.
    OptionsDialog* options = openSign();
    click(options, "cmdAddSign");
    // Hidden, not destroyed: the same pointer is used again below, once the signature window has
    // closed.
    QVERIFY(!options->isVisible());
    MailDocumentWindow* d = m_main->activeDocument();
    QVERIFY(d);
    QVERIFY(d->document()->isSignature());
    QVERIFY(!d->editsExistingSignature());
    QVERIFY(d->document()->isHtml());
    QCOMPARE(d->document()->signatureIndex(), 1);
    QCOMPARE(control<QLineEdit>(d, "txtSignName")->text(), QString("Sign2"));
    QVERIFY(m_main->mdiArea()->activeSubWindow()->isMaximized());

    // Saving registers it in its slot and puts it in the menu.
    d->setBodyText("<b>Team</b>");
    // The file name differs from the signature's name on purpose: the path comes from the save
    // dialog, the name from the txtSignName field, and the slot joins the two.
    const QString path = programFile("Sign/team.html");
    // Queued before saving, because saveDocument() asks for the path while it runs.
    m_prompter->answerText(path);
    QVERIFY(m_main->saveDocument(d));
    QCOMPARE(slotValue(1), path + "|Sign2");
    // Saving ends the file with a line break that the body itself does not have.
    QCOMPARE(TestEnvironment::readFile(path), QByteArray("<b>Team</b>\r\n"));
    QAction* entry = m_main->findChild<QAction*>("mnuSign1");
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->text(), QString("Sign2"));

    // Closing the signature brings the options window back with the new entry.
    m_main->mdiArea()->activeSubWindow()->close();
    // The options window comes back through the event loop, so both it and its refreshed list are
    // polled.
    QTRY_VERIFY(options->isVisible());
    QTRY_COMPARE(entries(control<QComboBox>(options, "cmbSignName")),
                 (QStringList{"Sign default (Default)", "Sign2"}));
    QVERIFY(control<QWidget>(options, "cmdDelSign")->isEnabled());
}

void TestSignatureManager::editOpensTheSignatureFile()
{
    // Slot 1 is the default, and the page opens with the default selected, so Edit works on B
    // without any choice in the list.
    registerSignatures({"A", "B"}, 1);
    OptionsDialog* options = openSign();
    QCOMPARE(control<QComboBox>(options, "cmbSignName")->currentText(), QString("B (Default)"));
    click(options, "cmdEditSign");
    QVERIFY(!options->isVisible());
    MailDocumentWindow* d = m_main->activeDocument();
    QVERIFY(d);
    QVERIFY(d->document()->isSignature());
    QVERIFY(d->editsExistingSignature());
    QVERIFY(d->document()->hasFile());
    QCOMPARE(d->document()->signatureIndex(), 1);
    QCOMPARE(d->document()->filePath(), signFile("B"));
    QCOMPARE(control<QLineEdit>(d, "txtSignName")->text(), QString("B"));
    // The file ends in a line break but the body does not. Saving adds it again, so opening and
    // saving do not make the file grow.
    QCOMPARE(d->bodyText(), QString("<i>B</i>"));
    QVERIFY(!appSettings().m_openFile);

    d->setBodyText("<i>B, edited</i>");
    // No path is queued: an existing signature is saved to its own file without asking. A prompt
    // here would be counted in cleanup().
    QVERIFY(m_main->saveDocument(d));
    QCOMPARE(TestEnvironment::readFile(signFile("B")), QByteArray("<i>B, edited</i>\r\n"));
    QCOMPARE(slotValue(1), signFile("B") + "|B");
}

void TestSignatureManager::renameKeepsTheMark()
{
    registerSignatures({"A", "B"}, 0);
    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    // Takes over from m_prompter until the end of the test, because the proposed answer has to be
    // checked.
    ProposalPrompter prompter(QString("Work"));
    click(options, "cmdRenSign");
    // The list shows "A (Default)" but the box proposes plain "A", so the mark cannot slip into
    // the stored name.
    QCOMPARE(prompter.asked,
             (QStringList{"Please enter a name for the new signature :", "Rename signature :", "A"}));
    QCOMPARE(entries(list), (QStringList{"Work (Default)", "B"}));
    // Only the part after the "|" changes; the path still leads to A.html.
    QCOMPARE(slotValue(0), signFile("A") + "|Work");
    QCOMPARE(slotValue(1), signFile("B") + "|B");

    list->setCurrentIndex(1);
    prompter.asked.clear();
    click(options, "cmdRenSign");
    QCOMPARE(prompter.asked.value(2), QString("B"));
    // Two signatures may share a name. They are told apart by slot, so each keeps its own file.
    QCOMPARE(entries(list), (QStringList{"Work (Default)", "Work"}));
    QCOMPARE(slotValue(1), signFile("B") + "|Work");
}

void TestSignatureManager::renameCancelledChangesNothing()
{
    registerSignatures({"A"}, 0);
    OptionsDialog* options = openSign();
    // The first round cancels the box, the second confirms it with nothing typed; both have to
    // leave the name alone.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        ProposalPrompter prompter(answer);
        click(options, "cmdRenSign");
        // The prompter is new in each round, so 3 means exactly one input box.
        QCOMPARE(prompter.asked.size(), 3);
        QCOMPARE(entries(control<QComboBox>(options, "cmbSignName")), QStringList{"A (Default)"});
        QCOMPARE(slotValue(0), signFile("A") + "|A");
    }
}

void TestSignatureManager::deleteAsksThenShiftsTheSlots_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("defaultBefore");
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QString>("defaultAfter");
    // Deleting B moves C from slot 2 to slot 1, and the default number has to follow it from 2 to
    // 1.
    QTest::newRow("before the default") << 1 << 2 << QStringList{"A", "C (Default)"} << "1";
    // The default itself goes, so the mark falls back to slot 0.
    QTest::newRow("the default") << 1 << 1 << QStringList{"A (Default)", "C"} << "0";
    // The default sits before the deleted slot, so its number does not change.
    QTest::newRow("after the default") << 2 << 0 << QStringList{"A (Default)", "B"} << "0";
}

void TestSignatureManager::deleteAsksThenShiftsTheSlots()
{
    QFETCH(int, chosen);
    QFETCH(int, defaultBefore);
    QFETCH(QStringList, listAfter);
    QFETCH(QString, defaultAfter);
    registerSignatures({"A", "B", "C"}, defaultBefore);
    const QString deleted = signFile(QStringList{"A", "B", "C"}[chosen]);
    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    list->setCurrentIndex(chosen);

    // The No round comes first on the same data, to show that only Yes touches the file and the
    // list.
    m_prompter->answer(Prompter::Answer::No);
    click(options, "cmdDelSign");
    QCOMPARE(m_prompter->asked().size(), 1);
    QCOMPARE(m_prompter->asked()[0].buttons, Prompter::Buttons::YesNo);
    const QString question = m_prompter->asked()[0].text;
    const QString name = QStringList{"A", "B", "C"}[chosen];
    // The name is looked for with its quotes, because a single letter such as "A" could turn up
    // anywhere in the text or the path.
    QVERIFY2(question.contains("\"" + name + "\"") && question.contains(deleted) &&
                 question.contains("will be deleted"),
             qPrintable(question));
    QVERIFY(QFile::exists(deleted));
    QCOMPARE(list->count(), 3);

    m_prompter->answer(Prompter::Answer::Yes);
    click(options, "cmdDelSign");
    QVERIFY(!QFile::exists(deleted));
    QCOMPARE(entries(list), listAfter);
    QCOMPARE(reg::DefaultSign.read(), defaultAfter);
    // Three signatures less one leave slots 0 and 1 filled, so slot 2 has to be free in each data
    // row.
    QCOMPARE(slotValue(2), QString());
    for (int slot = 0; slot < 2; ++slot) {
        // The stored name carries no mark. In the first data row, "C (Default)" in the list
        // becomes C.html with the name "C" in slot 1.
        const QString name = QString(listAfter[slot]).remove(" (Default)");
        QCOMPARE(slotValue(slot), signFile(name) + "|" + name);
    }
    // The menu follows at once: no entry is left for the freed slot, the mark moved with its signature.
    QVERIFY(!m_main->findChild<QAction*>("mnuSign2")->isVisible());
    QCOMPARE(m_main->findChild<QAction*>("mnuSign0")->text(), listAfter[0]);
    QCOMPARE(m_main->findChild<QAction*>("mnuSign1")->text(), listAfter[1]);
    QVERIFY(m_main->m_signatureFiles[2].isEmpty());
    QCOMPARE(appSettings().m_lastSign, qint16(1));
}

void TestSignatureManager::deleteKeepsAFileKeptElsewhere()
{
    // A signature may name any file, a letter of the user's say: deleting the signature takes
    // it off the list and leaves the letter where it is.
    registerSignatures({"A"}, 0);
    const QString letter =
        TestEnvironment::writeFile(m_fixture.env().root() + "/Documents/letter.html", "<p>Dear Ann</p>\r\n");
    // Written straight to the registry without loadSignatures(), which is enough because the
    // options page reads the slots when it opens.
    writeRegValue("Sign", "Sign1", letter + "|Letter");
    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    QCOMPARE(entries(list), (QStringList{"A (Default)", "Letter"}));
    list->setCurrentIndex(1);

    m_prompter->answer(Prompter::Answer::Yes);
    click(options, "cmdDelSign");
    QCOMPARE(m_prompter->asked().size(), 1);
    const QString question = m_prompter->asked()[0].text;
    QVERIFY2(question.contains("\"Letter\"") && question.contains(letter) &&
                 question.contains("stays where it is"),
             qPrintable(question));
    QCOMPARE(entries(list), QStringList{"A (Default)"});
    QCOMPARE(slotValue(1), QString());
    QCOMPARE(TestEnvironment::readFile(letter), QByteArray("<p>Dear Ann</p>\r\n"));
}

void TestSignatureManager::defaultIsMarkedOnce()
{
    registerSignatures({"A", "B"}, 0);
    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    // Choosing an entry only previews it; the default does not change until the button is clicked.
    list->setCurrentIndex(1);
    QTRY_COMPARE(control<QWebEngineView>(options, "wbViewSign")->url(), QUrl::fromLocalFile(signFile("B")));
    click(options, "cmdDefaultSign");
    QCOMPARE(entries(list), (QStringList{"A", "B (Default)"}));
    QCOMPARE(reg::DefaultSign.read(), QString("1"));
    // The number has to change in the running settings as well as in the registry.
    QCOMPARE(appSettings().m_defaultSign, qint16(1));
    QCOMPARE(m_main->findChild<QAction*>("mnuSign0")->text(), QString("A"));
    QCOMPARE(m_main->findChild<QAction*>("mnuSign1")->text(), QString("B (Default)"));

    // A second click on the entry that is already the default must not add another mark to its
    // text.
    click(options, "cmdDefaultSign");
    QCOMPARE(entries(list), (QStringList{"A", "B (Default)"}));
    QCOMPARE(m_main->findChild<QAction*>("mnuSign1")->text(), QString("B (Default)"));
}

void TestSignatureManager::missingFileIsLeftOutOfTheList()
{
    registerSignatures({"A", "B", "C"}, 0);
    // Removed after registerSignatures() has filled the menu but before the page opens, so the
    // menu still knows B and the page does not.
    QFile::remove(signFile("B"));
    OptionsDialog* options = openSign();
    auto* list = control<QComboBox>(options, "cmbSignName");
    QCOMPARE(entries(list), (QStringList{"A (Default)", "C"}));
    // The paths are indexed by slot, not by place in the list: C is second in the list but stays
    // at index 2.
    QCOMPARE(options->m_signaturePaths[2], signFile("C"));
    // The main menu still offers it; inserting it then does nothing.
    QVERIFY(m_main->findChild<QAction*>("mnuSign1")->isVisible());

    list->setCurrentIndex(1);
    QTRY_COMPARE(control<QWebEngineView>(options, "wbViewSign")->url(), QUrl::fromLocalFile(signFile("C")));
    click(options, "cmdDefaultSign");
    // List index 1 has to be turned back into slot 2; storing the index would make the missing B
    // the default.
    QCOMPARE(reg::DefaultSign.read(), QString("2"));
    ProposalPrompter prompter(QString("Third"));
    click(options, "cmdRenSign");
    QCOMPARE(slotValue(2), signFile("C") + "|Third");
    // The slot that the list leaves out keeps its value through both changes.
    QCOMPARE(slotValue(1), signFile("B") + "|B");
}

void TestSignatureManager::menuInsertsTheSignature()
{
    registerSignatures({"A", "R&D"}, 1);
    // The name is shown as written, not as an access key.
    QCOMPARE(m_main->findChild<QAction*>("mnuSign1")->text(), QString("R&&D (Default)"));
    // Set before the document is made, so the signature goes into one created with m_html off.
    appSettings().m_html = false;
    MailDocumentWindow* d = m_main->newDocument();
    d->setBodyText("Hello");
    m_main->findChild<QAction*>("mnuSign1")->trigger();
    // The signature follows a line holding "<br>", and the line break at the end of its file is
    // dropped.
    QCOMPARE(d->bodyText(), QString("Hello\r\n<br>\r\n<i>R&D</i>"));
}

// The .moc include after this is needed because a class with Q_OBJECT is declared in a .cpp file.
LW_GUI_TEST_MAIN(TestSignatureManager)
#include "test_SignatureManager.moc"
