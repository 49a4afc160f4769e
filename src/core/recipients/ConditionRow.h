#pragma once

#include <QList>
#include <QString>

namespace lw {

// One row of a condition as the condition editor lists it: either a comparison of a field with
// a value, or an AND/OR link between two comparisons. Every column is text, as the editor's
// list holds it; the member names are the list's column names.
struct ConditionRow
{
    QString strCondition;      // what the list shows
    QString isLogicalOperator; // "0" comparison, "1" link
    QString Field;             // comparisons only
    QString Operator;          // operator index 0-3, or link index 0-1
    QString Value;             // comparisons only; "," already turned into "."
    QString Type;              // field type code, comparisons only

    bool isLink() const { return isLogicalOperator == QLatin1String("1"); }

    // A comparison row. The list shows the value as typed; the row keeps it with every ","
    // replaced by ".", since the stored form lives in a comma-separated header entry.
    static ConditionRow comparison(const QString& field, int type, int operatorIndex, const QString& value);
    // A link row; the list shows the link followed by six blanks.
    static ConditionRow link(int linkIndex);

    friend bool operator==(const ConditionRow&, const ConditionRow&) = default;
};

using ConditionRows = QList<ConditionRow>;

} // namespace lw
