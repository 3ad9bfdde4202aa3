#include "views/exportcopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace views {

namespace {

constexpr size_t kChunkSize = 64 * 1024;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : mFd(fd)
    { }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }

    int get() const { return mFd; }
    bool isOpen() const { return mFd >= 0; }
    // Hands the descriptor back so that the caller can check what close() reports.
    int release() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

CopyResult failure(QString reason)
{
    return CopyResult { false, std::move(reason) };
}

QString cannotRead(const QString &source, const QString &cause)
{
    return QStringLiteral("Cannot read the image file \"%1\": %2.").arg(source, cause);
}

QString cannotWrite(const QString &destination, const QString &cause)
{
    return QStringLiteral("Cannot write \"%1\": %2.").arg(destination, cause);
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CopyResult copyFileTo(const QByteArray &source, const QString &destination)
{
    const QString sourceName = QFile::decodeName(source);
    const QByteArray destinationPath = QFile::encodeName(destination);
    const QString itself
        = QStringLiteral("The destination \"%1\" is the image file itself; nothing was written.")
              .arg(destination);

    // A path holding a NUL byte would silently name a shorter, different path.
    if (source.isEmpty() || source.contains('\0'))
        return failure(QStringLiteral("The image file \"%1\" does not exist.").arg(sourceName));
    if (destinationPath.isEmpty() || destinationPath.contains('\0'))
        return failure(QStringLiteral("\"%1\" is not a valid file name.").arg(destination));

    // Non-blocking so that a FIFO named like a picture cannot hang the viewer; it is refused
    // below as not being a regular file.
    FileDescriptor input(openRetrying(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!input.isOpen()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return failure(QStringLiteral("The image file \"%1\" does not exist.").arg(sourceName));
        return failure(cannotRead(sourceName, systemMessage(error)));
    }
    struct stat sourceStat;
    if (::fstat(input.get(), &sourceStat) != 0)
        return failure(cannotRead(sourceName, systemMessage(errno)));
    if (S_ISDIR(sourceStat.st_mode))
        return failure(cannotRead(sourceName, systemMessage(EISDIR)));
    if (!S_ISREG(sourceStat.st_mode))
        return failure(cannotRead(sourceName, QStringLiteral("it is not a regular file")));

    // The shared lock keeps out writers for the length of the copy. It is advisory: only
    // programs that take an exclusive flock() before writing are held off, which is the most
    // Linux offers without mandatory locking.
    if (::flock(input.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return failure(QStringLiteral("The image file \"%1\" is being written by another program.")
                           .arg(sourceName));
    }

    // Comparing the files themselves catches every spelling: relative paths, "..", symbolic
    // and hard links. Checked before opening for writing so that a read-only source still gets
    // this explanation rather than a permission error.
    struct stat destinationStat;
    if (::stat(destinationPath.constData(), &destinationStat) == 0
        && sameFile(sourceStat, destinationStat)) {
        return failure(itself);
    }

    // Opened without O_TRUNC: nothing is lost until the opened file has been confirmed not to
    // be the source, in case the path was switched to it in the meantime.
    FileDescriptor output(openRetrying(
        destinationPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!output.isOpen())
        return failure(cannotWrite(destination, systemMessage(errno)));
    if (::fstat(output.get(), &destinationStat) != 0)
        return failure(cannotWrite(destination, systemMessage(errno)));
    if (sameFile(sourceStat, destinationStat))
        return failure(itself);
    if (!S_ISREG(destinationStat.st_mode))
        return failure(cannotWrite(destination, QStringLiteral("it is not a regular file")));
    if (::ftruncate(output.get(), 0) != 0)
        return failure(cannotWrite(destination, systemMessage(errno)));

    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(input.get(), buffer.data(), kChunkSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(cannotRead(sourceName, systemMessage(errno)));
        }
        if (count == 0)
            break;
        if (!writeAll(output.get(), buffer.constData(), size_t(count)))
            return failure(cannotWrite(destination, systemMessage(errno)));
    }

    // Some file systems only report a failed write when the file is closed. Not retried on
    // EINTR: Linux releases the descriptor either way.
    if (::close(output.release()) != 0)
        return failure(cannotWrite(destination, systemMessage(errno)));
    return CopyResult { true, QString() };
}

} // namespace views
