#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace lw {

// The process-wide settings: filled once at start-up from the registry and Config.zk, then
// changed by the options and account dialogs, the tips and the sending window.
struct SettingsRecord
{
    QString m_version;
    QDate m_versionDate;
    QString m_versionDescription;
    qint16 m_language = 0; // 0 French, 1 English: built-in tips, signature and keywords

    bool m_askForPicture = false;
    bool m_askForFormat = false;
    bool m_sendAutomatic = false;
    bool m_openFile = false;
    bool m_updateDatabaseWhileSending = false;
    QString m_lastPath;
    qint16 m_defaultSign = 0;
    qint16 m_lastSign = 0;

    QString m_fromName;
    QString m_fromMail;
    bool m_html = false;
    bool m_saveHeader = false;
    QString m_sendTestTo;

    QString m_smtpServer; // as typed: a host, or a host and its port (SmtpServerAddress)
    QString m_smtpUserName;
    QString m_smtpPassword;
    QString m_smtpCertFile; // certificate file trusted for the server when logging in
    int m_smtpPort = 0;             // 1..65535, for a host typed without its port
    qint16 m_connectCheckInterval = 0; // 0 switches the reachability probe off
    QString m_popUserName;
    QString m_popPassword;
    qint16 m_checkMin = 0;

    qint32 m_mailsPerGroup = 0;
    qint32 m_minInterval = 0;
    qint32 m_hourInterval = 0;
    bool m_dynamicAttachments = false;
    bool m_showTips = false;
    qint16 m_tipPosition = 0;
    qint32 m_emailValidation = 0;

    bool m_integration = false;
    QStringList m_integrationFields;
};

// The one settings record of the process.
SettingsRecord& appSettings();

} // namespace lw
