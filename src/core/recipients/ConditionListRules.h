#pragma once

#include "recipients/ConditionRow.h"

#include <QtGlobal>

// How the editor's row list may change: comparisons and links alternate, beginning with a
// comparison, and no change leaves a link at either end.
namespace lw::condition {

// Whether a row of kind `eType` (0 comparison, 1 link) may be appended now: an empty list takes
// a comparison only, a non-empty list the kind that differs from its last row.
bool isLogicalInsertion(const ConditionRows& rows, qint16 eType);

// Removes the row at `index` (from 0) together with the row that would otherwise be left
// dangling: a comparison takes the link after it, or the link before it when it is the last
// row; a link takes the comparison after it. An index outside the list changes nothing.
void removeSelection(ConditionRows& rows, qsizetype index);

} // namespace lw::condition
