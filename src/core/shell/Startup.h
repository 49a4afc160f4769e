#pragma once

#include <QString>
#include <QStringList>

namespace lw {

struct SettingsRecord;

// The widget-free steps of the program's start: the settings record from the registry, the
// configuration database, the recent files and the command line. The main window runs them in
// order and adds what needs a window.
namespace startup {

enum class Outcome
{
    Continue,
    EndProgram, // the user has been told why
};

// The version, its release date and note, the text language and address validation.
void setVersionInfo(SettingsRecord& s);

// Removes the POP parameters file that older versions left behind; failures do not matter.
void deleteStalePopFile();

// Reads every registry value into the record, writing back the defaults that the program
// keeps there. Asks for the SMTP server when none is set; an empty answer ends the program.
// A settings file that cannot be used (refusedSettingsFile()) is named in a message first.
Outcome loadRegistrySettings(SettingsRecord& s);

// Opens Config.zk (creating it when there is none), upgrades it the first time this version
// runs on it, and reads the SMTP login. A file that exists but cannot be used is never
// replaced: the user is told and the program ends.
Outcome loadConfigDatabase(SettingsRecord& s);

// File1..File4 of the recent-file list; an empty text where a value is missing.
QStringList readRecentFiles();

struct CommandLine
{
    QString documentPath; // empty: no document to open
    bool integration = false;
    QStringList fields;
    bool hasSender = false;
    QString fromName;
    QString fromMail;
};

// The text behind the program's own path, as one line.
QString commandLineText(const QStringList& arguments);
// "path", or "path /f:Field1;Field2 /a:Sender name <address>" (markers in any case). A line, or
// the part before a marker, that names an existing file names it as it stands: its path may hold
// "/f:" (a folder named F:), quotes or blanks.
CommandLine parseCommandLine(const QString& line);
// Integration mode, its fields and its sender go into the record for this run only.
void applyCommandLine(SettingsRecord& s, const CommandLine& cmd);

} // namespace startup
} // namespace lw
