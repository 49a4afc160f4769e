/*
 * Saves the SMTP login in the configuration database and the certificate path in the registry
 * settings. Both functions write the store first and change the record only after that succeeded,
 * so a failure leaves the record as it was.
 */
#include "settings/SmtpAccount.h"

#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"

#include <QSqlDatabase>

namespace lw::smtpaccount {

bool storeLogin(SettingsRecord& s, const QString& userName, const QString& password, QString* error)
{
    auto db = JetConnection::open(configdb::path(), error);
    if (!db)
        return false;
    // The row is replaced in one change, so a failed write never leaves the table without it.
    QSqlDatabase raw = db->database();
    // The copied QSqlDatabase shares the connection, so this transaction also covers what
    // writeSmtpLogin() does through db.
    raw.transaction();
    if (!configdb::writeSmtpLogin(*db, {userName, password}, error) || !raw.commit()) {
        raw.rollback();
        return false;
    }
    s.m_smtpUserName = userName;
    s.m_smtpPassword = password;
    return true;
}

bool storeCertificateFile(SettingsRecord& s, const QString& path, QString* error)
{
    if (!reg::sSMTPCertFile.write(path)) {
        if (error)
            *error = QStringLiteral("The certificate file could not be stored in the settings");
        return false;
    }
    s.m_smtpCertFile = path;
    return true;
}

} // namespace lw::smtpaccount
