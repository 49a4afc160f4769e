#pragma once

#include "text/TextTable.h"

// The raw literals behind textOf(); kept apart so the table can be regenerated without
// touching the lookup code.
namespace lw::text::detail {

constexpr int kTextCount = kLastTextId - kFirstTextId + 1;

// UTF-8 literal of the text at index (id - kFirstTextId). The index must lie in 0..kTextCount-1.
const char* englishLiteral(int index);
const char* frenchLiteral(int index);

} // namespace lw::text::detail
