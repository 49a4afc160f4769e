#pragma once

#include "shell/MainWindow.h"

#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/TipWindow.h"

#include "TestEnvironment.h"

#include <QTest>
#include <functional>
#include <memory>

// The main window of a GUI test: fresh folders and settings with an SMTP server already named
// (so start-up asks nothing) and no tip window, then the window loaded and shown. Header-only:
// only GUI tests, which link the windows, include it.
class MainWindowFixture
{
public:
    // `prepare` writes whatever else the test needs before start-up reads the settings. A tip
    // window that start-up opens all the same (a new version's first start) is closed again
    // unless the test is about it.
    bool start(const std::function<void()>& prepare = {}, bool keepTipWindow = false)
    {
        stop();
        m_env = std::make_unique<TestEnvironment>();
        lw::appSettings() = lw::SettingsRecord{};
        if (!lw::reg::sSMTP.write("smtp.example.org") || !lw::reg::DontViewTip.write("1"))
            return false;
        if (prepare)
            prepare();
        m_main = std::make_unique<lw::MainWindow>();
        if (!m_main->startUp({"letterwind"}))
            return false;
        if (lw::TipWindow* tip = lw::TipWindow::instance(); tip && !keepTipWindow) {
            tip->close();
            QTest::qWait(0);
        }
        m_main->show();
        return QTest::qWaitForWindowExposed(m_main.get());
    }

    // Closes every document without its questions: nothing in a test is worth saving.
    void stop()
    {
        if (m_main) {
            for (lw::MailDocumentWindow* d : m_main->documents())
                d->document()->setModified(false);
        }
        m_main.reset();
        m_env.reset();
    }

    ~MainWindowFixture() { stop(); }

    lw::MainWindow* main() const { return m_main.get(); }
    TestEnvironment& env() const { return *m_env; }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<lw::MainWindow> m_main;
};
