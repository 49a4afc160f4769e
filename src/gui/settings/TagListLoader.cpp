/*
 * Refills the window's lstTag tree with one item per tag; the old items go before the library is
 * read, so a failed read leaves none behind.
 */
#include "settings/TagListLoader.h"

#include "settings/TagLibrary.h"

#include <QTreeWidget>

namespace lw {

bool loadTagLibrary(QWidget* window, QString* error)
{
    auto* list = window ? window->findChild<QTreeWidget*>(QStringLiteral("lstTag")) : nullptr;
    if (!list)
        return false;
    list->clear();
    const auto tags = taglib::loadTagLibrary(error);
    if (!tags)
        return false;
    for (const taglib::Tag& tag : *tags)
        new QTreeWidgetItem(list, {tag.tag, tag.description});
    return true;
}

} // namespace lw
