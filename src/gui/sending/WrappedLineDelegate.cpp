/*
 * Measures and paints list rows whose text may run over several lines. The view asks sizeHint for
 * a row's size, which is worked out by laying the text out at the viewport's width, and paint
 * draws the text into the rectangle it is given. Both go through wrapping() and textMargin(), so
 * measured and drawn lines break alike.
 */
#include "sending/WrappedLineDelegate.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace lw {

namespace {

QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Margin left and right of the text, as the style's own item views keep it.
int textMargin(const QStyleOptionViewItem& option)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
}

// The height the text takes when its lines are broken at this width.
int wrappedHeight(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping());
    qreal height = 0;
    layout.beginLayout();
    // A line must get its width before its height is read; createLine returns an invalid line once
    // the text is used up. The sum is rounded up so the last line is not cut: three lines of 15.5
    // give 46.5, hence 47.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

} // namespace

WrappedLineDelegate::WrappedLineDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

int WrappedLineDelegate::textWidth(const QStyleOptionViewItem& option) const
{
    return qMax(1, m_view->viewport()->width() - 2 * textMargin(option));
}

QSize WrappedLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const int width = textWidth(item);
    const int height = qMax(wrappedHeight(item.text, item.font, width), item.fontMetrics.height());
    // With a viewport of 300 and margins of 3, the text gets 294 and the row is 300 wide again,
    // exactly the viewport.
    return {width + 2 * textMargin(item), height};
}

void WrappedLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Copied before the option's text is cleared, or there would be nothing left to draw below.
    const QString text = item.text;
    // The style draws the row as it draws any (background, focus), the text is drawn here.
    item.text.clear();
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const int margin = textMargin(item);
    const QRectF area = QRectF(item.rect).adjusted(margin, 0, -margin, 0);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                       QPalette::Text));
    painter->drawText(area, text, wrapping());
    painter->restore();
}

} // namespace lw
