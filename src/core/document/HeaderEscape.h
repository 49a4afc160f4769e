#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The header line of a document file keeps its fields in one hidden value, split by "|", the
// attachment entries by ";" and ",", the data-source parts by ",", and its reader trims blanks
// around values. A value that holds one of those characters is written with the character as
// a numeric character reference ("&#124;" for "|"), which keeps the line valid HTML and leaves
// every value without such characters exactly as it always was written. A reference ends with
// ";", so the attachment list is split with splitHeaderList, which knows them.
namespace lw {

// The separators each kind of value must not carry raw.
inline constexpr QStringView kTextFieldSeparators = u"|";
inline constexpr QStringView kAttachmentPathSeparators = u"|;,";
inline constexpr QStringView kDataSourceSeparators = u"|,";

// The value with every separator, line break, "&" that starts "&#", and the closing marker of
// the hidden value ("ENDVALUE>") written as a character reference.
QString escapeHeaderValue(const QString& value, QStringView separators);

// Protects a blank at either end of an escaped value from the reader's trimming.
QString protectOuterBlanks(const QString& escaped);

// Gives back the value an escaped text stands for. Only the references the writer produces
// are turned back, so text of older files that merely looks like a reference stays as it is.
QString unescapeHeaderValue(const QString& stored);

// Splits a stored list at each separator, except the ";" that ends a reference of the writer.
QStringList splitHeaderList(const QString& stored, QChar separator);

// Removes blanks (spaces only, as the reader always did) at both ends.
QString trimBlanks(const QString& text);

} // namespace lw
