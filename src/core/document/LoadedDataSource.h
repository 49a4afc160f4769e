#pragma once

#include <QString>

namespace lw {

struct MailDocumentData;

// What a document window does with the data source of a document it has just read, once the
// database test has run on it (its result: "0;" and the count of selected addresses, "-1;" or
// "-2;" and the engine's text). The condition always stays in the document: a document whose
// condition selects nobody today, or whose database is out of reach, must not come back
// unfiltered, or its next mailing would go to the whole table.
struct LoadedDataSource
{
    // The test succeeded: show the description, the condition mark and the field list.
    bool isShown = false;
    // The description: source file name, table and e-mail field, one per line.
    QString caption;
    // Not empty when the user must be told about the kept condition; warningTitle may be
    // empty (the program's own title).
    QString warning;
    QString warningTitle;

    static LoadedDataSource fromTestResult(const MailDocumentData& doc, const QString& testResult);
};

} // namespace lw
