#pragma once

#include "htmltools/NamedColors.h"

#include <QByteArray>
#include <QString>

// The two HTML pages of coloured cells that the colour picker shows, and the status texts
// their cells report: hovering a cell sets the page's status text to the colour's number,
// clicking it to "Choose=" and the number.
namespace lw {

// Page 1 holds colours 1..140 in rows of 20 cells, page 2 colours 141..460 in rows of 32.
inline constexpr int kColorGridPageCount = 2;

// "ColorCode1.htm" or "ColorCode2.htm".
QString colorGridPageFileName(int page);

// The bytes of page 1 or 2: single-byte text with CR LF line ends. Empty for another page.
QByteArray colorGridPageBytes(int page);

// Writes both pages into the folder, replacing older ones. False with a reason when one of
// them could not be written.
bool writeColorGridPages(const QString& folder, QString* error = nullptr);

// Deletes both pages from the folder; a page that is not there is no failure.
void removeColorGridPages(const QString& folder);

// What a status text reported by a page asks for.
struct ColorGridStatus
{
    enum class Kind
    {
        Nothing, // no colour number in it: progress messages, an emptied status
        Hover,   // the mouse is over that colour's cell
        Pick,    // that colour's cell was clicked
    };
    Kind kind = Kind::Nothing;
    int number = 0;
};

// Every "Choose=" is taken out and the number at the start of what is left is read (rounded
// to a whole number); a number outside 1..kNamedColorCount means nothing. With "Choose=" in
// the text it is a pick, otherwise a hover.
ColorGridStatus readColorGridStatus(const QString& statusText);

// The two lines shown for the colour under the mouse.
QString hoveredColorText(const NamedColor& color);

} // namespace lw
