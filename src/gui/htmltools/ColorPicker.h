#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace lw {

// A colour as the picker hands it back: its code (an HTML colour keyword or "#rrggbb") and the
// name shown for it.
struct PickedColor
{
    QString code;
    QString name;
};

// What a pick does to the picker. Most windows close it; the link-style editor keeps it as it
// was, so that the next showing, from whichever window, comes back wide when it was wide.
enum class AfterPick
{
    Close,
    Keep,
};

// Shows the colour picker as a modal window with the caller's caption. The colour clicked, or
// nothing when the user closed the picker without choosing (which always closes it).
std::optional<PickedColor> pickColor(QWidget* parent, const QString& caption,
                                     AfterPick afterPick = AfterPick::Close);

// The colour of the last pick in this run of the program; a cancelled picker leaves it as it
// was. Nothing before the first pick.
std::optional<PickedColor> lastPickedColor();

} // namespace lw
