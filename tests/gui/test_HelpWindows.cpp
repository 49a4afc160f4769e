/*
 * Drives the tip window, the about box and the information box through a running main window, and
 * checks what they show and which settings they store. A test starts the program with m_fixture,
 * triggers a menu command or clicks a button found by its object name, then compares the window's
 * text and the values in reg and appSettings() with what it expects. TipWindow::instance() leads
 * to the open tip window, or to null, and cleanup() deletes one left behind. Modal boxes hold up
 * the call that opens them, so answerModals() works them from a timer that has to be running
 * first.
 */
#include "shell/AboutBox.h"
#include "shell/InformationBox.h"
#include "shell/MainWindow.h"
#include "shell/TipWindow.h"

#include "common/ProgramFolder.h"
#include "common/WindowStacking.h"
#include "document/MailDocumentWindow.h"
#include "settings/ConfigDatabase.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/TipsFile.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "MainWindowFixture.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lw;

namespace {

// Plays the user at every modal window that `trigger` opens, at once or from the events it
// queues: `act` gets each in turn and must close it. The windows' titles, in order, are
// returned.
QStringList answerModals(const std::function<void()>& trigger, const std::function<void(QWidget*)>& act)
{
    QStringList titles;
    QWidget* handled = nullptr;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled || !modal->isVisible())
            return;
        // Set before `act` runs: the about box test waits for exposure inside `act`, which lets
        // this timer fire again on the same window, and that tick has to pass it over.
        handled = modal;
        titles << modal->windowTitle();
        act(modal);
    });
    // Has to run before `trigger`, which may not return until its modal window is closed; the
    // ticks then come from that window's own event loop.
    user.start();
    trigger();
    // Some 15 more ticks catch windows that open from queued events. An empty result therefore
    // means that none came up by then, which the tests take as the sign that no warning appeared.
    QTest::qWait(300);
    user.stop();
    return titles;
}

// What the desktop was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler(), so the name and the
    // QUrl parameter have to match that registration.
    void open(const QUrl& url) { opened << url; }
};

// Needs an open tip window. QPlainTextEdit hands back its lines with LF alone, while the expected
// texts have CR LF, so the breaks are converted before a comparison.
QString tipText()
{
    // The box shows each CR LF of a tip as one line break.
    return TipWindow::instance()
        ->findChild<QPlainTextEdit*>("lblTipText")
        ->toPlainText()
        .replace('\n', "\r\n");
}

void clickButton(QWidget* window, const char* name)
{
    // QAbstractButton covers push buttons and check boxes alike. If the name is not found,
    // QVERIFY2 records the failure and leaves this helper only; the calling test goes on.
    auto* button = window->findChild<QAbstractButton*>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestHelpWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void cleanup();
    void firstStartShowsTheFirstTip();
    void laterStartsGoOnAfterTheStoredTip_data();
    void laterStartsGoOnAfterTheStoredTip();
    void tipsCycleBothWaysAndStoreTheirPosition();
    void linkedTipsFileIsLeftAloneAndSaidSo();
    void doubleBarShowsAnEmptyLine();
    void longTipStaysInsideTheWindow_data();
    void longTipStaysInsideTheWindow();
    void dontShowAtStartIsStoredOnOk_data();
    void dontShowAtStartIsStoredOnOk();
    void helpMenuOpensTheOneTipWindow();
    void aboutBoxShowsTheVersionAndOpensItsLinks();
    void plainTextWarningCanBeSwitchedOff_data();
    void plainTextWarningCanBeSwitchedOff();
    void pictureWarningHasItsOwnCaption();

private:
    MainWindowFixture m_fixture;
};

// Runs after a failed test as well, where an early return can leave the tip window open. The
// window goes before the fixture stops, and the next test finds instance() empty.
void TestHelpWindows::cleanup()
{
    if (TipWindow* tip = TipWindow::instance())
        delete tip;
    m_fixture.stop();
}

void TestHelpWindows::firstStartShowsTheFirstTip()
{
    // The first start of this version on the configuration of an earlier one brings the tips
    // back, from the first, whatever the settings said, and writes the tips afresh.
    QVERIFY(m_fixture.start(
        [] {
            // Neither this position nor the one-line tips file below may survive the start:
            // position 7 would lead to another tip, and the old file would change both the text
            // shown and the count of line ends.
            reg::nTipPos.write("7");
            ensureProgramFolder();
            configdb::createConfigDb({"4.5.0", QDate(2005, 3, 1), "earlier"});
            TestEnvironment::writeFile(programFolder() + "/TipOfDay.txt", "An old tip\r\n");
        },
        true));
    TipWindow* tip = TipWindow::instance();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QVERIFY(isWindowOnTop(tip));
    QCOMPARE(tip->windowTitle(), QString("Tip of the day"));
    QCOMPARE(tip->findChild<QLabel*>("lblDoYouKnow")->text(), QString("You know..."));
    QCOMPARE(tip->findChild<QCheckBox*>("chkLoadTipsAtStartup")->text(), QString("&Don't display tip on start"));
    QVERIFY(!tip->findChild<QCheckBox*>("chkLoadTipsAtStartup")->isChecked());
    QCOMPARE(tip->findChild<QPushButton*>("cmdNextTip")->text(), QString("&Next tip"));
    QCOMPARE(tip->findChild<QPushButton*>("cmdPrevTip")->text(), QString("&Previous tip"));
    QCOMPARE(tipText(), tipDisplayText(builtInTips(1).first()));
    QVERIFY(!tip->findChild<QLabel*>("Picture1")->pixmap().isNull());

    const QByteArray file = TestEnvironment::readFile(programFolder() + "/TipOfDay.txt");
    // One line end for each tip: 21 lines for the tips numbered 0 to 20, which the cycling test
    // steps through.
    QCOMPARE(file.count("\r\n"), 21);
    QVERIFY(file.startsWith("You can to updating your database during sending."));

    tip->grab().save("/tmp/tip-window.png");
}

// The stored position is that of the tip last shown, so a start goes one further: 4 leads to tip
// 5.
void TestHelpWindows::laterStartsGoOnAfterTheStoredTip_data()
{
    QTest::addColumn<QString>("dontViewTip");
    QTest::addColumn<QString>("storedPosition");
    QTest::addColumn<int>("shownTip"); // -1: no tip window
    QTest::newRow("tips on: the one after the stored one") << "0" << "4" << 5;
    QTest::newRow("after the last tip: the first") << "0" << "20" << 0;
    // A position past the end is not reduced by the number of tips: 301 modulo 21 would give tip
    // 7, but tip 0 is expected.
    QTest::newRow("beyond the tips: the first") << "0" << "300" << 0;
    QTest::newRow("tips off") << "1" << "4" << -1;
}

void TestHelpWindows::laterStartsGoOnAfterTheStoredTip()
{
    QFETCH(QString, dontViewTip);
    QFETCH(QString, storedPosition);
    QFETCH(int, shownTip);

    QVERIFY(m_fixture.start());
    QVERIFY(!TipWindow::instance());
    QVERIFY(reg::DontViewTip.write(dontViewTip));
    QVERIFY(reg::nTipPos.write(storedPosition));

    // A second main window in the same process stands for a later start of the program; it has to
    // be started after both values are written.
    MainWindow second;
    QVERIFY(second.startUp({"letterwind"}));
    if (shownTip < 0) {
        QTest::qWait(100);
        QVERIFY(!TipWindow::instance());
        return;
    }
    QVERIFY(TipWindow::instance());
    QCOMPARE(tipText(), tipDisplayText(builtInTips(1).at(shownTip)));
    QCOMPARE(reg::nTipPos.read(), storedPosition); // showing stores nothing
    delete TipWindow::instance();
}

void TestHelpWindows::linkedTipsFileIsLeftAloneAndSaidSo()
{
    QVERIFY(m_fixture.start());
    // The link's target is empty, so anything written through the link would show up in it.
    const QString elsewhere = TestEnvironment::writeFile(m_fixture.env().root() + "/elsewhere/empty", {});
    const QString tips = programFolder() + "/TipOfDay.txt";
    // Linking fails if the name is taken, so this also shows that the start left no tips file
    // there.
    QVERIFY(QFile::link(elsewhere, tips));

    m_fixture.main()->findChild<QAction*>("mnuTipOfDay")->trigger();
    TipWindow* tip = TipWindow::instance();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QCOMPARE(tipText(), tipDisplayText(builtInTips(1).first()));
    auto* notice = tip->findChild<QLabel*>("lblTipsNotice");
    QVERIFY(notice && notice->isVisible());
    QVERIFY2(notice->text().contains(tips), qPrintable(notice->text()));
    QCOMPARE(TestEnvironment::readFile(elsewhere), QByteArray());
    QVERIFY(QFileInfo(tips).isSymLink());
    tip->grab().save("/tmp/tip-window-linked-file.png");

    // A tips file of its own shows no notice.
    delete tip;
    // Removes the link, not its target, so the next opening finds no tips file at all.
    QVERIFY(QFile::remove(tips));
    m_fixture.main()->findChild<QAction*>("mnuTipOfDay")->trigger();
    QVERIFY(TipWindow::instance());
    // isVisibleTo() ignores whether the window itself is on screen yet; isVisible() would also be
    // false for a notice that is about to appear together with its window.
    QVERIFY(!TipWindow::instance()->findChild<QLabel*>("lblTipsNotice")->isVisibleTo(TipWindow::instance()));
}

void TestHelpWindows::tipsCycleBothWaysAndStoreTheirPosition()
{
    QVERIFY(m_fixture.start());
    const QStringList tips = builtInTips(1);
    // The menu command opens at the very position held in memory, 19, whereas a start shows the
    // tip after the stored one.
    appSettings().m_tipPosition = 19;
    m_fixture.main()->findChild<QAction*>("mnuTipOfDay")->trigger();
    TipWindow* tip = TipWindow::instance();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QCOMPARE(tipText(), tipDisplayText(tips.at(19)));

    // From 19 the steps pass the end forwards, 20 to 0, and backwards, 0 to 20, so both wraps are
    // covered.
    const struct
    {
        const char* button;
        int shown;
    } steps[] = {{"cmdNextTip", 20}, {"cmdNextTip", 0}, {"cmdNextTip", 1}, {"cmdPrevTip", 0},
                 {"cmdPrevTip", 20}, {"cmdPrevTip", 19}};
    for (const auto& step : steps) {
        clickButton(tip, step.button);
        QCOMPARE(tipText(), tipDisplayText(tips.at(step.shown)));
        QCOMPARE(reg::nTipPos.read(), QString::number(step.shown));
        QCOMPARE(int(appSettings().m_tipPosition), step.shown);
    }
}

void TestHelpWindows::doubleBarShowsAnEmptyLine()
{
    QVERIFY(m_fixture.start());
    // A single bar is a line break, so two in a row leave an empty line between them. The file is
    // written after the start but before the menu command, which takes its tips from it.
    TestEnvironment::writeFile(programFolder() + "/TipOfDay.txt", "First line||After a gap|Next line\r\nOther\r\n");
    appSettings().m_tipPosition = 0;
    m_fixture.main()->findChild<QAction*>("mnuTipOfDay")->trigger();
    QVERIFY(TipWindow::instance());
    QCOMPARE(tipText(), QString("First line\r\n\r\nAfter a gap\r\nNext line"));
    clickButton(TipWindow::instance(), "cmdNextTip");
    QCOMPARE(tipText(), QString("Other"));
    clickButton(TipWindow::instance(), "cmdNextTip");
    QCOMPARE(tipText().left(10), QString("First line"));
}

void TestHelpWindows::longTipStaysInsideTheWindow_data()
{
    QTest::addColumn<QString>("tip");
    // With no blank to wrap at, the text has to be broken inside the word, or it could push the
    // window wider than the screen.
    QTest::newRow("2,000 characters without a blank") << QString(2000, 'w');
    QTest::newRow("a long path among words")
        << "Keep your letters in /" + QString(300, 'p') + "/letters and open them from there.";
    QTest::newRow("2,000 characters of words") << QString("word ").repeated(400);
}

void TestHelpWindows::longTipStaysInsideTheWindow()
{
    QFETCH(QString, tip);
    QVERIFY(m_fixture.start());
    TestEnvironment::writeFile(programFolder() + "/TipOfDay.txt", tip.toUtf8() + "\r\nOther\r\n");
    appSettings().m_tipPosition = 0;
    m_fixture.main()->findChild<QAction*>("mnuTipOfDay")->trigger();
    QPointer<TipWindow> window = TipWindow::instance();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);

    // The window fits the screen and shows every button whole, where the user can click it.
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY2(screen.contains(window->frameGeometry()), qPrintable(QString("%1 wide").arg(window->width())));
    for (const char* name : {"cmdPrevTip", "cmdNextTip", "cmdOK", "chkLoadTipsAtStartup"}) {
        auto* control = window->findChild<QWidget*>(name);
        QVERIFY2(control && control->isVisible(), name);
        // Checked against the screen and then against the window, since a button can lie within
        // one and be cut off by the other.
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        QVERIFY2(screen.contains(onScreen), name);
        QVERIFY2(window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size())), name);
    }
    QCOMPARE(tipText(), tip);
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    window->grab().save(folder + "/tip-" + QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
    clickButton(window, "cmdNextTip");
    QCOMPARE(tipText(), QString("Other"));
    clickButton(window, "cmdOK");
    // OK has to delete the window, not just hide it, as QPointer turns null on deletion only. The
    // check is repeated because the deletion may come from a later event.
    QTRY_VERIFY(!window);
}

void TestHelpWindows::dontShowAtStartIsStoredOnOk_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ticked") << true << "1";
    QTest::newRow("unticked changes nothing") << false << "0";
}

void TestHelpWindows::dontShowAtStartIsStoredOnOk()
{
    QFETCH(bool, ticked);
    QFETCH(QString, stored);

    QVERIFY(m_fixture.start([] { reg::DontViewTip.write("0"); }, true));
    QVERIFY(reg::DontViewTip.write("0"));
    QPointer<TipWindow> tip = TipWindow::instance();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    // The click lands near the left edge, on the box itself, because the middle of a wide check
    // box may lie beyond its caption, where a click does nothing.
    if (ticked)
        QTest::mouseClick(tip->findChild<QCheckBox*>("chkLoadTipsAtStartup"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(reg::DontViewTip.read(), QString("0")); // only OK stores it
    clickButton(tip, "cmdOK");
    QTRY_VERIFY(!tip);
    QCOMPARE(reg::DontViewTip.read(), stored);

    // The next start follows it.
    MainWindow second;
    QVERIFY(second.startUp({"letterwind"}));
    QCOMPARE(TipWindow::instance() != nullptr, !ticked);
}

void TestHelpWindows::helpMenuOpensTheOneTipWindow()
{
    QVERIFY(m_fixture.start());
    QAction* command = m_fixture.main()->findChild<QAction*>("mnuTipOfDay");
    command->trigger();
    TipWindow* first = TipWindow::instance();
    QVERIFY(first);
    clickButton(first, "cmdNextTip");
    const QString shown = tipText();
    command->trigger();
    QCOMPARE(TipWindow::instance(), first);
    QCOMPARE(tipText(), shown);
    QCOMPARE(m_fixture.main()->findChildren<TipWindow*>().size(), 1);
}

void TestHelpWindows::aboutBoxShowsTheVersionAndOpensItsLinks()
{
    QVERIFY(m_fixture.start());
    UrlRecorder desktop;
    QDesktopServices::setUrlHandler("mailto", &desktop, "open");
    QDesktopServices::setUrlHandler("https", &desktop, "open");

    QMap<QString, QString> texts;
    bool closedByOk = false;
    const QStringList titles = answerModals(
        [&] { m_fixture.main()->findChild<QAction*>("mnuAbout")->trigger(); },
        [&](QWidget* box) {
            for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblHotline", "lblWebSite"})
                texts[name] = box->findChild<QLabel*>(name)->text();
            QVERIFY(QTest::qWaitForWindowExposed(box));
            box->grab().save("/tmp/about-box.png");
            // The mail link is clicked before the web link, the order in which `opened` is
            // compared. The point 8 pixels from the left is meant to hit the text and not the
            // empty rest of a wide label.
            for (const char* link : {"lblHotlineLink", "lblWebSiteLink"}) {
                auto* label = box->findChild<QLabel*>(link);
                QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(8, label->height() / 2));
            }
            clickButton(box, "cmdOK");
            closedByOk = !box->isVisible();
        });
    // Comes before the comparisons: a failed one returns at once and would leave the handlers
    // pointing to the destroyed local recorder.
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("https");

    QCOMPARE(titles, QStringList{"About ..."});
    QVERIFY(closedByOk);
    QVERIFY(!appSettings().m_version.isEmpty());
    QCOMPARE(texts["lblVersion"], "v. " + appSettings().m_version);
    QCOMPARE(texts["lblTitle"], QString("Letterwind"));
    QCOMPARE(texts["lblDescription"], QString("Software for editing and sending emails in plain text or HTML format."));
    QCOMPARE(texts["lblHotline"], QString("Details :"));
    QCOMPARE(texts["lblWebSite"], QString("Site :"));
    QCOMPARE(desktop.opened, (QList<QUrl>{AboutBox::supportMailLink(), AboutBox::webSiteLink()}));
    QCOMPARE(desktop.opened.first().scheme(), QString("mailto"));
}

void TestHelpWindows::plainTextWarningCanBeSwitchedOff_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("don't show again") << true;
    QTest::newRow("show again") << false;
}

void TestHelpWindows::plainTextWarningCanBeSwitchedOff()
{
    QFETCH(bool, ticked);

    QVERIFY(m_fixture.start());
    // 1 means that the warning is wanted, the opposite sense of the check box in the warning.
    QCOMPARE(reg::isMsgForFormat.read(), QString("1"));
    // Has to be set before the document is made, so that it opens as HTML with its plain-text box
    // unticked.
    appSettings().m_html = true;
    MailDocumentWindow* document = m_fixture.main()->newDocument();
    auto* plainText = document->findChild<QCheckBox*>("chkIsNotHtml");

    QString message;
    QString switchText;
    const QStringList titles = answerModals([&] { QTest::mouseClick(plainText, Qt::LeftButton, {}, QPoint(5, 5)); },
                                            [&](QWidget* box) {
                                                message = box->findChild<QLabel*>("lblMsg")->text();
                                                auto* never = box->findChild<QCheckBox*>("chkIsNotAlways");
                                                switchText = never->text();
                                                if (ticked)
                                                    never->click();
                                                clickButton(box, "cmdOK");
                                            });
    QCOMPARE(titles, QStringList{"Information"});
    QCOMPARE(message, text::loadText(271));
    QCOMPARE(switchText, QString("Don't display this message again"));
    QVERIFY(plainText->isChecked());
    QCOMPARE(reg::isMsgForFormat.read(), QString(ticked ? "0" : "1"));
    QCOMPARE(appSettings().m_askForFormat, !ticked);

    // Back to HTML and to plain text again: the warning comes only if it was not switched off.
    const QStringList backToHtml = answerModals([&] { QTest::mouseClick(plainText, Qt::LeftButton, {}, QPoint(5, 5)); },
                                                [&](QWidget* box) { clickButton(box, "cmdOK"); });
    QVERIFY(backToHtml.isEmpty());
    QVERIFY(!plainText->isChecked());
    const QStringList again = answerModals([&] { QTest::mouseClick(plainText, Qt::LeftButton, {}, QPoint(5, 5)); },
                                           [&](QWidget* box) { clickButton(box, "cmdOK"); });
    QCOMPARE(again.size(), ticked ? 0 : 1);
}

void TestHelpWindows::pictureWarningHasItsOwnCaption()
{
    QVERIFY(m_fixture.start());
    QVERIFY(appSettings().m_askForPicture);
    // The first argument, the name of the stored value, selects both the caption and the setting
    // that the check box clears.
    const QStringList titles = answerModals(
        [&] { m_fixture.main()->showInformationBox("isMsgForPic", "Check the picture's path"); },
        [&](QWidget* box) {
            QCOMPARE(box->findChild<QLabel*>("lblMsg")->text(), QString("Check the picture's path"));
            box->findChild<QCheckBox*>("chkIsNotAlways")->click();
            clickButton(box, "cmdOK");
        });
    QCOMPARE(titles, QStringList{"Warning : check the path !"});
    QVERIFY(!appSettings().m_askForPicture);
    // The two warnings are switched off separately: the format warning keeps its setting and its
    // stored value.
    QVERIFY(appSettings().m_askForFormat);
    QCOMPARE(reg::isMsgForPic.read(), QString("0"));
    QCOMPARE(reg::isMsgForFormat.read(), QString("1"));
}

// The classes with Q_OBJECT are declared in this source file, so moc's output has to be included
// after them.
LW_GUI_TEST_MAIN(TestHelpWindows)
#include "test_HelpWindows.moc"
