/*
 * Switches chosen toolbar buttons between caption and picture alone, depending on the room. The
 * fitter is an event filter on the bar and also its child, so it goes when the bar goes. Size and
 * show events refit at once; action changes queue a single refit, however many arrive before it
 * runs.
 */
#include "common/ToolBarFitter.h"

#include <QAction>
#include <QEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace lw {

ToolBarFitter::ToolBarFitter(QToolBar* bar, const QList<QAction*>& compactable)
    : QObject(bar), m_bar(bar), m_compactable(compactable)
{
    bar->installEventFilter(this);
}

bool ToolBarFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        fit();
        break;
    case QEvent::ActionChanged:
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        // A new caption reaches its button after the bar hears of it: look once all are in.
        if (!m_fitPending) {
            m_fitPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before fitting, so a change that arrives during fit() can queue
                    // another round.
                    m_fitPending = false;
                    fit();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

int ToolBarFitter::buttonsWidth() const
{
    QStyle* style = m_bar->style();
    const int spacing = style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, m_bar);
    int width = 0;
    int shown = 0;
    for (QAction* action : m_bar->actions()) {
        // Asks the action, not the widget: a button pushed behind the overflow arrow is hidden,
        // yet its width must count.
        QWidget* widget = action->isVisible() ? m_bar->widgetForAction(action) : nullptr;
        if (!widget)
            continue;
        width += widget->sizeHint().width();
        ++shown;
    }
    // Three buttons of 40 with spacing 2 take 124; qMax keeps an empty bar at 0.
    return width + spacing * qMax(0, shown - 1);
}

void ToolBarFitter::fit()
{
    QStyle* style = m_bar->style();
    const int margins = 2 * (style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, m_bar) +
                             style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_bar));
    const int room = m_bar->width() - margins;
    const auto setCompact = [this](bool compact) {
        for (QAction* action : std::as_const(m_compactable)) {
            if (auto* button = qobject_cast<QToolButton*>(m_bar->widgetForAction(action)))
                button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : m_bar->toolButtonStyle());
        }
    };
    // Captions go back on before measuring, otherwise an already compact bar would be measured by
    // its pictures.
    setCompact(false);
    if (buttonsWidth() > room)
        setCompact(true);
}

} // namespace lw
