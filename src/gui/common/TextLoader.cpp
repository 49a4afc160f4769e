/*
 * Puts interface texts on a window's controls from a list of bindings. applyTexts() finds each
 * control by object name, loads its text in the language in force and sends it to the caption,
 * tooltip, title, tab or column that the binding names. A binding whose control is of another type
 * than its tab or column target needs has no effect.
 */
#include "common/TextLoader.h"

#include "text/TextTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace lw {
namespace {

void setText(QObject* target, const QString& text)
{
    // Menus and group boxes keep their caption as a title, so the generic "text" property would
    // not change what they show.
    if (auto* menu = qobject_cast<QMenu*>(target))
        menu->setTitle(text);
    else if (auto* box = qobject_cast<QGroupBox*>(target))
        box->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else
        target->setProperty("text", text);
}

void setColumn(QObject* target, int index, const QString& text)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(target)) {
        if (QTreeWidgetItem* header = tree->headerItem())
            header->setText(index, text);
    } else if (auto* table = qobject_cast<QTableWidget*>(target)) {
        QTableWidgetItem* item = table->horizontalHeaderItem(index);
        // A table has no header item until one is set; the table then owns the new item.
        if (!item) {
            item = new QTableWidgetItem;
            table->setHorizontalHeaderItem(index, item);
        }
        item->setText(text);
    }
}

} // namespace

void applyTexts(QWidget* window, std::initializer_list<TextBinding> bindings)
{
    for (const TextBinding& b : bindings) {
        // The search is for QObject, not QWidget, so that actions are found too.
        QObject* target = b.objectName ? window->findChild<QObject*>(QString::fromLatin1(b.objectName))
                                       : static_cast<QObject*>(window);
        if (!target)
            continue;
        // The local variable does not hide the namespace: a name before "::" is looked up only
        // among namespaces and types.
        QString text = text::loadText(b.textId);
        if (b.withoutAccessKey)
            text = text::withoutAccessKey(text);
        switch (b.target) {
        case TextBinding::Target::Text:
            setText(target, text);
            break;
        case TextBinding::Target::ToolTip:
            target->setProperty("toolTip", text);
            break;
        case TextBinding::Target::WindowTitle:
            target->setProperty("windowTitle", text);
            break;
        case TextBinding::Target::Tab:
            if (auto* tabs = qobject_cast<QTabWidget*>(target))
                tabs->setTabText(b.index, text);
            break;
        case TextBinding::Target::Column:
            setColumn(target, b.index, text);
            break;
        }
    }
}

} // namespace lw
