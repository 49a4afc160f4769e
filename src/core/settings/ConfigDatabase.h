#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace lw {

class JetConnection;

// The program's own database, Config.zk in the program folder: the versions that have run on
// it, the tag library, the table-layout library and the SMTP login.
namespace configdb {

struct VersionInfo
{
    QString number;
    QDate date;
    QString description;
};

struct SmtpLogin
{
    QString userName;
    QString password;
};

QString path();

// Creates Config.zk with its seven tables and the version row of the running program.
// Fails when the file exists already or any step fails (the tables made so far stay).
bool createConfigDb(const VersionInfo& version, QString* error = nullptr);

// True when the file has no table and no view at all: nothing of the user's can be in it.
bool holdsNothing(const JetConnection& db);

// The two library tables that files of earlier versions lack. Each statement on its own, as
// a file may have one of them already.
bool createLibTag(JetConnection& db);
bool createLibTable(JetConnection& db);

// Adds the version row and the library tables the first time this version runs on the file.
// True when the version was new to the file. Nothing (with the error) when the version row
// cannot be read or written.
std::optional<bool> upgradeForVersion(JetConnection& db, const VersionInfo& version, QString* error = nullptr);

// The first row of ConnectionSMTP with the password unsealed. A missing row gives an empty
// login; a password that cannot be unsealed gives an empty login too, never the sealed text.
// Nothing (with the error) when the table cannot be read.
std::optional<SmtpLogin> readSmtpLogin(JetConnection& db, QString* error = nullptr);

// Replaces the login row; the password is sealed before it is stored.
bool writeSmtpLogin(JetConnection& db, const SmtpLogin& login, QString* error = nullptr);

} // namespace configdb
} // namespace lw
