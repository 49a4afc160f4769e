#pragma once

#include <QString>
#include <functional>

// The program's only access to its persistent settings. The values live under the key
// "Software\Brenwick\Letterwind\<section>\<value>" of the current user, kept here in an INI
// file ($XDG_CONFIG_HOME/Brenwick/Letterwind.conf) with one group per section. Section and
// value names are compared without regard to case, as the program's callers spell one value
// in more than one way.
namespace lw {

constexpr int kRootClassesRoot = 0;
constexpr int kRootLocalMachine = 1;
constexpr int kRootCurrentUser = 2;

// "HKCR\", "HKLM\", "HKCU\" for 0, 1, 2; empty for any other number.
QString regRoot(int root);
// "Software\Brenwick\Letterwind\" + section + "\".
QString regKeyPath(const QString& section);
// The value at the path, or empty text when it cannot be read (missing, other root...).
QString regValue(int root, const QString& path);
// Writes the value as text, creating section and value as needed. False when refused.
bool setRegValue(int root, const QString& path, const QString& value);

// The file that holds the current user's values.
QString registryFilePath();

// Why the settings file is not used, naming it, or an empty text while it is. A folder, a pipe,
// a device or a file far larger than a settings file is never read nor written: from the first
// access that finds it there, the values of the session are kept in memory only, until the
// program ends.
QString refusedSettingsFile();

// Sees every write the store accepted, in the order they happen (the path as given and the
// value). Lets a test check which values a command writes and in which order; an empty
// function removes it.
using RegistryWriteObserver = std::function<void(const QString& path, const QString& value)>;
void setRegistryWriteObserver(RegistryWriteObserver observer);

} // namespace lw
