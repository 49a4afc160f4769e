#include "htmltools/ColorPicker.h"

#include "common/Prompter.h"
#include "htmltools/ColorPickerWindow.h"

namespace lw {

namespace {

// The colour of the last pick of the run; a cancelled showing leaves it as it was.
std::optional<PickedColor>& lastPick()
{
    static std::optional<PickedColor> pick;
    return pick;
}

} // namespace

std::optional<PickedColor> pickColor(QWidget* parent, const QString& caption)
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
    if (window.exec() != QDialog::Accepted || !window.pickedColor())
        return std::nullopt;
    const NamedColor picked = *window.pickedColor();
    lastPick() = PickedColor{picked.code, picked.name};
    return lastPick();
}

std::optional<PickedColor> lastPickedColor()
{
    return lastPick();
}

} // namespace lw
