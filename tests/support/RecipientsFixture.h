#pragma once

#include <QString>
#include <QStringList>

// Small recipients databases for tests, made through the program's own database layer from
// statements in the desktop dialect it speaks (TEXT(n), YESNO, MEMO, #dates#, True/False).
class RecipientsFixture
{
public:
    // Creates the file and runs the statements in order. False, with the error, when the file
    // exists already or a statement fails.
    static bool build(const QString& path, const QStringList& statements, QString* error = nullptr);
    // The same through a connection of another SQLite tool: its own column types and
    // collations, NOCASE indexes ordered by the engine's own NOCASE, and statements in SQLite's
    // dialect, run in one transaction. The file may exist already.
    static bool buildAsOtherTool(const QString& path, const QStringList& statements, QString* error = nullptr);

    // A database with:
    //  - People: one field of every type the recipients side names, and six rows:
    //      Ann   ann@example.org   NO  Active  Age 34  Born 1990-05-01
    //      Bob   bob@example.org   FR  -       Age 51  Born 1972-12-31  Notes with an apostrophe
    //      Cleo  (Null address)    NO  Active  (Null age)
    //      Dan   (empty address)   DE  -       Age 28
    //      Eve   eve@example.org   0   -       Age 19  (Null notes)
    //      Finn  finn@example.org  0   -       Age 40
    //    so 5 records have an address that is not Null;
    //  - NoMail: two rows, both without an address;
    //  - Customers: a view of the active People (Ann and Cleo);
    //  - MSysObjects and msysNotes: tables named like the desktop engine's system tables.
    static bool buildPeople(const QString& path, QString* error = nullptr);
};
