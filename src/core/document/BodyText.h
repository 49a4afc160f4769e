#pragma once

#include <QString>

// The body of a document as the program's commands see it: one text whose lines end with CR LF,
// and positions that count each CR LF as two characters. The editor widget keeps lines with a
// single line feed; these functions convert between the two.
namespace lw::bodytext {

// Editor text (lines ended by "\n") to body text (lines ended by "\r\n"), and back.
QString fromEditor(const QString& editorText);
QString toEditor(const QString& bodyText);

// A position in the editor text as a body position, and back. A body position that falls
// between the CR and the LF of a line end maps to the end of that line.
int toBodyPosition(const QString& editorText, int editorPosition);
int toEditorPosition(const QString& editorText, int bodyPosition);

struct Edit
{
    QString text;  // the body after the edit
    int caret = 0; // body position behind the inserted text
};

// Replaces the selection [start, start + length) of the body with the insert; with length 0
// the insert goes in at start. Positions outside the text are clamped to it.
Edit replaceSelection(const QString& body, int start, int length, const QString& insert);

} // namespace lw::bodytext
