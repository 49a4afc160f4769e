/*
 * Runs the started program against real loopback sockets and checks how panel 4 of its status bar
 * shows the outcome of the connection probe, as a picture and as a tooltip. Each test writes host,
 * port and interval to the registry values inside the callback given to the fixture, then waits
 * with the QTRY macros until the panel, and the server where there is one, have reached the
 * expected state. The tests share one fixture, so cleanup stops the program after each of them.
 */
#include "shell/MainWindow.h"

#include "settings/RegistryValues.h"
#include "shell/ReachabilityIndicator.h"
#include "shell/ReachabilityProbe.h"
#include "text/TextTable.h"

#include "GuiTestMain.h"
#include "ListeningServer.h"
#include "MainWindowFixture.h"
#include "ScriptedPrompter.h"
#include "SmtpTestServer.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

using namespace lw;

using Picture = ReachabilityProbe::Picture;

namespace {

const QString kConnected = QStringLiteral("Connected to the remote host");
// The tooltip names the address that was tried, so the expected text is built from the port the
// test picked.
QString unreachable(int port)
{
    return "Connection is not possible !!!\r\nUnaccessible remote host \r\n127.0.0.1, port " + QString::number(port);
}

} // namespace

class TestReachabilityPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void cleanup() { m_fixture.stop(); }
    void reachableServerShowsGreen();
    void closedPortShowsRed();
    void zeroIntervalProbesOnce();
    void typedPortIsProbed();

private:
    // Starts the program probing 127.0.0.1 at this port every intervalMs, over a real socket.
    bool startProbing(int port, const QString& intervalMs);
    QLabel* panel(int number) const
    {
        return m_fixture.main()->findChild<QLabel*>(QStringLiteral("sbPanel%1").arg(number));
    }
    // Compares pixels, not a state: the icon is rendered at kPictureSize and has to equal the
    // label's pixmap exactly, so a picture drawn at another size would not match.
    bool shows(Picture picture) const
    {
        return panel(4)->pixmap().toImage() == ReachabilityIndicator::pictureIcon(picture)
                                                   .pixmap(ReachabilityIndicator::kPictureSize)
                                                   .toImage();
    }
    // Takes the rightmost 320 pixels of the bar and enlarges them three times for judging by eye.
    // A failed save does not fail the test.
    void saveStatusBar(const QString& name) const
    {
        QStatusBar* bar = m_fixture.main()->statusBar();
        const QImage shot = bar->grab(QRect(bar->width() - 320, 0, 320, bar->height())).toImage();
        shot.scaled(shot.size() * 3).save("/tmp/" + name + ".png");
    }

    MainWindowFixture m_fixture;
};

bool TestReachabilityPanel::startProbing(int port, const QString& intervalMs)
{
    // Both arguments are captured by value, so the callback does not depend on how long the
    // caller's variables live.
    return m_fixture.start([port, intervalMs] {
        ReachabilityProbe::setSocketMaker(nullptr);
        reg::sSMTP.write("127.0.0.1");
        reg::nSMTPPort.write(QString::number(port));
        reg::nMiliSecCheckConnect.write(intervalMs);
    });
}

void TestReachabilityPanel::reachableServerShowsGreen()
{
    ListeningServer server;
    QVERIFY(server.listen());
    QVERIFY(startProbing(server.port(), "200"));
    // The QTRY macros run the event loop between tries, which the probe's ticks and socket need to
    // make progress.
    QTRY_COMPARE(server.connections(), 1);
    QTRY_VERIFY(shows(Picture::Connected));
    QCOMPARE(panel(4)->toolTip(), kConnected);
    saveStatusBar("status-probe-connected");

    // The third tick closes the socket: the picture rests, the tooltip stays; then the next
    // attempt.
    QTRY_VERIFY(shows(Picture::Resting));
    QCOMPARE(panel(4)->toolTip(), kConnected);
    QTRY_COMPARE(server.connections(), 2);
    QTRY_VERIFY(shows(Picture::Connected));

    // A double click on the panel tells its state; on another panel it does nothing.
    ScriptedPrompter prompter;
    QTest::mouseDClick(panel(1), Qt::LeftButton);
    QCOMPARE(prompter.asked().size(), 0);
    // Read before the double click, because the probe goes on every 200 ms and a later tick can
    // change the tooltip.
    const QString shown = panel(4)->toolTip();
    QTest::mouseDClick(panel(4), Qt::LeftButton);
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked()[0].text, shown);
    QCOMPARE(prompter.asked()[0].title, QString("State of SMTP connection "));
    QCOMPARE(prompter.asked()[0].icon, Prompter::Icon::None);
    QCOMPARE(prompter.asked()[0].buttons, Prompter::Buttons::Ok);
}

void TestReachabilityPanel::closedPortShowsRed()
{
    const int port = SmtpTestServer::unusedPort();
    QVERIFY(startProbing(port, "200"));
    QTRY_VERIFY(shows(Picture::NotConnected));
    QTRY_COMPARE(panel(4)->toolTip(), unreachable(port));
    saveStatusBar("status-probe-unreachable");

    // Every line of the tooltip, the server tried included, reaches the message.
    ScriptedPrompter prompter;
    // Waited for again right before the click, as the message repeats whatever the tooltip says at
    // that moment.
    QTRY_COMPARE(panel(4)->toolTip(), unreachable(port));
    QTest::mouseDClick(panel(4), Qt::LeftButton);
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.asked()[0].text, unreachable(port));
}

void TestReachabilityPanel::zeroIntervalProbesOnce()
{
    ListeningServer server;
    QVERIFY(server.listen());
    QVERIFY(startProbing(server.port(), "0"));
    QTRY_COMPARE(server.connections(), 1);
    // The one attempt is shown, and its connection is not held open.
    QTRY_VERIFY(shows(Picture::Connected));
    QCOMPARE(panel(4)->toolTip(), kConnected);
    QTRY_COMPARE(server.open(), 0);
    saveStatusBar("status-probe-once");
    // More than seven times the 200 ms used by the other tests, so a probe that went on repeating
    // would have made a second connection by now.
    QTest::qWait(1500);
    QCOMPARE(server.connections(), 1);
    QVERIFY(shows(Picture::Connected));
}

void TestReachabilityPanel::typedPortIsProbed()
{
    // nSMTPPort stays unset (25): the port typed after the host is the one probed.
    ListeningServer server;
    QVERIFY(server.listen());
    // startProbing is of no use here, since it writes the port to nSMTPPort as well; the port must
    // come from the host text alone.
    QVERIFY(m_fixture.start([&server] {
        ReachabilityProbe::setSocketMaker(nullptr);
        reg::sSMTP.write("127.0.0.1:" + QString::number(server.port()));
        reg::nMiliSecCheckConnect.write("200");
    }));
    QTRY_COMPARE(server.connections(), 1);
    QTRY_VERIFY(shows(Picture::Connected));
}

LW_GUI_TEST_MAIN(TestReachabilityPanel)
#include "test_ReachabilityPanel.moc"
