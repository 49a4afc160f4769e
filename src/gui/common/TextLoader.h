#pragma once

#include <QString>
#include <initializer_list>

class QWidget;

namespace lw {

// One interface text put on one control when its window loads.
struct TextBinding
{
    enum class Target
    {
        Text,       // caption of a label, button, check box, action, or title of a menu or group box
        ToolTip,    // tooltip
        WindowTitle,
        Tab,        // caption of tab `index` of a QTabWidget
        Column,     // header of column `index` of a QTreeWidget or QTableWidget
    };

    const char* objectName; // nullptr: the window itself
    int textId;
    Target target = Target::Text;
    bool withoutAccessKey = false; // drop "&" (tooltips, tabs, captions without access keys)
    int index = 0;
};

// Looks every text up afresh and puts it on its control; controls not found are skipped,
// so a loader can name controls that a window shows only in some modes.
void applyTexts(QWidget* window, std::initializer_list<TextBinding> bindings);

} // namespace lw
