#include "htmltools/ColorPicker.h"

#include "common/Prompter.h"
#include "htmltools/ColorPickerWindow.h"

#include <utility>

namespace lw {

namespace {

// The colour of the last pick of the run; a cancelled showing leaves it as it was.
std::optional<PickedColor>& lastPick()
{
    static std::optional<PickedColor> pick;
    return pick;
}

// The mode of a picker that a pick kept (AfterPick::Keep) rather than closed; none while no
// picker is kept.
std::optional<bool>& keptWideMode()
{
    static std::optional<bool> wide;
    return wide;
}

} // namespace

std::optional<PickedColor> pickColor(QWidget* parent, const QString& caption, AfterPick afterPick)
{
    ColorPickerWindow window(parent);
    if (!caption.isEmpty())
        window.setWindowTitle(caption);
    QString error;
    if (!window.loadPages(&error)) {
        Prompter::tell(QStringLiteral("The colour grids could not be written:\r\n") + error,
                       Prompter::Icon::Exclamation);
        return std::nullopt;
    }
    // A kept picker shows again in the mode it had; this showing decides anew what is kept.
    if (const std::optional<bool> wide = std::exchange(keptWideMode(), std::nullopt))
        window.setWide(*wide);
    if (window.exec() != QDialog::Accepted || !window.pickedColor())
        return std::nullopt;
    if (afterPick == AfterPick::Keep)
        keptWideMode() = window.isWide();
    const NamedColor picked = *window.pickedColor();
    lastPick() = PickedColor{picked.code, picked.name};
    return lastPick();
}

std::optional<PickedColor> lastPickedColor()
{
    return lastPick();
}

} // namespace lw
