/*
 * Builds small SQLite database files from lists of statements. build() goes through the program's
 * JetConnection, and buildPeople() hands it a fixed list; buildAsOtherTool() uses a plain Qt
 * SQLite connection instead, so its statements skip the program's layer. Each stops at the first
 * failing statement and reports it in front of the database's error, if the caller passed a string
 * for it.
 */
#include "RecipientsFixture.h"

#include "database/JetConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

bool RecipientsFixture::build(const QString& path, const QStringList& statements, QString* error)
{
    const auto db = lw::JetConnection::create(path, error);
    if (!db)
        return false;
    // A failure ends the loop but leaves the file on disk, so a second build() on the same path
    // fails at create().
    for (const QString& statement : statements) {
        if (!db->exec(statement)) {
            if (error)
                *error = statement + QStringLiteral(": ") + db->lastError();
            return false;
        }
    }
    return true;
}

bool RecipientsFixture::buildAsOtherTool(const QString& path, const QStringList& statements, QString* error)
{
    const QString name = QStringLiteral("other-tool");
    // The inner block destroys the query and the database handle before removeDatabase() runs; Qt
    // warns that the connection is still in use if either is alive then.
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        for (qsizetype i = 0; ok && i < statements.size(); ++i) {
            ok = q.exec(statements[i]);
            if (!ok && error)
                *error = statements[i] + QStringLiteral(": ") + q.lastError().text();
        }
        // Resets the last statement, since one still active can make SQLite refuse the commit.
        q.finish();
        ok = ok && db.commit();
        // Covers a failed open, begin or commit. The check for an empty string keeps a statement's
        // own error from being overwritten, so callers should pass in an empty one.
        if (!ok && error && error->isEmpty())
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool RecipientsFixture::buildPeople(const QString& path, QString* error)
{
    // All six rows share this list of 14 columns, so a new column needs a value in each row below
    // as well.
    const QString insert = QStringLiteral("INSERT INTO People (Id, Name, Email, Country, Notes, Active, Age, "
                                          "Score, Born, Balance, Level, Rank, "
                                          "Ratio, Amount) VALUES ");
    // Order matters: the tables come before their rows and People before the view that selects
    // from it. The rows differ on purpose in their edge values: Cleo's address is Null but Dan's
    // is an empty string, Bob's notes hold doubled quotes that stand for single ones, and Dan's
    // birth date alone carries a time of day.
    return build(
        path,
        {
            QStringLiteral(
                "CREATE TABLE People (Id COUNTER, Name TEXT(50), Email TEXT(100), Country TEXT(2), "
                "Notes MEMO, Active YESNO, Age INTEGER, Score DOUBLE, Born DATE, Balance CURRENCY, "
                "Level BYTE, Rank SHORT, Ratio SINGLE, Amount DECIMAL)"),
            insert + QStringLiteral(
                         "(1, 'Ann', 'ann@example.org', 'NO', 'Likes tea', True, 34, 1.5, #1990-05-01#, "
                         "10.25, 1, 100, 0.5, 3)"),
            insert +
                QStringLiteral("(2, 'Bob', 'bob@example.org', 'FR', 'O''Brien''s friend', False, 51, 2.75, "
                               "#1972-12-31#, 0, 2, 200, 0.25, 4)"),
            insert +
                QStringLiteral("(3, 'Cleo', Null, 'NO', Null, True, Null, 0, #2001-02-03#, 5, 3, 300, 1, 5)"),
            insert +
                QStringLiteral("(4, 'Dan', '', 'DE', 'Short', False, 28, 1.5, #1995-07-14 08:30:00#, 1, 4, "
                               "400, 2, 6)"),
            insert + QStringLiteral(
                         "(5, 'Eve', 'eve@example.org', '0', Null, False, 19, -1, #2005-01-02#, -3.5, 5, "
                         "500, 3, 7)"),
            insert + QStringLiteral(
                         "(6, 'Finn', 'finn@example.org', '0', 'Tall', False, 40, 4, #1985-03-03#, 2, 6, "
                         "600, 4, 8)"),
            QStringLiteral("CREATE TABLE NoMail (Name TEXT(50), Email TEXT(100))"),
            QStringLiteral("INSERT INTO NoMail (Name, Email) VALUES ('Nobody', Null)"),
            QStringLiteral("INSERT INTO NoMail (Name, Email) VALUES ('Nemo', Null)"),
            QStringLiteral(
                "CREATE VIEW Customers AS SELECT Name, Email, Country FROM People WHERE Active = True"),
            QStringLiteral("CREATE TABLE MSysObjects (Name TEXT(50))"),
            QStringLiteral("CREATE TABLE msysNotes (Name TEXT(50))"),
        },
        error);
}
