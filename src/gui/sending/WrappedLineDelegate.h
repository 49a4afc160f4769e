#pragma once

#include <QStyledItemDelegate>

class QListView;

namespace lw {

// Draws each line of a list whole, wrapped to the width of the list, so that no line needs a
// horizontal scroll bar to be read. A path or a server's answer may hold no blank to break at:
// such a line breaks between any two characters rather than run off the edge.
class WrappedLineDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit WrappedLineDelegate(QListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The room the text has in a line of the list: the viewport's width less the margins.
    int textWidth(const QStyleOptionViewItem& option) const;

    QListView* m_view = nullptr;
};

} // namespace lw
