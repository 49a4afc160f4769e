/*
 * Chooses the icons of the table tools by toolbar key, by cell state or by a fixed name. Toolbar,
 * colour and window icons pass a theme name together with a bundled name under "table/", while
 * cell states use the bundled pictures alone.
 */
#include "htmltools/TableIcons.h"

#include "common/ThemeIcon.h"

namespace lw {

namespace {

QIcon bundled(const char* bundledName)
{
    return bundledIcon(QStringLiteral("table/") + QLatin1String(bundledName));
}

QIcon themed(const char* themeName, const char* bundledName)
{
    return themeIcon(QString::fromLatin1(themeName), QStringLiteral("table/") + QLatin1String(bundledName));
}

struct ToolbarPicture
{
    const char* key;
    const char* themeName;
    const char* bundledName;
};

// The table's position uses the layout tools' alignment pictures, the text's alignment the
// text editor's ones, so the two halves of the toolbar look different.
const ToolbarPicture kToolbarPictures[] = {
    {"cmdTableVAlign0", "align-vertical-top", "table-valign-top"},
    {"cmdTableVAlign1", "align-vertical-center", "table-valign-middle"},
    {"cmdTableVAlign2", "align-vertical-bottom", "table-valign-bottom"},
    {"cmdTableHAlign0", "align-horizontal-left", "table-halign-left"},
    {"cmdTableHAlign1", "align-horizontal-center", "table-halign-center"},
    {"cmdTableHAlign2", "align-horizontal-right", "table-halign-right"},
    {"cmdTextVAlign0", "format-align-vertical-top", "text-valign-top"},
    {"cmdTextVAlign1", "format-align-vertical-center", "text-valign-middle"},
    {"cmdTextVAlign2", "format-align-vertical-bottom", "text-valign-bottom"},
    {"cmdTextHAlign0", "format-justify-left", "text-halign-left"},
    {"cmdTextHAlign1", "format-justify-center", "text-halign-center"},
    {"cmdTextHAlign2", "format-justify-right", "text-halign-right"},
};

} // namespace

QIcon tableToolbarIcon(const QString& key)
{
    // Keys are compared whole and with letter case. "cmdTextHAlign1" gives the theme name
    // "format-justify-center" with "table/text-halign-center" as its bundled name; an unknown or
    // empty key falls through to a null icon.
    for (const ToolbarPicture& p : kToolbarPictures) {
        if (key == QLatin1String(p.key))
            return themed(p.themeName, p.bundledName);
    }
    return {};
}

QIcon cellStateIcon(int picture)
{
    // No theme has pictures of merged cells.
    static const char* const names[] = {"cell-plain", "cell-span-columns", "cell-span-rows", "cell-span-both",
                                        "cell-covered"};
    // A state outside 0 to 4 shows the plain cell instead of reading past the array: 3 gives
    // "table/cell-span-both", while 5 or -1 gives "table/cell-plain". A sixth picture needs the
    // upper limit raised too.
    return bundled(names[picture >= 0 && picture <= 4 ? picture : 0]);
}

QIcon colorChoiceIcon()
{
    return themed("color-select", "color-choice");
}

QIcon tableEditorIcon()
{
    return themed("insert-table", "table-editor");
}

} // namespace lw
