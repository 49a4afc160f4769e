/*
 * Creates, upgrades and reads the program's Config.zk through a Jet connection. A new file gets
 * its tables from a fixed list of statements and then its version row; an existing file is brought
 * up to date by looking for the running version's row and adding what is absent. The SMTP login is
 * kept in one table, with the password passing through the secret functions on its way in and out.
 * Apart from createConfigDb(), which opens its own connection, the functions work on one owned by
 * the caller.
 */
#include "settings/ConfigDatabase.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "settings/SecretBox.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace lw::configdb {
namespace {

// The two library statements are kept apart from the list below because createLibTag() and
// createLibTable() run them again on existing files; sharing the text keeps new and upgraded files
// alike.
const QString kCreateLibTag =
    QStringLiteral("CREATE TABLE LibTag (NumTag INTEGER, Tag TEXT(50), Description MEMO)");
const QString kCreateLibTable = QStringLiteral(
    "CREATE TABLE LibTable (TableName TEXT(50), WidthOfTable INTEGER, HeightOfTable INTEGER, "
    "CellPadding INTEGER, CellSpacing INTEGER, Border INTEGER, BgColor TEXT(50), HorizontalPosition INTEGER, "
    "VerticalPosition INTEGER, TableProperties MEMO, nRows INTEGER, nCols INTEGER, HorizontalAlign INTEGER, "
    "VerticalAlign INTEGER, TRProperties MEMO, TDProperties MEMO, Details MEMO)");

// In creation order. The SMTP password column is wide enough for the sealed form.
const QStringList& creationStatements()
{
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE CheckPop (NumMail AUTOINCREMENT CONSTRAINT NumMail PRIMARY KEY, "
                       "DateStart DATE, Subject MEMO, BasePath MEMO, TableInBase TEXT(100), FieldInBase TEXT(100), "
                       "isBadAddress YESNO, isReceipt YESNO, isReply YESNO, isReplyText YESNO)"),
        QStringLiteral("CREATE TABLE ConnectionPop (POPUserName TEXT(50), PopPassword TEXT(50), CheckMin INTEGER)"),
        QStringLiteral("CREATE TABLE ConnectionSMTP (SMTPUserName TEXT(50), SMTPPassword MEMO)"),
        QStringLiteral("CREATE TABLE History (NumHistory AUTOINCREMENT CONSTRAINT NumHistory PRIMARY KEY, "
                       "DateStart DATE, DateEnd DATE, Subject MEMO, BasePath MEMO, TableInBase TEXT(100), "
                       "FieldInBase TEXT(100), isBadAddress YESNO, isReceipt YESNO, isReply YESNO, isReplyText YESNO)"),
        QStringLiteral("CREATE TABLE Version (NumVersion TEXT(10), DateVersion DATE, Description MEMO)"),
        kCreateLibTag,
        kCreateLibTable,
    };
    return statements;
}

bool insertVersionRow(JetConnection& db, const VersionInfo& version)
{
    // Bound values: the release note may hold quotes, and the date keeps one fixed form
    // whatever the user's date format.
    return db.exec(QStringLiteral("INSERT INTO Version (NumVersion,DateVersion,Description) VALUES (?,?,?)"),
                   {version.number, jet::dateText(version.date), version.description});
}

// Callers may pass no error string, so the pointer is checked here once for all of them.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QString path()
{
    return programFile(QStringLiteral("Config.zk"));
}

bool createConfigDb(const VersionInfo& version, QString* error)
{
    // create() reports its own failure through error; the later steps have to copy the text from
    // the connection.
    auto db = JetConnection::create(path(), error);
    if (!db)
        return false;
    for (const QString& statement : creationStatements()) {
        if (!db->exec(statement)) {
            setError(error, QStringLiteral("Config.zk: %1").arg(db->lastError()));
            return false;
        }
    }
    // The row comes last: it needs the Version table, and its presence then shows that all the
    // statements before it succeeded.
    if (!insertVersionRow(*db, version)) {
        setError(error, QStringLiteral("Config.zk: %1").arg(db->lastError()));
        return false;
    }
    return true;
}

// Views count as well as tables, so a file holding nothing but a saved query is not taken for an
// empty one.
bool holdsNothing(const JetConnection& db)
{
    return db.tables().isEmpty() && db.views().isEmpty();
}

bool createLibTag(JetConnection& db)
{
    return db.exec(kCreateLibTag);
}

bool createLibTable(JetConnection& db)
{
    return db.exec(kCreateLibTable);
}

std::optional<bool> upgradeForVersion(JetConnection& db, const VersionInfo& version, QString* error)
{
    bool found = false;
    {
        auto rows = db.select(QStringLiteral("SELECT * FROM Version WHERE NumVersion = ?"), {version.number});
        if (!rows) {
            setError(error, QStringLiteral("Config.zk: %1").arg(db.lastError()));
            return std::nullopt;
        }
        found = rows->next();
    }
    if (found)
        return false;
    // The row is written before the tables are tried. If it fails, the function stops with the
    // file unmarked, so the next run finds no row and makes the whole attempt again.
    if (!insertVersionRow(db, version)) {
        setError(error, QStringLiteral("Config.zk: %1").arg(db.lastError()));
        return std::nullopt;
    }
    // Either table may exist already; that failure is expected and harmless.
    createLibTag(db);
    createLibTable(db);
    return true;
}

std::optional<SmtpLogin> readSmtpLogin(JetConnection& db, QString* error)
{
    auto rows = db.select(QStringLiteral("SELECT SMTPUserName, SMTPPassword FROM ConnectionSMTP"));
    if (!rows) {
        setError(error, QStringLiteral("Config.zk: %1").arg(db.lastError()));
        return std::nullopt;
    }
    SmtpLogin login;
    // No row is a normal state, not an error: the caller gets a login with two empty strings,
    // while nullopt is kept for a table that cannot be read.
    if (!rows->next())
        return login;
    login.userName = rows->value(0).toString();
    const auto password = secret::unprotect(rows->value(1).toString());
    // A fresh login is returned rather than the one being filled, so the user name already read is
    // dropped together with the password.
    if (!password)
        return SmtpLogin{};
    login.password = *password;
    return login;
}

bool writeSmtpLogin(JetConnection& db, const SmtpLogin& login, QString* error)
{
    QString sealError;
    // Sealed before the old row is deleted, so a failure to seal leaves the stored login as it
    // was. An empty result counts as a failure only when there was a password to seal; a login
    // without one is allowed.
    const QString sealed = secret::protect(login.password, &sealError);
    if (!login.password.isEmpty() && sealed.isEmpty()) {
        setError(error, sealError);
        return false;
    }
    // The insert runs only if the delete succeeded, so the table does not collect a second row, of
    // which readSmtpLogin() would see just the first.
    if (!db.exec(QStringLiteral("DELETE * FROM ConnectionSMTP")) ||
        !db.exec(QStringLiteral("INSERT INTO ConnectionSMTP (SMTPUserName, SMTPPassword) VALUES (?, ?)"),
                 {login.userName, sealed})) {
        setError(error, QStringLiteral("Config.zk: %1").arg(db.lastError()));
        return false;
    }
    return true;
}

} // namespace lw::configdb
