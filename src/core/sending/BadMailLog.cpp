/*
 * Builds the text for one failed address and appends it to the current day's log. The file is
 * opened and closed again within each call, so a failure is reported for the very line it
 * concerns.
 */
#include "sending/BadMailLog.h"

#include "common/ProgramFolder.h"
#include "common/SafeFile.h"
#include "common/TextFile.h"
#include "sending/MailAddress.h"
#include "text/TextTable.h"

#include <QFile>

namespace lw {

// The name has no year: 5 March gives BadMail0503.log, and a file still there from an earlier year
// is appended to.
QString badMailLogPath(const QDate& day)
{
    return programFile(QStringLiteral("BadMail") + day.toString(QStringLiteral("ddMM")) +
                       QStringLiteral(".log"));
}

QString badMailLine(const QString& address, const QString& explanation, qint32 processed)
{
    // With 4 records processed the line names record 5; the sum is made in 64 bits, as 2147483647
    // + 1 would overflow qint32.
    QString line;
    if (explanation.isEmpty())
        line = text::loadText(195) + address;
    else if (address.isEmpty())
        line = explanation + QStringLiteral(" / Line in database is : ") +
               QString::number(qint64(processed) + 1);
    else
        line = address + ' ' + explanation + QStringLiteral(" / Line in database is : ") +
               QString::number(qint64(processed) + 1);
    // Done before logBadMail adds CR LF, which would otherwise be blanked too.
    return withoutControlCharacters(line);
}

bool logBadMail(const QString& address, const QString& explanation, qint32 processed, QString* error)
{
    ensureProgramFolder();
    QFile log;
    if (!openOwnFile(log, badMailLogPath(QDate::currentDate()), QIODevice::WriteOnly | QIODevice::Append,
                     error))
        return false;
    const QByteArray bytes =
        encodeTextFileText(badMailLine(address, explanation, processed) + QStringLiteral("\r\n"));
    // The line sits in the file's buffer until it is flushed: a full disk shows only then.
    if (log.write(bytes) != bytes.size() || !log.flush()) {
        if (error)
            *error = log.errorString();
        return false;
    }
    // Closing can fail as well, so the error state is read after it.
    log.close();
    if (log.error() != QFileDevice::NoError) {
        if (error)
            *error = log.errorString();
        return false;
    }
    return true;
}

} // namespace lw
