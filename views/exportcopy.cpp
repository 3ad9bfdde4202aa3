#include "views/exportcopy.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// A write cut short (the disk filled up, the size limit was reached) reports no error; the next
// one fails and gives the reason.
bool writeAll(QSaveFile &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

void keepOwner(int fd, const struct stat &replaced)
{
    struct stat written;
    if (::fstat(fd, &written) != 0
        || (written.st_uid == replaced.st_uid && written.st_gid == replaced.st_gid))
        return;
    // Only the owner and root may do this; anyone else gets a file of their own, as any
    // program that saves by replacing does.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        [[maybe_unused]] const int groupOnly = ::fchown(fd, uid_t(-1), replaced.st_gid);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString proposedSaveName(const QByteArray &imagePath)
{
    const qsizetype cut = std::max(
        { imagePath.lastIndexOf('\\'), imagePath.lastIndexOf('/'), imagePath.lastIndexOf(':') });
    return QFile::decodeName(imagePath.mid(cut + 1));
}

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
    const bool replacing = ::stat(destinationPath.constData(), &destinationStat) == 0;
    if (replacing && sameFile(sourceStat, destinationStat))
        return failure(itself);
    // A device or a FIFO at the destination would otherwise be replaced by a plain file.
    if (replacing && S_ISDIR(destinationStat.st_mode))
        return failure(cannotWrite(destination, systemMessage(EISDIR)));
    if (replacing && !S_ISREG(destinationStat.st_mode))
        return failure(cannotWrite(destination, QStringLiteral("it is not a regular file")));

    // Written beside the destination under a temporary name and moved over it only once
    // complete and on disk: a copy that fails midway (a full disk, a size limit) leaves the
    // file it was to replace as it was, or no file at all. A symbolic link keeps pointing to
    // the replaced file. Only where the folder refuses the temporary file but the file itself
    // may be written is it written over in place, as a plain copy would: the one way to save
    // there, at the price that a copy failing midway leaves it cut short.
    QSaveFile output(destination);
    output.setDirectWriteFallback(true);
    // Unbuffered, so that each failure is seen, with its reason, where it happens.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(cannotWrite(destination, output.errorString()));
    // The replaced file's permissions are carried over by the save file; its owner and
    // group too where the system lets us.
    if (replacing)
        keepOwner(output.handle(), destinationStat);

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
        if (!writeAll(output, buffer.constData(), count))
            return failure(cannotWrite(destination, output.errorString()));
    }
    // Some file systems report a failed write only when the data reaches the disk; the
    // destination must not be replaced by a file that is not all there.
    if (::fsync(output.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return failure(cannotWrite(destination, systemMessage(errno)));
    if (!output.commit())
        return failure(cannotWrite(destination, output.errorString()));
    return CopyResult { true, QString() };
}

} // namespace views
