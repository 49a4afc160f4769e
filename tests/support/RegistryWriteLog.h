#pragma once

#include <QStringList>

// Records every registry write while it lives, as "Section\Value=text" in write order (the
// program key in front left out), so a test can compare what a command stored, and in which
// order, with one list.
class RegistryWriteLog
{
public:
    RegistryWriteLog();
    ~RegistryWriteLog();
    RegistryWriteLog(const RegistryWriteLog&) = delete;
    RegistryWriteLog& operator=(const RegistryWriteLog&) = delete;

    const QStringList& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QStringList m_entries;
};
