#include "recipients/ConditionRow.h"

#include "database/JetSql.h"
#include "recipients/ConditionTables.h"

namespace lw {

ConditionRow ConditionRow::comparison(const QString& field, int type, int operatorIndex, const QString& value)
{
    const bool isWords = type == jet::kDate || type == jet::kText || type == jet::kMemo;
    return comparison(field, type, operatorIndex, value, isWords ? value : QString(value).replace(',', '.'));
}

ConditionRow ConditionRow::comparison(const QString& field, int type, int operatorIndex, const QString& shown,
                                      const QString& value)
{
    ConditionRow row;
    row.strCondition = field + ' ' + condition::operatorText(operatorIndex) + ' ' + shown;
    row.isLogicalOperator = QStringLiteral("0");
    row.Field = field;
    row.Operator = QString::number(operatorIndex);
    row.Value = value;
    row.Type = QString::number(type);
    return row;
}

ConditionRow ConditionRow::link(int linkIndex)
{
    ConditionRow row;
    row.strCondition = condition::linkText(linkIndex) + QStringLiteral("      ");
    row.isLogicalOperator = QStringLiteral("1");
    row.Operator = QString::number(linkIndex);
    return row;
}

} // namespace lw
