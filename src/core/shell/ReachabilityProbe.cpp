/*
 * Tries to connect to the configured server and turns the socket's state into a picture and a
 * tooltip. With a positive interval, tick polls the state and m_tick counts through the showing
 * and resting phases, with m_closed telling which one is on. Without an interval, the socket's
 * stateChanged signal drives showOutcomeOnce instead, and m_closed marks the attempt as finished.
 * Both ways end in show, which emits changed.
 */
#include "shell/ReachabilityProbe.h"

#include "sending/ConnectionProbe.h"
#include "sending/SendingClock.h"
#include "sending/SendingTimer.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

namespace lw {

namespace {

using text::loadText;

// Returned by reference so that setSocketMaker can replace it. An empty maker, as at the start of
// the program, means the real TCP socket.
ReachabilityProbe::SocketMaker& installedMaker()
{
    static ReachabilityProbe::SocketMaker maker;
    return maker;
}

// Ticks that show the state of an attempt before the socket is closed, and ticks of rest
// before the next attempt.
constexpr int kShownTicks = 3;
// With 3 and 2, the first attempt is closed on tick 3 and later attempts begin on ticks 6, 11, 16
// and so on, five ticks apart.
constexpr int kRestingTicks = 2;

} // namespace

ReachabilityProbe::ReachabilityProbe(std::unique_ptr<ConnectionProbe> socket, SendingClock& clock,
                                     QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_timer(clock.createTimer(this))
{
    connect(m_timer, &SendingTimer::timeout, this, &ReachabilityProbe::tick);
    connect(m_socket.get(), &ConnectionProbe::stateChanged, this, [this] {
        if (m_once)
            showOutcomeOnce();
    });
}

// Defined here because the header only forward-declares ConnectionProbe, and unique_ptr needs the
// complete type to delete it.
ReachabilityProbe::~ReachabilityProbe() = default;

void ReachabilityProbe::start(int intervalMs)
{
    // The state is reset before connecting, since the stateChanged handler reads m_once and
    // m_closed.
    m_tick = 0;
    m_closed = false;
    m_once = intervalMs <= 0;
    connectToServer();
    if (m_once) {
        // Ends the ticking that an earlier start with a positive interval may have left running.
        m_timer->stop();
        showOutcomeOnce(); // an attempt refused at once
    } else {
        m_timer->start(intervalMs);
    }
}

bool ReachabilityProbe::isTicking() const
{
    return m_timer->isActive();
}

void ReachabilityProbe::connectToServer()
{
    // The settings of this moment: a server changed in the options is probed from the next
    // attempt on.
    m_triedServer = m_socket->connectToServer(appSettings()).toDisplayString();
}

void ReachabilityProbe::showOutcomeOnce()
{
    // Both start and the signal handler come here, so an outcome already shown must not be handled
    // again.
    if (m_closed)
        return;
    const int state = m_socket->state();
    if (state != ConnectionProbe::Connected && state != ConnectionProbe::Error)
        return; // still on its way
    showState(state);
    m_socket->close();
    m_closed = true;
}

void ReachabilityProbe::showState(int state)
{
    Picture picture;
    QString toolTip;
    if (!describeState(state, &picture, &toolTip))
        return;
    // Which server could not be reached: the host and port as typed or configured.
    if (state == ConnectionProbe::Error)
        toolTip += QStringLiteral("\r\n") + m_triedServer;
    show(picture, toolTip);
}

void ReachabilityProbe::tick()
{
    // Reconnecting resets the count before the state is shown, so this tick already counts as the
    // first of the new attempt.
    if (m_closed && m_tick == kRestingTicks) {
        connectToServer();
        m_closed = false;
        m_tick = 0;
    }
    if (!m_closed)
        showState(m_socket->state());
    ++m_tick;
    if (m_tick == kShownTicks && !m_closed) {
        m_socket->close();
        // The tooltip keeps telling how the last attempt went.
        show(Picture::Resting, m_toolTip);
        m_closed = true;
        m_tick = 0;
    }
}

// Polling repeats the same state tick after tick; the comparison keeps changed from being emitted
// when nothing differs. The tooltip passed in may be m_toolTip itself, as tick does when the rest
// begins.
void ReachabilityProbe::show(Picture picture, const QString& toolTip)
{
    if (picture == m_picture && toolTip == m_toolTip)
        return;
    m_picture = picture;
    m_toolTip = toolTip;
    emit changed();
}

// Either output pointer may be null, and for an unknown state neither is written, so showState
// leaves the current picture and tooltip alone.
bool ReachabilityProbe::describeState(int state, Picture* picture, QString* toolTip)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QString tip;
    switch (state) {
    case ConnectionProbe::Closed:
        tip = loadText(254) + lineBreak + loadText(255);
        break;
    case ConnectionProbe::Open:
        tip = loadText(256);
        break;
    case ConnectionProbe::Listening:
        tip = loadText(257);
        break;
    case ConnectionProbe::ConnectionPending:
        tip = loadText(258);
        break;
    case ConnectionProbe::ResolvingHost:
        tip = loadText(259) + lineBreak + loadText(260);
        break;
    case ConnectionProbe::HostResolved:
        tip = loadText(261) + lineBreak + loadText(262);
        break;
    case ConnectionProbe::Connecting:
        tip = loadText(263) + lineBreak + loadText(260);
        break;
    case ConnectionProbe::Connected:
        tip = loadText(264);
        break;
    case ConnectionProbe::Closing:
        tip = loadText(265);
        break;
    case ConnectionProbe::Error:
        tip = loadText(266) + lineBreak + loadText(267);
        break;
    default:
        return false;
    }
    if (picture)
        *picture = state == ConnectionProbe::Connected ? Picture::Connected : Picture::NotConnected;
    if (toolTip)
        *toolTip = tip;
    return true;
}

std::unique_ptr<ConnectionProbe> ReachabilityProbe::makeSocket()
{
    if (installedMaker())
        return installedMaker()();
    return std::make_unique<TcpConnectionProbe>();
}

// Affects later calls of makeSocket only; a probe keeps the socket it was built with.
void ReachabilityProbe::setSocketMaker(SocketMaker maker)
{
    installedMaker() = std::move(maker);
}

} // namespace lw
