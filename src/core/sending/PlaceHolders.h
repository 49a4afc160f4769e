#pragma once

#include <QString>

class QSqlField;
class QSqlRecord;

// Merge place-holders: a field name between square brackets, replaced by the current
// recipient's value of that field.
namespace lw {

// What a field whose value is Null does to its place-holder.
enum class NullField
{
    Empty, // the place-holder disappears (message texts)
    Keep,  // the place-holder stays (dynamic attachments)
};

// A field's value as the merge writes it: yes/no fields as "True" or "False", every other
// value as its text; Null gives an empty text.
QString placeHolderValue(const QSqlField& field);

// Replaces, field by field in the record's order, every "[name]" by the field's value. Names
// compare exactly (letter case counts). A value that holds the place-holder of a later field is
// replaced in turn when that field comes.
QString replacePlaceHolders(QString text, const QSqlRecord& record, NullField nullField);

} // namespace lw
