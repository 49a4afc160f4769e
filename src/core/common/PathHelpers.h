#pragma once

#include <QString>

// Small stateless path and text helpers shared by many windows. None of them fails:
// the text helpers answer with the sentinel texts "-1" and "-2" where a piece is missing.
namespace lw {

// Text behind the last "/" or, when the path holds no "/", behind the last "\".
QString fileNameOf(const QString& path);
// The folder of a path with its final separator; empty for a bare file name.
QString folderOf(const QString& path);
// Text behind the last "." anywhere in the path (folders included), case kept; empty without ".".
QString extensionOf(const QString& path);
// A name typed in a save dialog without an extension gets the first extension of the chosen
// filter entry: "letter" with "HTML file(*.html *.htm)" becomes "letter.html". A name that has
// an extension, and an entry that names none ("*", "*.*"), leave the path as it is.
QString withFilterExtension(const QString& path, const QString& filterEntry);
// True when the file exists, can be read and is not empty.
bool isFileExist(const QString& path);
// Value of an attribute of the first element of a tag: "-2" no such element, "-1" no such attribute.
QString readAttributeValue(const QString& html, const QString& tagName, const QString& attributeName);
// From the start marker up to and including the first character of the end marker; "-1" when missing.
QString textBetween(const QString& text, const QString& startMarker, const QString& endMarker);
// Doubles every single quote, for a single-quoted SQL literal.
QString doubleSingleQuotes(const QString& text);

} // namespace lw
