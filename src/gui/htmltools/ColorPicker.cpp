#include "htmltools/ColorPicker.h"

namespace lw {

// TEMPORARY: replaced by the picker window; until then no colour is chosen.
std::optional<PickedColor> pickColor(QWidget* parent, const QString& caption)
{
    Q_UNUSED(parent);
    Q_UNUSED(caption);
    return std::nullopt;
}

} // namespace lw
