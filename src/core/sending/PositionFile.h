#pragma once

#include <QDate>
#include <QString>

// The position file of a run: how many recipient records the run has taken, so that a run cut
// short can be followed up by hand.
namespace lw {

// The program folder's "CurrentPos_" + the day as ddMM + ".log".
QString positionFilePath(const QDate& day);

// Rewrites the file whole with its one line, "Current position in database is : " and the
// number, ended by CR LF. False, with the reason, when it was not written.
bool writePositionFile(const QString& path, qint32 processed, QString* error = nullptr);

} // namespace lw
