/*
 * Mirrors a probe's state in a status-bar label. Each changed signal leads to showProbe, which
 * pulls picture and tooltip from the probe, while a double click reads the tooltip back from the
 * label, so it still works once the probe is gone. The label owns the indicator as its QObject
 * parent.
 */
#include "shell/ReachabilityIndicator.h"

#include "common/Prompter.h"
#include "common/ThemeIcon.h"
#include "text/TextTable.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>

namespace lw {

ReachabilityIndicator::ReachabilityIndicator(ReachabilityProbe* probe, QLabel* panel)
    : QObject(panel), m_probe(probe), m_panel(panel)
{
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->installEventFilter(this);
    connect(m_probe, &ReachabilityProbe::changed, this, &ReachabilityIndicator::showProbe);
    // The probe may go first at shut-down; the panel then keeps its last picture.
    connect(m_probe, &QObject::destroyed, this, [this] { m_probe = nullptr; });
    // Draws the state the probe already has, because the connection above only brings signals
    // emitted from now on.
    showProbe();
}

ReachabilityIndicator::~ReachabilityIndicator() = default;

QIcon ReachabilityIndicator::pictureIcon(ReachabilityProbe::Picture picture)
{
    switch (picture) {
    case ReachabilityProbe::Picture::Resting:
        return themeIcon(QStringLiteral("network-idle"), QStringLiteral("status/probe-resting"));
    case ReachabilityProbe::Picture::Connected:
        return themeIcon(QStringLiteral("network-transmit-receive"), QStringLiteral("status/probe-connected"));
    case ReachabilityProbe::Picture::NotConnected:
        break;
    }
    // NotConnected leaves the switch to arrive here, so a value outside the enum would also get a
    // picture.
    return themeIcon(QStringLiteral("network-error"), QStringLiteral("status/probe-unreachable"));
}

void ReachabilityIndicator::showProbe()
{
    if (!m_probe)
        return;
    m_panel->setPixmap(pictureIcon(m_probe->picture()).pixmap(kPictureSize, kPictureSize));
    m_panel->setToolTip(m_probe->toolTip());
}

bool ReachabilityIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::MouseButtonDblClick) {
        Prompter::tell(m_panel->toolTip(), Prompter::Icon::None, text::loadText(268));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lw
