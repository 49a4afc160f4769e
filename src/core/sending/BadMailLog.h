#pragma once

#include <QDate>
#include <QString>

// The bad-mail log: one file per day in the program folder, one line per address that could
// not be sent to.
namespace lw {

// The program folder's "BadMail" + day and month ("ddMM") + ".log".
QString badMailLogPath(const QDate& day);

// The line logBadMail writes (without its line end). processed is the number of records the
// run has taken so far, so the failing record is number processed + 1.
//  - no explanation: "Empty or incorrect address : " and the address (which may be empty);
//  - an explanation and no address (the component reported a failure): the explanation,
//    " / Line in database is : " and the record's number;
//  - both (a status column that could not be written): the address text, a blank, the
//    explanation, and the record's number as above.
// Control characters become blanks, so one call stays one line.
QString badMailLine(const QString& address, const QString& explanation, qint32 processed);

// Appends the line, ended by CR LF, to today's log, creating the file when it is missing.
// False, with the reason, when the log cannot be written.
bool logBadMail(const QString& address, const QString& explanation, qint32 processed,
                QString* error = nullptr);

} // namespace lw
