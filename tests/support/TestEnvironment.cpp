/*
 * Redirects five environment variables into one temporary directory and swaps the probe's socket
 * maker. The destructor puts the variables back before the directory member is destroyed.
 */
#include "TestEnvironment.h"

#include "ScriptedConnectionProbe.h"

#include "shell/ReachabilityProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The position in this list is also the slot in m_saved, so both arrays must keep the same length.
const char* const kVariables[5] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                   "LETTERWIND_HOME"};
}

TestEnvironment::TestEnvironment()
{
    for (int i = 0; i < 5; ++i) {
        m_saved[i] = qgetenv(kVariables[i]);
        // LETTERWIND_HOME gives the folder letterwind_home; programFolder() and configFolder()
        // spell out these lower-case names and must match.
        const QString folder = m_dir.path() + "/" + QString::fromLatin1(kVariables[i]).toLower();
        QDir().mkpath(folder);
        // The XDG rules want the runtime folder open to its owner alone, and Qt checks for that.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(kVariables[i], folder.toLocal8Bit());
    }
    // Test mode would make QStandardPaths use its own test locations instead of the folders just
    // set.
    QStandardPaths::setTestModeEnabled(false);
    // The main window's reachability probe stays off the network: it sees a server that cannot
    // be reached. A test that probes a server of its own installs a real socket again.
    lw::ReachabilityProbe::setSocketMaker([] {
        auto socket = std::make_unique<ScriptedConnectionProbe>();
        socket->answer = lw::ConnectionProbe::Error;
        return socket;
    });
}

TestEnvironment::~TestEnvironment()
{
    lw::ReachabilityProbe::setSocketMaker(nullptr);
    for (int i = 0; i < 5; ++i) {
        // Null means the variable was unset before; one that was set but empty is not null and is
        // put back as empty.
        if (m_saved[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_saved[i]);
    }
}

QString TestEnvironment::programFolder() const
{
    return m_dir.path() + "/letterwind_home";
}

QString TestEnvironment::configFolder() const
{
    return m_dir.path() + "/xdg_config_home";
}

QString TestEnvironment::settingsFile() const
{
    return configFolder() + "/Brenwick/Letterwind.conf";
}

QString TestEnvironment::writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QByteArray TestEnvironment::readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
