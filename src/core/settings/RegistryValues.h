#pragma once

#include <QString>

// Every registry value the program keeps, declared once with its section. What a missing
// value means is decided where it is read (see LoadSettings and the windows that own it).
namespace lw {

struct RegValue
{
    const char* section;
    const char* name;

    QString path() const;
    // Reads the current user's value; empty when missing or unreadable.
    QString read() const;
    // Writes it; false when the store refused the write.
    bool write(const QString& value) const;
};

namespace reg {
inline constexpr const char* kSettings = "Settings";
inline constexpr const char* kHeaderDefault = "Header Default";
inline constexpr const char* kOptions = "Options";
inline constexpr const char* kRecentFileList = "Recent File List";
inline constexpr const char* kSign = "Sign";
inline constexpr const char* kRecentAction = "Recent Action";
inline constexpr const char* kRecentDbPath = "Recent Db Path";

inline constexpr RegValue DontViewTip{kSettings, "DontViewTip"};
inline constexpr RegValue nTipPos{kSettings, "nTipPos"};
inline constexpr RegValue isNotHtml{kSettings, "isNotHtml"};
inline constexpr RegValue isSaveHeader{kSettings, "isSaveHeader"};
inline constexpr RegValue sSendTestTo{kSettings, "sSendTestTo"};
inline constexpr RegValue sSMTP{kSettings, "sSMTP"};
inline constexpr RegValue nSMTPPort{kSettings, "nSMTPPort"};
// The certificate file (PEM) the SMTP account trusts for its server; empty: the system's store.
inline constexpr RegValue sSMTPCertFile{kSettings, "sSMTPCertFile"};
inline constexpr RegValue nMiliSecCheckConnect{kSettings, "nMiliSecCheckConnect"};
inline constexpr RegValue isUpdateDbDuringSending{kSettings, "isUpdateDbDuringSending"};
inline constexpr RegValue nMinInterval{kSettings, "nMinInterval"};
inline constexpr RegValue nHourInterval{kSettings, "nHourInterval"};
inline constexpr RegValue nMailInGroup{kSettings, "nMailInGroup"};
inline constexpr RegValue isMsgForPic{kSettings, "isMsgForPic"};
inline constexpr RegValue isMsgForFormat{kSettings, "isMsgForFormat"};
inline constexpr RegValue isFirstUse{kSettings, "isFirstUse"};
inline constexpr RegValue sFromName{kHeaderDefault, "sFromName"};
inline constexpr RegValue sFromMail{kHeaderDefault, "sFromMail"};
inline constexpr RegValue isUseDynamicAttachment{kOptions, "isUseDynamicAttachment"};
inline constexpr RegValue EmailValidation{kOptions, "EmailValidation"};
inline constexpr RegValue DefaultSign{kSign, "Default Sign"};
inline constexpr RegValue nStyleList{kRecentAction, "nStyleList"};
inline constexpr RegValue LastDrive{kRecentDbPath, "LastDrive"};
inline constexpr RegValue LastDir{kRecentDbPath, "LastDir"};

// File1..File4 of the recent-file list (index 0..3) and Sign0..Sign4 of the signatures.
QString recentFileName(int index);
QString signName(int index);
} // namespace reg

// A value of a section whose name is computed (File1, Sign3...).
QString readRegValue(const QString& section, const QString& name);
bool writeRegValue(const QString& section, const QString& name, const QString& value);

} // namespace lw
