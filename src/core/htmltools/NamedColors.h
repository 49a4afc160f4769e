#pragma once

#include <QString>

#include <optional>

namespace lw {

// The colours the picker offers, numbered from 1. The first eight are HTML colour keywords
// whose code is their own name; the others carry "#" and six lower-case hexadecimal digits.
inline constexpr int kNamedColorCount = 460;

struct NamedColor
{
    QString code;
    QString name;
};

// The colour with this number; nothing outside 1..kNamedColorCount.
std::optional<NamedColor> namedColor(int number);

} // namespace lw
