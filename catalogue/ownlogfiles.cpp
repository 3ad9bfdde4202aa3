/*
 * Remembers the catalogue's own log and index by device and inode, through a descriptor held on
 * their folder that record takes right after the connection first reads the catalogue.
 * catalogueMoved checks whether the catalogue's path still leads to the recorded file. After the
 * connection is closed, removeUnused looks the two files up again in that folder, by inode if they
 * were renamed. It unlinks them only when the log has no frames and the index can be write-locked.
 * forget closes the folder and clears what was recorded, and recorded() then turns false.
 */
#include "catalogue/ownlogfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace catalogue {

namespace {

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

void OwnLogFiles::record(const QByteArray &databasePath)
{
    forget();
    // The *at calls below all go through this descriptor, so they keep reaching the same folder
    // even if the folder is later renamed.
    const int folder = ::open(folderOf(databasePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const auto identify = [folder](const QByteArray &name, Identity &identity) {
        struct stat info;
        // A symbolic link, or anything other than a regular file, counts as unknown and stops the
        // whole record.
        identity.known = ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode);
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity.known;
    };
    mDatabasePath = databasePath;
    mWalName = baseName(databasePath) + "-wal";
    mShmName = baseName(databasePath) + "-shm";
    // The catalogue, its log and its index must all exist as regular files. If any one is missing,
    // the folder is closed and mFolder stays -1, so recorded() is false and both catalogueMoved
    // and removeUnused do nothing.
    if (!identify(baseName(databasePath), mDatabase) || !identify(mWalName, mWal)
        || !identify(mShmName, mShm)) {
        ::close(folder);
        mWal = mShm = mDatabase = Identity();
        return;
    }
    mFolder = folder;
}

bool OwnLogFiles::catalogueMoved() const
{
    if (!recorded())
        return false;
    struct stat info;
    // A stat that fails, as when the catalogue has been deleted, also counts as moved.
    return ::stat(mDatabasePath.constData(), &info) != 0 || info.st_dev != mDatabase.device
        || info.st_ino != mDatabase.inode;
}

// The name the file has now: its own, else the entry of the folder that holds that inode.
QByteArray OwnLogFiles::findName(const QByteArray &name, const Identity &identity) const
{
    const auto isIt = [this, &identity](const char *entry) {
        struct stat info;
        return ::fstatat(mFolder, entry, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_dev == identity.device && info.st_ino == identity.inode;
    };
    if (isIt(name.constData()))
        return name;
    const int listing = ::openat(mFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return {};
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return {};
    }
    QByteArray found;
    while (const dirent *entry = ::readdir(dir)) {
        // The inode in the entry is compared first, so only a likely entry is stat'ed. isIt then
        // confirms the device and that it is a regular file.
        if (entry->d_ino == identity.inode && isIt(entry->d_name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void OwnLogFiles::removeUnused() const
{
    if (!recorded())
        return;
    const QByteArray wal = findName(mWalName, mWal);
    const QByteArray shm = findName(mShmName, mShm);
    // A log that cannot be found in the folder is not checked for size; the index is still handled
    // below.
    if (!wal.isEmpty()) {
        struct stat info;
        // Frames in the log are another program's writes.
        if (::fstatat(mFolder, wal.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || info.st_size != 0)
            return;
    }
    if (!shm.isEmpty()) {
        // Every connection holds a read lock on its index; taking a write lock on the whole
        // file proves there is none, and keeps a new one out until the files are gone.
        const int fd = ::openat(mFolder, shm.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return;
        struct stat info;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The identity check makes sure the lock is taken on the recorded index and not on another
        // file that now has its name. The zeroed lock length covers the whole file, and F_SETLK
        // fails at once rather than waiting.
        const bool unused = ::fstat(fd, &info) == 0 && info.st_dev == mShm.device
            && info.st_ino == mShm.inode && ::fcntl(fd, F_SETLK, &lock) == 0;
        if (unused) {
            if (!wal.isEmpty())
                ::unlinkat(mFolder, wal.constData(), 0);
            ::unlinkat(mFolder, shm.constData(), 0);
        }
        ::close(fd);
    } else if (!wal.isEmpty()) {
        ::unlinkat(mFolder, wal.constData(), 0);
    }
}

void OwnLogFiles::forget()
{
    if (mFolder >= 0)
        ::close(mFolder);
    mFolder = -1;
    mDatabasePath.clear();
    mDatabase = mWal = mShm = Identity();
}

} // namespace catalogue
