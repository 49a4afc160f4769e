/*
 * Drives the colour picker window from inside its own modal run and checks what it gives back.
 * Each test hands pickAs() a caption and a callback; the callback clicks, hovers or runs scripts
 * in the open window, and copies what it sees into local variables, because the window is only
 * there to be asked during the callback. The checks follow once pickAs() has returned, with an
 * empty result when no colour was chosen. Cells are numbered through both grids, 1 to 140 in the
 * first and 141 to 460 in the second, which shows only in the wide mode.
 */
#include "htmltools/ColorPicker.h"
#include "htmltools/ColorPickerWindow.h"

#include "common/ProgramFolder.h"
#include "htmltools/ColorGridPages.h"

#include "ColorPickerUser.h"
#include "GuiTestMain.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

using namespace lw;
using namespace lw::pickerplay;

namespace {

// The picture is taken from the screen in the window's place, so the window has to be visible and
// painted when this is called; the callers wait a moment for that.
QPixmap screenshot(QWidget* window)
{
    // The views draw through the GPU path, which QWidget::grab() does not see; the screen does.
    return window->screen()->grabWindow(window->winId());
}

} // namespace

// Qt Test runs the slots in the order declared, with init() before and cleanup() after each test,
// and again for each row of a test that has a _data slot.
class TestColorPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickPicksTheCellsColour_data();
    void clickPicksTheCellsColour();
    void hoverShowsCodeAndName();
    void statusWithoutColourChangesNothing();
    void cancelPicksNothing();
    void closeBoxPicksNothing();
    void moreAndHide();
    void captionIsTheCallers_data();
    void captionIsTheCallers();
    void pagesLiveInTheTemporaryFolderWhileOpen();
    void unwritableTemporaryFolderUsesAPrivateOne();
    void screenshots();

private:
    // Lives for one test or one data row: made by init(), dropped by cleanup().
    std::unique_ptr<TestEnvironment> m_env;
};

void TestColorPicker::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(ensureProgramFolder());
    // The picker's two pages are looked for in this folder by one test, and another puts a plain
    // file in its place.
    QVERIFY(QDir().mkpath(tempHtmFolder()));
}

void TestColorPicker::cleanup()
{
    m_env.reset();
}

// The rows sit on both sides of the borders: 1 and 460 are the ends of the numbering, 140 and 141
// the step from one grid to the other, 21 the first cell of a new row.
void TestColorPicker::clickPicksTheCellsColour_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("first cell") << 1 << "aqua" << "aqua";
    QTest::newRow("Bisque") << 19 << "#fffaf0" << "Bisque";
    QTest::newRow("start of the second row") << 21 << "#ffdead" << "NavajoWhite";
    QTest::newRow("last cell of the first grid") << 140 << "#8b8989" << "Snow4";
    QTest::newRow("first cell of the second grid") << 141 << "#fff5ee" << "Seashell1";
    QTest::newRow("Chartreuse4") << 284 << "#45b000" << "Chartreuse4";
    QTest::newRow("DarkGoldenrod4") << 320 << "#8b658b" << "DarkGoldenrod4";
    QTest::newRow("last cell") << 460 << "#90ee90" << "LightGreen";
}

void TestColorPicker::clickPicksTheCellsColour()
{
    QFETCH(int, number);
    QFETCH(QString, code);
    QFETCH(QString, name);

    bool hiddenAfterClick = false;
    const auto picked = pickAs("HexaColor", [&](ColorPickerWindow* picker) {
        // A cell of the second grid can be clicked only once that grid is shown. Number 141, for
        // example, first widens the window and is then clicked in grid 2, still under its number
        // 141.
        if (number > 140)
            showSecondGrid(picker);
        clickCell(gridView(picker, number <= 140 ? 1 : 2), number);
        // The event loop runs on until the click has travelled from the page to the window and
        // hidden it, for ten seconds at most.
        hiddenAfterClick = QTest::qWaitFor([&] { return !picker->isVisible(); }, 10000);
    });
    QVERIFY(hiddenAfterClick);
    QVERIFY(picked);
    QCOMPARE(picked->code, code);
    QCOMPARE(picked->name, name);
    // The pick is also remembered outside the result; cancelPicksNothing() relies on that memory.
    QVERIFY(lastPickedColor());
    QCOMPARE(lastPickedColor()->code, code);
}

void TestColorPicker::hoverShowsCodeAndName()
{
    QString overFirst;
    QString overSecond;
    const auto picked = pickAs({}, [&](ColorPickerWindow* picker) {
        auto* label = picker->findChild<QLabel*>("lblStatusFirst");
        moveMouseOver(gridView(picker, 1), 1);
        waitUntil([&] { return !label->text().isEmpty(); }, 10000);
        overFirst = label->text();
        showSecondGrid(picker);
        moveMouseOver(gridView(picker, 2), 460);
        // The label is already filled from the first grid, so waiting for any text would end at
        // once with the old one; the wait is for a different text.
        waitUntil([&] { return label->text() != overFirst; }, 10000);
        overSecond = label->text();
        picker->reject();
    });
    QVERIFY(!picked);
    QCOMPARE(overFirst, QString("Color Code : aqua\r\nColor Name : aqua"));
    QCOMPARE(overSecond, QString("Color Code : #90ee90\r\nColor Name : LightGreen"));
}

// The page reports to the window through window.status. This test writes statuses itself, to show
// that only a bare number from 1 to 460 changes the label and that none of them closes the window.
void TestColorPicker::statusWithoutColourChangesNothing()
{
    QString labelAfter;
    bool stillOpen = false;
    const auto picked = pickAs({}, [&](ColorPickerWindow* picker) {
        auto* label = picker->findChild<QLabel*>("lblStatusFirst");
        QWebEngineView* view = gridView(picker, 1);
        runScript(view, "window.status = '19';");
        waitUntil([&] { return label->text().contains("Bisque"); }, 10000);
        // Texts without a colour's number, then one that shows the script's order is kept.
        runScript(view, "window.status = ''; window.status = 'Done'; window.status = 'Choose=0';"
                        " window.status = 'Choose=461'; window.status = '461'; window.status = '2';");
        // Cell 2 is the last status of the script. As the order is kept, its name in the label
        // means the earlier statuses have been dealt with too.
        waitUntil([&] { return label->text().contains("fuchsia"); }, 10000);
        runScript(view, "window.status = 'Loading…';");
        // A status that must change nothing gives no sign to wait for, so a fixed time has to pass
        // before the label is read.
        QTest::qWait(300);
        labelAfter = label->text();
        stillOpen = picker->isVisible();
        picker->reject();
    });
    QVERIFY(!picked);
    QVERIFY(stillOpen);
    QCOMPARE(labelAfter, QString("Color Code : fuchsia\r\nColor Name : fuchsia"));
}

void TestColorPicker::cancelPicksNothing()
{
    // A real pick comes first, so that there is a remembered colour which the cancelled run could
    // wrongly replace or clear.
    const auto before = pickAs({}, [](ColorPickerWindow* picker) { clickCell(gridView(picker, 1), 2); });
    QVERIFY(before);
    QCOMPARE(before->code, QString("fuchsia"));

    const auto picked = pickAs({}, [](ColorPickerWindow* picker) {
        QTest::mouseClick(picker->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    QVERIFY(!picked);
    QVERIFY(lastPickedColor());
    QCOMPARE(lastPickedColor()->code, QString("fuchsia"));
    QCOMPARE(lastPickedColor()->name, QString("fuchsia"));
}

void TestColorPicker::closeBoxPicksNothing()
{
    const auto picked = pickAs({}, [](ColorPickerWindow* picker) { picker->close(); });
    QVERIFY(!picked);
}

void TestColorPicker::moreAndHide()
{
    struct Look
    {
        int width;
        bool secondShown;
        QString caption;
    };
    QList<Look> looks;
    const auto picked = pickAs({}, [&](ColorPickerWindow* picker) {
        auto* more = picker->findChild<QPushButton*>("cmdMore");
        auto* second = gridView(picker, 2);
        // Takes down width, second grid and button text together; it is called before the first
        // click and after each of the next two.
        const auto look = [&] { looks << Look{picker->width(), second->isVisible(), more->text()}; };
        look();
        QTest::mouseClick(more, Qt::LeftButton);
        look();
        QTest::mouseClick(more, Qt::LeftButton);
        look();
        // The third click leaves the window wide, which the check on the next opening needs.
        QTest::mouseClick(more, Qt::LeftButton);
        picker->reject(); // closed in the wide mode
    });
    QVERIFY(!picked);
    QCOMPARE(looks.size(), 3);
    QCOMPARE(looks[0].width, 404);
    QVERIFY(!looks[0].secondShown);
    QCOMPARE(looks[0].caption, QString("More >>"));
    QCOMPARE(looks[1].width, 705);
    QVERIFY(looks[1].secondShown);
    QCOMPARE(looks[1].caption, QString("<< Hide"));
    QCOMPARE(looks[2].width, 404);
    QVERIFY(!looks[2].secondShown);
    QCOMPARE(looks[2].caption, QString("More >>"));

    // A picker closed in the wide mode opens narrow again.
    int widthNextTime = 0;
    // The result is of no interest here; a new picker is opened just to read its width.
    pickAs({}, [&](ColorPickerWindow* picker) {
        widthNextTime = picker->width();
        picker->reject();
    });
    QCOMPARE(widthNextTime, 404);
}

void TestColorPicker::captionIsTheCallers_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("document and table editor") << "HexaColor" << "HexaColor";
    QTest::newRow("link-style editor") << "Hexa Color" << "Hexa Color";
    // An empty caption leaves the title the window has by itself.
    QTest::newRow("no caption keeps the window's own") << "" << "Color Hexadecimal";
}

void TestColorPicker::captionIsTheCallers()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QString title;
    pickAs(caption, [&](ColorPickerWindow* picker) {
        title = picker->windowTitle();
        picker->reject();
    });
    QCOMPARE(title, shown);
}

void TestColorPicker::pagesLiveInTheTemporaryFolderWhileOpen()
{
    const QString first = tempHtmFolder() + "/ColorCode1.htm";
    const QString second = tempHtmFolder() + "/ColorCode2.htm";
    QByteArray firstWhileOpen;
    QByteArray secondWhileOpen;
    QUrl shownFirst;
    const auto picked = pickAs({}, [&](ColorPickerWindow* picker) {
        // The pages are read while the picker is open, since they are removed when it closes, as
        // the checks below show.
        firstWhileOpen = TestEnvironment::readFile(first);
        secondWhileOpen = TestEnvironment::readFile(second);
        shownFirst = gridView(picker, 1)->url();
        clickCell(gridView(picker, 1), 3);
    });
    QVERIFY(picked);
    QCOMPARE(firstWhileOpen, colorGridPageBytes(1));
    QCOMPARE(secondWhileOpen, colorGridPageBytes(2));
    QCOMPARE(shownFirst, QUrl::fromLocalFile(first));
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));

    // The first run ended with a pick; this one ends with a cancel, and the pages have to go in
    // that case too.
    pickAs({}, [](ColorPickerWindow* picker) { picker->reject(); });
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
}

void TestColorPicker::unwritableTemporaryFolderUsesAPrivateOne()
{
    // A file where the folder should be: nothing can be written there.
    QVERIFY(QDir(tempHtmFolder()).removeRecursively());
    // With a file under the folder's name, no page can be created below that path, whatever rights
    // the user running the test has.
    TestEnvironment::writeFile(tempHtmFolder(), "not a folder");
    QString folder;
    const auto picked = pickAs({}, [&](ColorPickerWindow* picker) {
        // Asked for while the window is open, so that the check at the end knows where the private
        // pages were.
        folder = picker->pageFolder();
        clickCell(gridView(picker, 1), 4);
    });
    QVERIFY(picked);
    QCOMPARE(picked->code, QString("lime"));
    QVERIFY(!folder.isEmpty());
    QVERIFY(folder != tempHtmFolder());
    QVERIFY(!QFile::exists(folder + "/ColorCode1.htm"));
}

void TestColorPicker::screenshots()
{
    QPixmap narrow;
    QPixmap wide;
    pickAs("HexaColor", [&](ColorPickerWindow* picker) {
        moveMouseOver(gridView(picker, 1), 19);
        waitUntil([&] { return picker->findChild<QLabel*>("lblStatusFirst")->text().contains("Bisque"); });
        // The label changes before the picture on the screen is sure to be up to date, so the
        // drawing gets some extra time.
        QTest::qWait(300);
        narrow = screenshot(picker);
        showSecondGrid(picker);
        moveMouseOver(gridView(picker, 2), 284);
        waitUntil([&] { return picker->findChild<QLabel*>("lblStatusFirst")->text().contains("Chartreuse4"); });
        QTest::qWait(300);
        wide = screenshot(picker);
        picker->reject();
    });
    QVERIFY(narrow.save("/tmp/color-picker-narrow.png"));
    QVERIFY(wide.save("/tmp/color-picker-wide.png"));
    // A pixmap's width counts device pixels, so 404 and 705 hold on a screen with a scale of 1.
    QCOMPARE(narrow.width(), 404);
    QCOMPARE(wide.width(), 705);
}

// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
LW_GUI_TEST_MAIN(TestColorPicker)
#include "test_ColorPicker.moc"
