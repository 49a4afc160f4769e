#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the settings file, caches, runtime folder and program folder at fresh temporary
// folders for the lifetime of the object, so a test never touches the user's own files, and
// keeps the main window's reachability probe from connecting anywhere.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString programFolder() const;  // LETTERWIND_HOME
    QString configFolder() const;   // XDG_CONFIG_HOME
    QString settingsFile() const;   // the INI file the registry layer writes

    // Writes a file (creating its folder) and returns its path.
    static QString writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray readFile(const QString& path);

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[5];
};
