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

// Shows the colour picker as a modal window with the caller's caption. The colour clicked, or
// nothing when the user closed the picker without choosing.
std::optional<PickedColor> pickColor(QWidget* parent, const QString& caption);

// The colour of the last pick in this run of the program; a cancelled picker leaves it as it
// was. Nothing before the first pick.
std::optional<PickedColor> lastPickedColor();

} // namespace lw
