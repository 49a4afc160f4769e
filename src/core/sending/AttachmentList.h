#pragma once

#include "document/MailAttachment.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QSqlRecord;

// The attachments of one message: the document's rows resolved for the current recipient.
namespace lw {

// Adds a line to the sending window's status list.
using StatusLineSink = std::function<void(const QString& line)>;

// Where an attachment's path comes from: typed into the document by its author, or taken from
// a recipient's record (a merged row), which often comes from outside.
enum class AttachmentOrigin
{
    Document,
    Record,
};

// The path when it names a regular file that can be read; no value, with the reason, when it
// is missing, a folder, a pipe or a device, or cannot be read. A path from a record is also
// refused inside the program folder, the settings folder (with the key of the stored
// passwords), /proc, /sys and /dev, links and ".." resolved first.
std::optional<QString> checkAttachmentFile(const QString& path, AttachmentOrigin origin,
                                           QString* error = nullptr);

// The largest dynamic attachment, as its template and as each recipient's merged copy. Mail
// servers refuse messages beyond a limit of their own: 10 MB is Postfix's default
// (message_size_limit) and the lowest in common use. A text attachment grows by more than a
// third when it is encoded for mail (base64 and its line ends), so 7 MB of it come to about
// 10 MB.
constexpr qint64 kDynamicAttachmentLimit = 7 * 1024 * 1024;

// Why a mass mailing with these rows cannot start, naming the file: a dynamic row's template is
// missing, no regular file, cannot be read, or it or the copy it gives with no values merged (as
// prepareDynamicAttachment writes it) is larger than kDynamicAttachmentLimit. Empty when every
// template can be merged.
QString dynamicTemplateRefusal(const QList<MailAttachment>& rows);

// TempHtmFile/Temp~Attachment: the merged copies of dynamic attachments.
QString dynamicAttachmentFolder();
// Deletes that folder with everything in it, at the end of a run. Failures are ignored.
void removeDynamicAttachments();

// The paths of the message's attachments, in row order, joined by ";"; empty for none.
//  - test message: merged rows are left out, a dynamic row sends its template as it is;
//  - mass mailing: a dynamic row sends its copy merged with the record, a merged row the file
//    named by the record's field, any other row its file.
// No value, with the reason, when a row cannot be resolved for this recipient (missing field,
// no path in the field, unreadable template, copy not written) or its file is refused by
// checkAttachmentFile: the recipient's message must not go out without its own attachment.
std::optional<QString> makeAttachmentList(const QList<MailAttachment>& rows, bool isTest,
                                           const QSqlRecord& record, const StatusLineSink& addStatusLine,
                                           QString* error = nullptr);

// The path that a merged entry ("[field]") names for this record: the field's value, the
// brackets taken out of the entry and blanks around the name ignored. No value when the record
// has no such field or the field holds no path.
std::optional<QString> mergedAttachmentPath(const QString& entry, const QSqlRecord& record,
                                               QString* error = nullptr);

// Writes the record's copy of a dynamic template into the dynamic-attachment folder, under the
// template's file name (replacing the previous recipient's copy), and gives its path. The
// template is read as text, at most kDynamicAttachmentLimit of it, and a larger template or
// copy (its bytes as written) is refused by name; every place-holder of a field is replaced by the field's
// value, except that a Null value leaves its place-holder. The copy ends every line with CR LF, whatever line
// ends the template and the values had, the last line included. Adds "Prepare dynamic attachments ..." to the
// status list first.
std::optional<QString> prepareDynamicAttachment(const QString& templatePath, const QSqlRecord& record,
                                                const StatusLineSink& addStatusLine,
                                                QString* error = nullptr);

} // namespace lw
