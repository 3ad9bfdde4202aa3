#include "catalogue/privatecopy.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace catalogue {

namespace {

struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    { }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

bool exists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// A producer that writes makes a log or a rollback journal beside the catalogue first.
bool beingWritten(const QByteArray &source)
{
    return exists(source + "-wal") || exists(source + "-journal");
}

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool readAll(int fd, char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

enum class Copied
{
    Whole,
    Changed,
    Failed
};

// Copies the first `size` bytes, then reads the source a second time against the copy: a
// write that landed during the copy shows as a difference, even within one tick of the clock
// that stamps the file's times.
Copied copyChecked(int in, int out, off_t size)
{
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk);
    for (off_t offset = 0; offset < size; offset += off_t(kChunk)) {
        const size_t length = size_t(std::min<off_t>(off_t(kChunk), size - offset));
        if (!readAll(in, buffer.data(), length, offset))
            return errno == 0 ? Copied::Changed : Copied::Failed;
        if (!writeAll(out, buffer.data(), length))
            return Copied::Failed;
    }
    std::vector<char> copied(kChunk);
    for (off_t offset = 0; offset < size; offset += off_t(kChunk)) {
        const size_t length = size_t(std::min<off_t>(off_t(kChunk), size - offset));
        if (!readAll(in, buffer.data(), length, offset))
            return errno == 0 ? Copied::Changed : Copied::Failed;
        if (!readAll(out, copied.data(), length, offset))
            return Copied::Failed;
        if (std::memcmp(buffer.data(), copied.data(), length) != 0)
            return Copied::Changed;
    }
    return Copied::Whole;
}

} // namespace

// A read-only bind mount of a writable file system is written through its other mounts, so
// the file system itself must be read-only: its superblock options in the mount table.
bool onReadOnlyMount(const QByteArray &path)
{
    struct statvfs info;
    if (::statvfs(path.constData(), &info) != 0 || (info.f_flag & ST_RDONLY) == 0)
        return false;
    struct statx mount = {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &mount) != 0
        || (mount.stx_mask & STATX_MNT_ID) == 0)
        return false;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "<id> <parent> <major:minor> <root> <mount point> <options> [fields] - <type> <source>
    // <superblock options>"
    const QByteArray id = QByteArray::number(quint64(mount.stx_mnt_id)) + ' ';
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        if (!line.startsWith(id))
            continue;
        const QList<QByteArray> fields = line.trimmed().split(' ');
        return fields.size() >= 3 && fields.last().split(',').contains("ro");
    }
    return false;
}

QByteArray PrivateCopy::take(const QByteArray &source)
{
    remove();
    Descriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat before;
    if (in.fd < 0 || ::fstat(in.fd, &before) != 0)
        return "cannot read the catalogue: " + QByteArray(std::strerror(errno));

    // TMPDIR as given: a folder that does not exist is reported, never replaced by another.
    QByteArray temporary = qgetenv("TMPDIR");
    if (temporary.isEmpty())
        temporary = "/tmp";
    QByteArray folder = temporary + "/vrellindb-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return "cannot make a private copy of the catalogue in " + temporary + ": "
            + std::strerror(errno);
    mFolder = folder;
    mPath = folder + "/tarsklevels.db";

    // A producer's transactions are short: a few tries a little apart get between them.
    constexpr int kTries = 5;
    int failure = 0;
    for (int attempt = 0; attempt < kTries && failure == 0; ++attempt) {
        if (attempt > 0)
            ::usleep(useconds_t(50000 * attempt));
        if (beingWritten(source) || ::fstat(in.fd, &before) != 0)
            continue;
        Descriptor out(::open(mPath.constData(),
            O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
        if (out.fd < 0) {
            failure = errno;
            break;
        }
        errno = 0;
        const Copied copied = copyChecked(in.fd, out.fd, before.st_size);
        if (copied == Copied::Failed) {
            failure = errno != 0 ? errno : EIO;
            break;
        }
        struct stat after;
        if (copied == Copied::Whole && ::fstat(in.fd, &after) == 0 && sameState(before, after)
            && !beingWritten(source))
            return {};
    }
    remove();
    if (failure != 0)
        return "cannot make a private copy of the catalogue in " + temporary + ": "
            + std::strerror(failure);
    return "the catalogue kept changing while a private copy of it was being made";
}

void PrivateCopy::remove()
{
    if (!mPath.isEmpty())
        ::unlink(mPath.constData());
    if (!mFolder.isEmpty())
        ::rmdir(mFolder.constData());
    mPath.clear();
    mFolder.clear();
}

} // namespace catalogue
