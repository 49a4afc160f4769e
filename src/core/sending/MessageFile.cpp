/*
 * Makes a file that is reachable only through its descriptor and reads it back by position.
 * create() removes the name before it builds the object, which then owns the descriptor until its
 * destructor closes it.
 */
#include "sending/MessageFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lw {

std::unique_ptr<MessageFile> MessageFile::create(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder ") + folder;
        return nullptr;
    }
    // mkostemp makes the file with mode 0600 and a name nobody else holds.
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("message-XXXXXX")));
    // The call replaces the XXXXXX inside name's own buffer, so name holds the real path that
    // unlink needs.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Cannot create a temporary file in ") + folder + QStringLiteral(" : ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    ::unlink(name.constData());
    return std::unique_ptr<MessageFile>(new MessageFile(fd));
}

MessageFile::~MessageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 MessageFile::read(qint64 offset, char* buffer, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        // A short read is continued: with 100 bytes wanted from offset 50 and 60 delivered, the
        // next call asks for 40 from 110.
        const ssize_t n = ::pread(m_fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace lw
