/*
 * Carries the status texts of a web page to Qt code. The constructor installs two scripts in the
 * page: the web channel library and one that replaces window.status. Each text set there travels
 * over the channel to reportStatus, which emits it as a signal.
 */
#include "htmltools/PageStatusBridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lw {

namespace {

// Installed before any of the page's own scripts run. Texts set before the channel is up are
// kept and handed over once it is.
constexpr char kStatusScript[] = R"(
(function () {
    var current = '';
    var bridge = null;
    var waiting = [];
    Object.defineProperty(window, 'status', {
        configurable: true,
        get: function () { return current; },
        set: function (text) {
            current = String(text);
            if (bridge)
                bridge.reportStatus(current);
            else
                waiting.push(current);
        }
    });
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.statusBridge;
        waiting.forEach(function (text) { bridge.reportStatus(text); });
        waiting = [];
    });
})();
)";

QWebEngineScript documentScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the page's own scripts run in; in another world they would not
    // meet the replaced property.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

QString webChannelLibrary()
{
    // Qt's own resource with the QWebChannel class. If it cannot be opened the source is empty.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

PageStatusBridge::PageStatusBridge(QWebEnginePage* page)
    : QObject(page)
{
    auto* channel = new QWebChannel(this);
    // The name must match channel.objects.statusBridge in the script.
    channel->registerObject(QStringLiteral("statusBridge"), this);
    page->setWebChannel(channel);
    // Goes in first, because the status script creates a QWebChannel.
    page->scripts().insert(documentScript(QStringLiteral("qwebchannel"), webChannelLibrary()));
    page->scripts().insert(documentScript(QStringLiteral("statusBridge"), QString::fromLatin1(kStatusScript)));
}

void PageStatusBridge::reportStatus(const QString& text)
{
    emit statusTextChanged(text);
}

} // namespace lw
