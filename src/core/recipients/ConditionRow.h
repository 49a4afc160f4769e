#pragma once

#include <QList>
#include <QString>

namespace lw {

// One row of a condition as the condition editor lists it: either a comparison of a field with
// a value, or an AND/OR link between two comparisons. Every column is text, as the editor's
// list holds it; the member names are the list's column names.
struct ConditionRow
{
    QString m_shownText;      // what the list shows
    QString m_linkFlag; // "0" comparison, "1" link
    QString m_field;             // comparisons only
    QString m_operator;          // operator index 0-3, or link index 0-1
    QString m_value;             // comparisons only; "," already turned into "."
    QString m_type;              // field type code, comparisons only

    bool isLink() const { return m_linkFlag == QLatin1String("1"); }

    // A comparison row. The list shows the value as typed. A number typed with a decimal comma
    // is kept with a point, as numbers are stored; dates, texts and memos keep their commas,
    // which are part of what they mean.
    static ConditionRow comparison(const QString& field, int type, int operatorIndex, const QString& value);
    // A comparison row whose list text and kept value differ: the editor shows a number as the
    // user's locale writes it ("1,500") and keeps it as conditions hold numbers ("1500").
    static ConditionRow comparison(const QString& field, int type, int operatorIndex, const QString& shown,
                                   const QString& value);
    // A link row; the list shows the link followed by six blanks.
    static ConditionRow link(int linkIndex);

    friend bool operator==(const ConditionRow&, const ConditionRow&) = default;
};

using ConditionRows = QList<ConditionRow>;

} // namespace lw
