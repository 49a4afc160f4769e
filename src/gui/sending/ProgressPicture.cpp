/*
 * Draws a percentage as a coloured bar, repainting only when the clamped value changes.
 */
#include "sending/ProgressPicture.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace lw {

ProgressPicture::ProgressPicture(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
{
    setMinimumHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressPicture::setFill(int percent)
{
    // Clamped before the comparison, so 120 on a full bar changes nothing.
    percent = qBound(0, percent, 100);
    if (percent == m_fill)
        return;
    m_fill = percent;
    update();
}

void ProgressPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // Whole-number division rounds down: 258 pixels at 50 percent give 129, and 1 percent gives 2.
    const int width = inner.width() * m_fill / 100;
    if (width > 0)
        painter.fillRect(QRect(inner.topLeft(), QSize(width, inner.height())), m_colour);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace lw
