/*
 * Registers an observer for registry writes and appends each reported write to a list until the
 * destructor clears the observer.
 */
#include "RegistryWriteLog.h"

#include "settings/Registry.h"

RegistryWriteLog::RegistryWriteLog()
{
    QString key = lw::regKeyPath(QStringLiteral("x"));
    key.chop(2); // the program key alone
    // The lambda holds this, so the destructor must unregister it.
    lw::setRegistryWriteObserver([this, key](const QString& path, const QString& value) {
        const QString name = path.startsWith(key, Qt::CaseInsensitive) ? path.mid(key.size()) : path;
        m_entries.append(name + "=" + value);
    });
}

RegistryWriteLog::~RegistryWriteLog()
{
    lw::setRegistryWriteObserver({});
}
