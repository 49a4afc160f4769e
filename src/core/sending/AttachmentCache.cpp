#include "sending/AttachmentCache.h"

#include "sending/MimeComposer.h"

#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <sys/stat.h>

namespace lw {

namespace {

// A file changed this recently may change again within the same tick of the file system's
// clock without its times showing it: it is read again each time until it is older.
constexpr qint64 kSettleNs = 2'000'000'000;

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

std::optional<AttachmentCache::Attachment> AttachmentCache::get(const QString& path, bool encode,
                                                                QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // The time before the file is looked at: anything changed after it is read again.
    const qint64 readNs = nowNs();
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0) {
        m_files.remove(path);
        *error = QStringLiteral("Attachment not found : ") + path;
        return std::nullopt;
    }
    const FileState state{qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                          nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    auto found = m_files.find(path);
    if (found != m_files.end() && found->isSettled && found->state == state &&
        (!encode || found->attachment.encoded)) {
        found->isUsed = true;
        return found->attachment;
    }

    Entry entry;
    entry.state = state;
    entry.isSettled = readNs - std::max(state.modifiedNs, state.changedNs) > kSettleNs;
    entry.isUsed = true;
    entry.attachment.contentType = m_types.mimeTypeForFile(QFileInfo(path)).name();
    if (entry.attachment.contentType.startsWith(QLatin1String("text/"))) {
        std::string charsetError;
        entry.attachment.charset = mime::textCharset(name.toStdString(), &charsetError);
        if (!entry.attachment.charset) {
            m_files.remove(path);
            *error = QString::fromStdString(charsetError);
            return std::nullopt;
        }
    }
    if (encode) {
        std::string encodeError;
        entry.attachment.encoded = mime::encodeAttachment(name.toStdString(), &encodeError);
        if (!entry.attachment.encoded) {
            m_files.remove(path);
            *error = QString::fromStdString(encodeError);
            return std::nullopt;
        }
    }
    return (m_files[path] = std::move(entry)).attachment;
}

void AttachmentCache::keepOnlyUsed()
{
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (!it->isUsed) {
            it = m_files.erase(it);
        } else {
            it->isUsed = false;
            ++it;
        }
    }
}

} // namespace lw
