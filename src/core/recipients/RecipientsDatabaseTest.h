#pragma once

#include "recipients/SqlCondition.h"

#include <QString>
#include <QtGlobal>

// Trying a data source and its condition on the recipients database before anything is sent.
namespace lw {

// Opens the database, runs the condition on the table once and counts the selected records
// whose e-mail field is not Null (an empty address is still counted: only Null is "no
// address"). The result is a code, ";" and a second part:
//   "0;" and the count                 the condition is valid; "0;" alone when the count
//                                       cannot be taken (a table without the e-mail field)
//   "-1;" and the engine's error text,  the condition or the table is not valid for the
//      two CR LF and the statement     database
//   "-2;" and the error text           the database cannot be opened (a missing file is not
//                                       created)
// The statement shown is the condition's text; what runs is its bound form.
QString testRecipientsQuery(const QString& strDbPath, const QString& strTable, const QString& strEmailField,
                  const SqlCondition& condition);

// Runs testRecipientsQuery and tells the user through the Prompter: a box when no address is selected,
// when the condition or the database fails, and, when isShowSuccess is set, when addresses are
// selected. The boxes about selected addresses (or none) also say how many records hold a value
// in a date field of the condition that is no date, and so are selected by none of its date
// comparisons. Returns 0 when at least one address is selected, -1 when none is, -2 when the
// database or the condition failed. Windows that call it show their wait cursor around it.
qint16 checkRecipientsQuery(bool isShowSuccess, const QString& strDbPath, const QString& strTable,
                  const QString& strEmailField, const SqlCondition& condition);

} // namespace lw
