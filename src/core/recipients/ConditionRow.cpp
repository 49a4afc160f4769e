/*
 * Builds the rows the condition editor lists. One comparison overload settles the kept value and
 * hands over to the other, which fills the columns; a link leaves field, value and type empty.
 * Indexes are not checked: one outside its table shows no word, yet is still written to
 * m_operator.
 */
#include "recipients/ConditionRow.h"

#include "database/JetSql.h"
#include "recipients/ConditionTables.h"

namespace lw {

ConditionRow ConditionRow::comparison(const QString& field, int type, int operatorIndex, const QString& value)
{
    const bool isWords = type == jet::kDate || type == jet::kText || type == jet::kMemo;
    // Each comma becomes a point, so 1,500 is kept as 1.500, one and a half; grouped digits need
    // the overload that takes the kept value separately.
    return comparison(field, type, operatorIndex, value, isWords ? value : QString(value).replace(',', '.'));
}

ConditionRow ConditionRow::comparison(const QString& field, int type, int operatorIndex, const QString& shown,
                                      const QString& value)
{
    ConditionRow row;
    row.m_shownText = field + ' ' + condition::operatorText(operatorIndex) + ' ' + shown;
    row.m_linkFlag = QStringLiteral("0");
    row.m_field = field;
    row.m_operator = QString::number(operatorIndex);
    row.m_value = value;
    row.m_type = QString::number(type);
    return row;
}

ConditionRow ConditionRow::link(int linkIndex)
{
    ConditionRow row;
    row.m_shownText = condition::linkText(linkIndex) + QStringLiteral("      ");
    row.m_linkFlag = QStringLiteral("1");
    row.m_operator = QString::number(linkIndex);
    return row;
}

} // namespace lw
