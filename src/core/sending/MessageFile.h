#pragma once

#include <QString>

#include <memory>

namespace lw {

// A composed message kept in a private file instead of memory, for messages whose attachments
// would make memory grow with their size. The file is made only readable and writable by its
// owner (0600) and loses its name as soon as it is open: nothing is left behind, even by a
// program that is killed, and its space is given back when the last holder lets it go.
class MessageFile
{
public:
    // A new empty file in the folder (created when missing); nothing, with the reason in *error,
    // when none can be made there.
    static std::unique_ptr<MessageFile> create(const QString& folder, QString* error);
    ~MessageFile();
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    int descriptor() const { return m_fd; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }

    // Up to length bytes from offset; fewer only at the end of the file; -1 on a read error.
    // Safe from any thread: it moves no shared file position.
    qint64 read(qint64 offset, char* buffer, qint64 length) const;

private:
    explicit MessageFile(int fd) : m_fd(fd) {}

    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace lw
