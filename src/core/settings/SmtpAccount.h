#pragma once

#include <QString>

// The login the mail component presents to an SMTP server that asks for one. It lives in the
// one row of ConnectionSMTP in Config.zk, the password sealed (see SecretBox), and in the
// settings record, which every later message is sent with.
namespace lw {

struct SettingsRecord;

namespace smtpaccount {

// Stores the login and, once it is stored, puts it in the record. The table keeps one row:
// the first store adds it, later ones replace it. When anything fails nothing changes, in
// the table or in the record, and the error says why (it never holds the password).
bool storeLogin(SettingsRecord& s, const QString& userName, const QString& password,
                QString* error = nullptr);

// Stores the certificate file trusted for the SMTP server (empty: none) and, once it is
// stored, puts it in the record. False, with the reason, when the settings refused it.
bool storeCertificateFile(SettingsRecord& s, const QString& path, QString* error = nullptr);

} // namespace smtpaccount
} // namespace lw
