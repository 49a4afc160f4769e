#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace lw {

// The process-wide settings: filled once at start-up from the registry and Config.zk, then
// changed by the options and account dialogs, the tips and the sending window.
struct SettingsRecord
{
    QString g_strVersion;
    QDate g_dtVersion;
    QString g_strVersionDescription;
    qint16 g_nLanguage = 0; // 0 French, 1 English: built-in tips, signature and keywords

    bool g_isMsgForPic = false;
    bool g_isMsgForFormat = false;
    bool g_isSendAutomatic = false;
    bool g_isOpenFile = false;
    bool g_isUpdateDbDuringSending = false;
    QString g_strLastPath;
    qint16 g_nDefaultSign = 0;
    qint16 g_nLastSign = 0;

    QString g_strFromName;
    QString g_strFromMail;
    bool g_isHtml = false;
    bool g_isSaveHeader = false;
    QString g_strSendTestTo;

    QString g_strSMTP;
    QString g_strSMTPUserName;
    QString g_strSMTPPassword;
    QString g_strSMTPCertFile; // certificate file trusted for the server when logging in
    int g_nSMTPPort = 0;             // 1..65535
    qint16 g_nMiliSecCheckConnect = 0; // 0 switches the reachability probe off
    QString g_strPOPUserName;
    QString g_strPOPPassword;
    qint16 g_nCheckMin = 0;

    qint32 g_nMailInGroup = 0;
    qint32 g_nMinInterval = 0;
    qint32 g_nHourInterval = 0;
    bool g_isUseDynamicAttachment = false;
    bool g_isViewTip = false;
    qint16 g_nTipPos = 0;
    qint32 g_nEmailValidation = 0;

    bool g_isIntegration = false;
    QStringList g_arrIntegrationFields;
};

// The one settings record of the process.
SettingsRecord& mdVar();

} // namespace lw
