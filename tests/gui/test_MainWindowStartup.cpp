/*
 * Starts the main window in a fresh environment for each test and checks what start-up asks,
 * stores and shows. init() builds the environment and puts a default settings record in place. A
 * test then either scripts the answer to the server question or stores a server beforehand.
 * startUp() takes the argument list with the program name first, and its result says whether the
 * start went through. The windows are locals of the tests, so they are gone before cleanup() drops
 * the environment.
 */
#include "shell/MainWindow.h"

#include "settings/ConfigDatabase.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QToolBar>

using namespace lw;

class TestMainWindowStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup() { m_env.reset(); }
    void firstStartAsksForTheServerAndShowsTheWindow();
    void emptyServerAnswerEndsBeforeAnythingIsCreated();
    void recentFilesShowTheirFileNames();
    void integrationHidesSendingAndSaveAs();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestMainWindowStartup::init()
{
    // The old environment has to go before the next is built; assignment alone would construct the
    // new one while the old still exists.
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    // The record is shared by the whole process, so values left by an earlier test are overwritten
    // with defaults.
    appSettings() = SettingsRecord{};
}

void TestMainWindowStartup::firstStartAsksForTheServerAndShowsTheWindow()
{
    ScriptedPrompter prompter;
    // The blanks around the name are deliberate: the stored value is compared without them below.
    prompter.answerText(" smtp.example.org ");
    MainWindow window;
    QVERIFY(window.startUp({"letterwind"}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(reg::sSMTP.read(), QString("smtp.example.org"));
    QVERIFY(QFile::exists(configdb::path()));
    QCOMPARE(window.windowTitle(), QString("Letterwind"));
    QCOMPARE(window.findChild<QMenu*>("mnuFile")->title(), QString("&File"));
    QCOMPARE(window.findChild<QAction*>("mnuSaveAs")->text(), QString("Save &as..."));
    QCOMPARE(window.findChild<QAction*>("cmdSave")->toolTip(), QString("Save"));
    // Every menu of the bar has an access key, each a different one.
    QStringList keys;
    for (QAction* entry : window.menuBar()->actions()) {
        const QString title = entry->text();
        // For "&File" the mark is at 0 and the key is "f"; lower case makes "&File" and "&find"
        // count as a clash.
        const qsizetype amp = title.indexOf('&');
        QVERIFY2(amp >= 0 && amp + 1 < title.size(), qPrintable(title));
        keys << title.mid(amp + 1, 1).toLower();
    }
    QCOMPARE(window.findChild<QMenu*>("mnuTools")->title(), QString("&Tools"));
    // The set drops duplicates, so equal sizes mean that no key occurs twice.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // The first size fits a 1366 x 768 screen with its panel, frame included.
    QVERIFY2(window.frameGeometry().width() <= 1366 && window.frameGeometry().height() <= 728,
             qPrintable(QString("%1 x %2").arg(window.frameGeometry().width()).arg(window.frameGeometry().height())));

    // A second start on the same folders asks nothing.
    ScriptedPrompter again;
    MainWindow second;
    QVERIFY(second.startUp({"letterwind"}));
    QCOMPARE(again.asked().size(), 0);
}

void TestMainWindowStartup::emptyServerAnswerEndsBeforeAnythingIsCreated()
{
    ScriptedPrompter prompter;
    prompter.answerText("");
    MainWindow window;
    QVERIFY(!window.startUp({"letterwind"}));
    QVERIFY(!QFile::exists(configdb::path()));
    // The text question is followed by one more prompt before startUp() gives up.
    QCOMPARE(prompter.asked().size(), 2);
}

void TestMainWindowStartup::recentFilesShowTheirFileNames()
{
    QVERIFY(reg::sSMTP.write("smtp.example.org"));
    // Stored names count from 1 and menu entries from 0, so File2 belongs to mnuRecentFile1 and to
    // index 1 of recentFiles().
    QVERIFY(writeRegValue("Recent File List", "File2", "/home/u/mail/Offer.htm"));
    MainWindow window;
    QVERIFY(window.startUp({"letterwind"}));
    QVERIFY(!window.findChild<QAction*>("mnuRecentFile0")->isVisible());
    QAction* second = window.findChild<QAction*>("mnuRecentFile1");
    QVERIFY(second->isVisible());
    QCOMPARE(second->text(), QString("Offer.htm"));
    QCOMPARE(window.recentFiles().value(1), QString("/home/u/mail/Offer.htm"));
}

void TestMainWindowStartup::integrationHidesSendingAndSaveAs()
{
    QVERIFY(reg::sSMTP.write("smtp.example.org"));
    QVERIFY(writeRegValue("Recent File List", "File1", "/home/u/a.htm"));
    MainWindow window;
    // The sender's name and address arrive as two arguments, as a shell splits them at the blank;
    // "/f:Name;Email" becomes the two fields checked below.
    QVERIFY(window.startUp({"letterwind", "/home/u/a.htm", "/f:Name;Email", "/a:Sales", "<s@example.org>"}));
    QVERIFY(appSettings().m_integration);
    QCOMPARE(appSettings().m_integrationFields, (QStringList{"Name", "Email"}));
    QCOMPARE(appSettings().m_lastPath, QString("/home/u/a.htm"));
    window.applyIntegrationMode();
    for (const char* name : {"mnuSaveAs", "mnuSendTest", "mnuSendMailing", "mnuInTask", "mnuRecentFile0",
                             "cmdSendTest", "cmdSend"})
        QVERIFY2(!window.findChild<QAction*>(name)->isVisible(), name);
    // The entry is found by its place, and separators count as actions too, so a change to the
    // toolbar's order moves this index.
    QVERIFY(!window.findChild<QToolBar*>("tbMenu")->actions().at(13)->isVisible());
    for (const char* name : {"mnuNew", "mnuOpen", "mnuClose", "mnuSave", "mnuEnd", "cmdSave"})
        QVERIFY2(window.findChild<QAction*>(name)->isVisible(), name);
}

QTEST_MAIN(TestMainWindowStartup)
#include "test_MainWindowStartup.moc"
