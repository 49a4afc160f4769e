/*
 * Starts a complete main window on prepared settings, fills two documents and judges the result by
 * its pixels. Order matters throughout: settings are stored before startUp(), m_html is set before
 * each newDocument(), and the load signal is watched before the body changes. The preview renders
 * asynchronously, so pictures are taken only after waiting.
 */
#include "shell/MainWindow.h"

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace lw;

// Takes a picture of the main window with an HTML and a plain-text document side by side, so a
// person can look at it (build/screenshots/main-window.png), and checks that the preview really
// shows the body rather than an empty page.
class TestMainWindowScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void twoDocuments();
};

void TestMainWindowScreenshot::twoDocuments()
{
    text::setCurrentLanguage(text::Language::English);
    // Declared before the window so that it outlives it, and before the registry values are
    // written.
    TestEnvironment env;
    appSettings() = SettingsRecord{};
    // A first start asks for the server, and no ScriptedPrompter is here to answer.
    QVERIFY(reg::sSMTP.write("smtp.example.org"));
    QVERIFY(reg::sFromName.write("Brenwick Sales"));
    QVERIFY(reg::sFromMail.write("sales@brenwick.example"));
    MainWindow main;
    QVERIFY(main.startUp({"letterwind"}));
    main.resize(1280, 860);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    appSettings().m_html = true;
    MailDocumentWindow* html = main.newDocument();
    html->findChild<QLineEdit*>("txtSubject")->setText("Spring offer for [FirstName]");
    QSignalSpy loaded(html->preview(), &QWebEngineView::loadFinished);
    // Hangs on the exact body tag of a new HTML document. If that text differs, nothing is
    // replaced and the colour check below fails.
    html->setBodyText(html->bodyText().replace(
        "<body bgcolor=\"#ffffff\">\r\n",
        "<body bgcolor=\"#ffffff\">\r\n<h1 style=\"color:#1a5fb4\">Dear [FirstName],</h1>\r\n"
        "<p>Our <b>spring collection</b> is here. Reply before <i>31 March</i> for 10% off.</p>\r\n"));
    // wait() only sees signals that arrive while it runs; the second half accepts a load that
    // finished earlier.
    QVERIFY(loaded.wait(15000) || !loaded.isEmpty());

    appSettings().m_html = false;
    MailDocumentWindow* plain = main.newDocument();
    plain->findChild<QLineEdit*>("txtSubject")->setText("Reminder");
    plain->setBodyText("Hello [FirstName],\r\n\r\nThis is a reminder of your appointment.\r\n");
    main.tileVertically();
    QTest::qWait(1500);

    const QImage shot = main.grab().toImage();
    const QString folder = qEnvironmentVariable("LETTERWIND_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + "/main-window.png"));

    // The preview of the HTML document shows the heading's blue somewhere.
    const QImage preview = html->preview()->grab().toImage();
    bool blue = false;
    for (int y = 0; y < preview.height() && !blue; y += 2) {
        for (int x = 0; x < preview.width() && !blue; x += 2) {
            const QColor c = preview.pixelColor(x, y);
            // The heading's #1a5fb4 is red 26, green 95, blue 180 and passes, while white fails on
            // red. Looking at every second pixel both ways is enough for large letters.
            blue = c.blue() > 150 && c.red() < 80 && c.green() < 130;
        }
    }
    QVERIFY2(blue, "the preview does not show the document's heading");
    // Clears the changed mark, so no document counts as unsaved when the window is destroyed on
    // return.
    for (MailDocumentWindow* d : main.documents())
        d->document()->setModified(false);
}

LW_GUI_TEST_MAIN(TestMainWindowScreenshot)
#include "test_MainWindowScreenshot.moc"
