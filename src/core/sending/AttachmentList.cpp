#include "sending/AttachmentList.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/SafeFile.h"
#include "common/TextFile.h"
#include "sending/PlaceHolders.h"
#include "settings/Registry.h"
#include "text/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlRecord>

#include <sys/stat.h>
#include <unistd.h>

namespace lw {

namespace {

// The component takes the list as one ";"-joined text: a path holding ";" would be cut in two.
constexpr QChar kListDelimiter = ';';

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// A folder as the system resolves it (links and "..") when it exists, else as written.
QString resolvedFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

bool isWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Why a file named by a recipient's record may not be attached: it lies where the program
// keeps its secrets (the settings and their key, Config.zk with the account) or is a view
// of the system rather than a file; empty when none of these.
QString refusedFolderReason(const QString& canonicalPath, const QString& path)
{
    if (isWithin(canonicalPath, resolvedFolder(QFileInfo(registryFilePath()).absolutePath())))
        return QStringLiteral("The attachment lies in the program's settings folder and is not sent : ") +
               path;
    if (isWithin(canonicalPath, resolvedFolder(programFolder())))
        return QStringLiteral("The attachment lies in the program folder and is not sent : ") + path;
    for (const QString& system : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")}) {
        if (isWithin(canonicalPath, system))
            return QStringLiteral("The attachment lies in the system folder %1 and is not sent : %2")
                .arg(system, path);
    }
    return QString();
}

// What makes a dynamic attachment too large: the template file itself, the copy it gives once its
// lines end with CR LF (with no recipient's values in it yet), or the copy merged with a
// recipient's values.
enum class TooLarge
{
    Template,
    Copy,
    Merged,
};

QString tooLargeReason(const QString& templatePath, TooLarge what)
{
    QString how;
    if (what == TooLarge::Copy)
        how = QStringLiteral(", as each recipient's copy is written (in UTF-8, every line ended by CR LF),");
    else if (what == TooLarge::Merged)
        how = QStringLiteral(", merged with this recipient's values,");
    return QStringLiteral(
               "The dynamic attachment %1%2 is larger than %3 MB, more than mail servers take in one "
               "message, so it is not sent")
        .arg(templatePath, how)
        .arg(kDynamicAttachmentLimit / (1024 * 1024));
}

// The template's text as every copy is made from it: read as text, its lines joined with CR LF
// and the break after the last one dropped. No value, with the reason, when the file is refused,
// cannot be read or is larger than kDynamicAttachmentLimit.
std::optional<QString> readDynamicTemplate(const QString& templatePath, QString* error)
{
    if (!checkAttachmentFile(templatePath, AttachmentOrigin::Document, error))
        return std::nullopt;
    bool cut = false;
    QString readError;
    const std::optional<QByteArray> bytes =
        readRegularFile(templatePath, kDynamicAttachmentLimit, &cut, &readError);
    if (!bytes) {
        fail(error,
             QStringLiteral("Cannot read the dynamic attachment %1 : %2").arg(templatePath, readError));
        return std::nullopt;
    }
    if (cut) {
        fail(error, tooLargeReason(templatePath, TooLarge::Template));
        return std::nullopt;
    }
    // Every line break of the template becomes CR LF: a template written on this system ends its
    // lines with LF alone.
    return documentTextFromFileText(withCrLf(decodeTextFileBytes(*bytes)));
}

// The bytes a copy of the text takes in the file written for the recipient: its last line ends
// with CR LF as well.
qint64 copySize(const QString& text)
{
    return encodeTextFileText(text).size() + 2;
}

std::optional<QString> writeDynamicCopy(const QString& templatePath, const QString& folder,
                                        const QSqlRecord& record, const StatusLineSink& addStatusLine,
                                        QString* error)
{
    if (addStatusLine)
        addStatusLine(text::loadText(303));
    const std::optional<QString> text = readDynamicTemplate(templatePath, error);
    if (!text)
        return std::nullopt;
    // The merged values' line breaks become CR LF too. The copy is measured as the check before
    // the run measures the template, so a template it let through gives every recipient a copy
    // within the limit unless the values make it larger.
    const QString merged = withCrLf(replacePlaceHolders(*text, record, NullField::Keep));
    if (copySize(merged) > kDynamicAttachmentLimit) {
        fail(error,
             tooLargeReason(templatePath,
                            copySize(*text) > kDynamicAttachmentLimit ? TooLarge::Copy : TooLarge::Merged));
        return std::nullopt;
    }

    QDir().mkpath(folder); // failure shows when the copy is written
    const QString target = folder + '/' + fileNameOf(templatePath);
    QString writeError;
    if (!writeTextFile(target, merged + QStringLiteral("\r\n"), &writeError)) {
        fail(error, QStringLiteral("Cannot write the dynamic attachment %1 : %2").arg(target, writeError));
        return std::nullopt;
    }
    return target;
}

} // namespace

std::optional<QString> checkAttachmentFile(const QString& path, AttachmentOrigin origin, QString* error)
{
    // A record's path has its links and ".." resolved, so neither can lead the folder checks
    // astray. The document's own attachments are the user's choice: the system follows their
    // links as it reads them, once per message rather than component by component.
    QString canonical = path;
    if (origin == AttachmentOrigin::Record) {
        canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty()) {
            fail(error, QStringLiteral("Attachment not found : %1").arg(path));
            return std::nullopt;
        }
        const QString reason = refusedFolderReason(canonical, path);
        if (!reason.isEmpty()) {
            fail(error, reason);
            return std::nullopt;
        }
    }
    struct stat info;
    if (::stat(QFile::encodeName(canonical).constData(), &info) != 0) {
        fail(error, QStringLiteral("Attachment not found : %1").arg(path));
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        fail(error, QStringLiteral("The attachment is a folder, not a file : %1").arg(path));
        return std::nullopt;
    }
    // A pipe, a socket or a device has no end to read to, or is no document at all.
    if (!S_ISREG(info.st_mode)) {
        fail(error, QStringLiteral("The attachment is not a regular file : %1").arg(path));
        return std::nullopt;
    }
    if (::access(QFile::encodeName(canonical).constData(), R_OK) != 0) {
        fail(error, QStringLiteral("The attachment cannot be read : %1").arg(path));
        return std::nullopt;
    }
    return path;
}

QString dynamicAttachmentFolder()
{
    return tempHtmFolder() + QStringLiteral("/Temp~Attachment");
}

void removeDynamicAttachments()
{
    // Only the program's own copies go: a link in the folder's place goes itself, and what it,
    // or a link above it, leads to stays.
    const QString folder = dynamicAttachmentFolder();
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    else if (folderLinkRefusal(folder).isEmpty())
        QDir(folder).removeRecursively();
}

QString dynamicTemplateRefusal(const QList<MailAttachment>& rows)
{
    for (const MailAttachment& row : rows) {
        if (!row.isDynamic || row.isMerged)
            continue;
        // The copy each recipient would get if the template held no place-holder: the limit
        // of every copy is measured on the same bytes.
        QString error;
        const std::optional<QString> text = readDynamicTemplate(row.path, &error);
        if (!text)
            return error;
        if (copySize(*text) > kDynamicAttachmentLimit)
            return tooLargeReason(row.path, TooLarge::Copy);
    }
    return {};
}

std::optional<QString> mergedAttachmentPath(const QString& entry, const QSqlRecord& record, QString* error)
{
    QString name = entry;
    name.remove('[').remove(']');
    name = name.trimmed();
    const int index = record.indexOf(name);
    // indexOf ignores letter case; the merge does not.
    if (index < 0 || record.fieldName(index) != name) {
        fail(error, QStringLiteral("The recipients table has no field %1 for the attachment").arg(name));
        return std::nullopt;
    }
    const QString path = record.isNull(index) ? QString() : record.value(index).toString().trimmed();
    if (path.isEmpty()) {
        fail(error, QStringLiteral("No attachment in the field %1 for this recipient").arg(name));
        return std::nullopt;
    }
    return path;
}

std::optional<QString> prepareDynamicAttachment(const QString& templatePath, const QSqlRecord& record,
                                                const StatusLineSink& addStatusLine, QString* error)
{
    return writeDynamicCopy(templatePath, dynamicAttachmentFolder(), record, addStatusLine, error);
}

std::optional<QString> makeAttachmentList(const QList<MailAttachment>& rows, bool isTest,
                                           const QSqlRecord& record, const StatusLineSink& addStatusLine,
                                           QString* error)
{
    QStringList paths;
    QSet<QString> copyNames;
    for (const MailAttachment& row : rows) {
        std::optional<QString> path;
        if (isTest) {
            if (row.isMerged)
                continue;
            path = checkAttachmentFile(row.path, AttachmentOrigin::Document, error);
        } else if (row.isDynamic) {
            // Two templates of one name would overwrite each other's copy: the second one goes
            // into a folder of its own, so the recipient still sees both names.
            QString folder = dynamicAttachmentFolder();
            const QString name = fileNameOf(row.path);
            for (int n = 2; copyNames.contains(folder + '/' + name); ++n)
                folder = dynamicAttachmentFolder() + '/' + QString::number(n);
            path = writeDynamicCopy(row.path, folder, record, addStatusLine, error);
            if (path)
                copyNames.insert(*path);
        } else if (row.isMerged) {
            path = mergedAttachmentPath(row.path, record, error);
            if (path)
                path = checkAttachmentFile(*path, AttachmentOrigin::Record, error);
        } else {
            path = checkAttachmentFile(row.path, AttachmentOrigin::Document, error);
        }
        if (!path)
            return std::nullopt;
        if (path->contains(kListDelimiter)) {
            fail(error, QStringLiteral("An attachment path holds \";\" : %1").arg(*path));
            return std::nullopt;
        }
        paths << *path;
    }
    return paths.join(kListDelimiter);
}

} // namespace lw
