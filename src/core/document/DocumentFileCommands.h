#pragma once

#include <QString>

// The rules of the main window's file commands that need no window: which files open and in
// which format, when the header is written, the replace question of Save As, the recent-file
// list and the registry slot of a saved signature.
namespace lw {

struct SettingsRecord;

enum class OpenFormat
{
    Html,
    Text,
};

// The format a document file opens in, until the FORMATTEXT of its header line, if it has one,
// decides. ".htm", ".html" and ".txt" decide in any letter case ("Letter.HTM" is HTML). Save As
// takes any name the user types, so every other file opens too: as HTML when it begins as an
// HTML page does, otherwise (or when it cannot be read) as plain text.
OpenFormat openFormatOf(const QString& path);

// Whether a save writes the header line in front of the body. Signatures never carry one; Save
// leaves it out in integration mode, Save As (hidden in that mode) does not look at it.
bool isHeaderMode(const SettingsRecord& settings, bool isSign, bool isSaveAs);

// Save As onto a file that exists and is not empty asks first. True when the file may be
// written: no such file, an empty one, or the user answered Yes.
bool confirmReplace(const QString& path);

// Puts a path at the head of the recent-file list File1..File4, moving the others down one
// place; nothing happens when it already heads the list. False when a value could not be
// written.
bool addRecentFile(const QString& path);

// Registers a saved signature in its slot ("Sign0".."Sign4": file path, "|", display name).
bool saveSignSlot(qint16 index, const QString& path, const QString& signName);

} // namespace lw
