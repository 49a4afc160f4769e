#pragma once

#include <QDate>
#include <QString>

// Every document window owns one working copy of its body in the temporary folder, named after
// the day: temp~MMdd.htm, or temp~MMdd_N.htm when that name is taken. The preview shows it and
// the EML preview writes its twin beside it.
namespace lw::workingcopy {

// Picks and reserves a free name in the folder for the day. A name is free when its file is
// missing or empty and no open document holds it; the reservation lasts until release(), so
// two documents never share a working copy even before either has written it. Empty when all
// 1001 names are taken.
QString reserve(const QString& folder, const QDate& day);
void release(const QString& path);
bool isReserved(const QString& path);

// The EML twin of a working copy: the same path with its extension replaced by ".eml".
QString emlTwin(const QString& path);

// Deletes the old working copies in the folder: files named "temp~..." whose 6th to 9th
// characters are not the day as MMdd. Today's copies, names that start otherwise ("Temp~...",
// colour pages), folders, and the copies and twins of open documents are kept. Only regular
// files go, read-only ones too, and their mode is never touched; a link or special file stays,
// and a folder that is a link, or leads out of the program folder through one, is left as it
// is. Failures are skipped. Returns how many files were deleted.
int deleteOldFiles(const QString& folder, const QDate& today);

} // namespace lw::workingcopy
