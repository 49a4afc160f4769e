#pragma once

#include <QHash>
#include <QMimeDatabase>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace lw {

// The attachments of the messages of one run, as the mail component last read them: the type
// of each file and, for a small one, its encoded content. A file attached to every message is
// then read and encoded once rather than once per message; it is read again as soon as it is
// no longer the file that was read (another size, another time of change, another file under
// the same path), and every time while it has just changed, as a change within the file
// system's clock tick would not show.
class AttachmentCache
{
public:
    struct Attachment
    {
        QString contentType;
        std::shared_ptr<const std::string> encoded; // nothing when not asked for
        std::optional<std::string> charset;         // a text type's, as mime::textCharset gives it
    };

    // The file's type (with a text type's charset), and its encoded content when encode is set;
    // nothing, with the reason, when the file cannot be read.
    std::optional<Attachment> get(const QString& path, bool encode, QString* error);
    // Lets go of every file not asked for since the last call: the files of one message stay
    // until the next one is composed.
    void keepOnlyUsed();
    void clear() { m_files.clear(); }

private:
    struct FileState
    {
        qint64 device = 0, inode = 0, size = 0;
        qint64 modifiedNs = 0, changedNs = 0;
        friend bool operator==(const FileState&, const FileState&) = default;
    };
    struct Entry
    {
        FileState state;
        bool isSettled = false; // changed long enough before it was read to be kept
        Attachment attachment;
        bool isUsed = false;
    };

    QHash<QString, Entry> m_files;
    QMimeDatabase m_types;
};

} // namespace lw
