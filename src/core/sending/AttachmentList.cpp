#include "sending/AttachmentList.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "document/DocumentTextFile.h"
#include "sending/PlaceHolders.h"
#include "text/TextTable.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlRecord>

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

std::optional<QString> writeDynamicCopy(const QString& templatePath, const QString& folder,
                                        const QSqlRecord& record, const StatusLineSink& addStatusLine,
                                        QString* error)
{
    if (addStatusLine)
        addStatusLine(text::LoadResString(303));
    QDir().mkpath(folder); // failure shows when the copy is written

    QFile source(templatePath);
    if (!source.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Cannot read the dynamic attachment %1 : %2")
                        .arg(templatePath, source.errorString()));
        return std::nullopt;
    }
    const QString text = documentTextFromFileText(decodeTextFileBytes(source.readAll()));
    const QString merged = ReplacePlaceHolders(text, record, NullField::Keep);

    const QString target = folder + '/' + GetFileName(templatePath);
    QString writeError;
    if (!writeTextFile(target, merged + QStringLiteral("\r\n"), &writeError)) {
        fail(error, QStringLiteral("Cannot write the dynamic attachment %1 : %2").arg(target, writeError));
        return std::nullopt;
    }
    return target;
}

} // namespace

QString dynamicAttachmentFolder()
{
    return tempHtmFolder() + QStringLiteral("/Temp~Attachment");
}

void RemoveDynamicAttachments()
{
    QDir(dynamicAttachmentFolder()).removeRecursively();
}

std::optional<QString> GetMergedAttachmentPath(const QString& entry, const QSqlRecord& record, QString* error)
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

std::optional<QString> PrepareDynamicAttachment(const QString& templatePath, const QSqlRecord& record,
                                                const StatusLineSink& addStatusLine, QString* error)
{
    return writeDynamicCopy(templatePath, dynamicAttachmentFolder(), record, addStatusLine, error);
}

std::optional<QString> BuildAttachmentList(const QList<MailAttachment>& rows, bool isTest,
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
            path = row.path;
        } else if (row.isDynamic) {
            // Two templates of one name would overwrite each other's copy: the second one goes
            // into a folder of its own, so the recipient still sees both names.
            QString folder = dynamicAttachmentFolder();
            const QString name = GetFileName(row.path);
            for (int n = 2; copyNames.contains(folder + '/' + name); ++n)
                folder = dynamicAttachmentFolder() + '/' + QString::number(n);
            path = writeDynamicCopy(row.path, folder, record, addStatusLine, error);
            if (path)
                copyNames.insert(*path);
        } else if (row.isMerged) {
            path = GetMergedAttachmentPath(row.path, record, error);
        } else {
            path = row.path;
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
