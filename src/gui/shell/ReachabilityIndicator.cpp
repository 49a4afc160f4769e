#include "shell/ReachabilityIndicator.h"

#include "common/Prompter.h"
#include "text/TextTable.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>

// The pictures live in the GUI library's resources, which a static library does not register
// by itself.
static void registerPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace lw {

ReachabilityIndicator::ReachabilityIndicator(ReachabilityProbe* probe, QLabel* panel)
    : QObject(panel), m_probe(probe), m_panel(panel)
{
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->installEventFilter(this);
    connect(m_probe, &ReachabilityProbe::changed, this, &ReachabilityIndicator::showProbe);
    // The probe may go first at shut-down; the panel then keeps its last picture.
    connect(m_probe, &QObject::destroyed, this, [this] { m_probe = nullptr; });
    showProbe();
}

ReachabilityIndicator::~ReachabilityIndicator() = default;

QIcon ReachabilityIndicator::pictureIcon(ReachabilityProbe::Picture picture)
{
    registerPictures();
    switch (picture) {
    case ReachabilityProbe::Picture::Resting:
        return QIcon::fromTheme(QStringLiteral("network-idle"),
                                QIcon(QStringLiteral(":/status/probe-resting.png")));
    case ReachabilityProbe::Picture::Connected:
        return QIcon::fromTheme(QStringLiteral("network-transmit-receive"),
                                QIcon(QStringLiteral(":/status/probe-connected.png")));
    case ReachabilityProbe::Picture::NotConnected:
        break;
    }
    return QIcon::fromTheme(QStringLiteral("network-error"),
                            QIcon(QStringLiteral(":/status/probe-unreachable.png")));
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
