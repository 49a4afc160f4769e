#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lw {

// A condition ready to be put behind the table name of a query on the recipients table.
//
// `text` is the condition as the user sees it (a document's m_sqlCondition, the tool tip of its
// "Is filtered" label): empty, or " WHERE " and the comparisons with their values written in.
// It is never run. What runs is `boundSql`: the same condition with every field name checked
// and bracketed and every value replaced by a "?" whose value is in `params`, so no value can
// change what the statement does.
struct SqlCondition
{
    QString text;
    QString boundSql;
    QVariantList params;
    // The fields compared with a date, each once, in the order of the condition: a row whose
    // field holds no date the program reads is selected by none of these comparisons.
    QStringList dateFields;
    // The same fields for each branch of the condition, the comparisons between two ORs (AND
    // binds first): a row whose field holds no date is left out by the whole condition only
    // when every branch compares that field with a date.
    QList<QStringList> dateFieldsByBranch;
    // Why the condition cannot run (a value its field cannot take, a field name that cannot be
    // used...); empty when it can.
    QString error;

    bool isEmpty() const { return text.isEmpty(); }
    bool canRun() const { return error.isEmpty(); }
};

} // namespace lw
