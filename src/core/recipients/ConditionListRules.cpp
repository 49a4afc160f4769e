#include "recipients/ConditionListRules.h"

namespace lw::condition {

bool isLogicalInsertion(const ConditionRows& rows, qint16 eType)
{
    if (eType != 0 && eType != 1)
        return false;
    if (rows.isEmpty())
        return eType == 0;
    return rows.last().isLink() ? eType == 0 : eType == 1;
}

void removeSelection(ConditionRows& rows, qsizetype index)
{
    if (index < 0 || index >= rows.size())
        return;
    const bool isLast = index == rows.size() - 1;
    if (isLast && index > 0 && !rows.at(index).isLink()) {
        // The last comparison takes the link before it, so the list still ends with a comparison.
        rows.removeAt(index);
        rows.removeAt(index - 1);
        return;
    }
    // Anything else takes the row after it along: a link its comparison, a comparison its link.
    if (!isLast)
        rows.removeAt(index + 1);
    rows.removeAt(index);
}

} // namespace lw::condition
