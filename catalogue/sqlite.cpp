#include "catalogue/sqlite.h"

#include "base/error.h"
#include "catalogue/privatecopy.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using base::Error;

namespace catalogue {

namespace {

bool pathExists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

bool isEmptyFile(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Asked with the effective user, the one the files are opened as.
bool folderWritable(const QByteArray &path)
{
    return ::faccessat(AT_FDCWD, folderOf(path).constData(), W_OK, AT_EACCESS) == 0;
}

// Bytes 18 and 19 of the header are 2 for a catalogue in write-ahead-log mode.
bool inWalMode(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char header[20];
    const bool read = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    return read && header[18] == 2 && header[19] == 2;
}

// The file name as an SQLite URI, every byte outside the unreserved set escaped.
QByteArray fileUri(const QByteArray &path, const char *query)
{
    return "file:" + path.toPercentEncoding("/") + '?' + query;
}

void configure(sqlite3 *db)
{
    sqlite3_extended_result_codes(db, 0);
    // Closing would otherwise fold a write-ahead log left by the producer into the catalogue,
    // changing its bytes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// Reads the schema, which any first statement would do.
bool readable(sqlite3 *db)
{
    return sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

// The connections open in this process. When the process ends without unwinding (the display
// server went away and the toolkit called exit()), they are still closed, so that the files a
// connection made are removed as on a normal close.
std::vector<Connection *> &openConnections()
{
    static std::vector<Connection *> connections;
    static const bool registered = [] {
        std::atexit(closeOpenConnections);
        return true;
    }();
    (void)registered;
    return connections;
}

} // namespace

void closeOpenConnections()
{
    while (!openConnections().empty()) {
        Connection *connection = openConnections().back();
        sqlite3 *db = connection->handle();
        // Nothing will read these statements again: the process is ending.
        while (sqlite3_stmt *stmt = sqlite3_next_stmt(db, nullptr))
            sqlite3_finalize(stmt);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        connection->close();
    }
}

void Connection::open()
{
    if (mDb)
        return;
    const QByteArray wal = mDatabaseName + "-wal";
    mLogFilesExisted = pathExists(wal) || pathExists(mDatabaseName + "-shm");
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        mDatabaseName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK) {
        const QByteArray message
            = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray(sqlite3_errstr(rc));
        throw Error(mName + " : " + message);
    }
    configure(db);
    mReadOnly = false;

    // A write-ahead-log catalogue needs its log and index beside it; where they cannot be made,
    // the engine can still read the catalogue as an unchanging file. That is only sound when no
    // log exists (it would hold committed pages) and no rollback journal either (a crashed
    // producer's half-written transaction), and when no one can change the file while it is
    // read: on a read-only mount the file itself, elsewhere a private copy of it. Anything else
    // keeps the read-write connection, so its failure is reported as before.
    const bool storageReadOnly
        = sqlite3_db_readonly(db, "main") == 1 || !folderWritable(mDatabaseName);
    if (storageReadOnly && !readable(db)) {
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if ((code == SQLITE_READONLY || code == SQLITE_CANTOPEN) && !pathExists(wal)
            && !pathExists(mDatabaseName + "-journal") && inWalMode(mDatabaseName)) {
            PrivateCopy copy;
            if (!onReadOnlyMount(mDatabaseName)) {
                const QByteArray failure = copy.take(mDatabaseName);
                if (!failure.isEmpty())
                    throw Error(mName + " : " + failure);
            }
            const QByteArray &unchangingPath = copy.path().isEmpty() ? mDatabaseName : copy.path();
            sqlite3 *unchanging = nullptr;
            const int readOnlyRc
                = sqlite3_open_v2(fileUri(unchangingPath, "immutable=1").constData(), &unchanging,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            DatabaseHandle readOnlyHandle(unchanging);
            if (readOnlyRc == SQLITE_OK) {
                configure(unchanging);
                if (readable(unchanging)) {
                    handle = std::move(readOnlyHandle);
                    mReadOnly = true;
                }
            }
        }
    }
    // The engine's own name for the log, which holds however the working directory changes.
    const char *databasePath = sqlite3_db_filename(handle.get(), "main");
    mWalPath = mReadOnly ? QByteArray() : QByteArray(sqlite3_filename_wal(databasePath));
    // A first read makes the log and its index, so they are known while their names are sure.
    if (!mReadOnly && !mLogFilesExisted && inWalMode(mDatabaseName) && readable(handle.get()))
        mOwnLogFiles.record(databasePath);
    mDb = std::move(handle);
    openConnections().push_back(this);
}

void Connection::close()
{
    if (!mDb)
        return;
    auto &connections = openConnections();
    std::erase(connections, this);
    const bool ownLog = !mReadOnly && !mLogFilesExisted;
    // The engine leaves the log and index of a catalogue renamed or deleted under it.
    const bool moved = ownLog && mOwnLogFiles.catalogueMoved();
    // With no frames in the log, the close-time checkpoint copies nothing into the catalogue;
    // the engine then deletes the log and its index, and only when no other program has the
    // catalogue open.
    if (ownLog && !moved && !mWalPath.isEmpty() && isEmptyFile(mWalPath))
        sqlite3_db_config(mDb.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    mDb.reset();
    if (moved)
        mOwnLogFiles.removeUnused();
    mOwnLogFiles.forget();
}

void Connection::fail() const
{
    const char *message = mDb ? sqlite3_errmsg(mDb.get()) : "not connected";
    throw Error(mName + " : " + message);
}

void Connection::execute(const char *sql)
{
    open();
    if (sqlite3_exec(mDb.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

StatementHandle Connection::prepare(const QByteArray &sql)
{
    open();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(mDb.get(), sql.constData(), int(sql.size()), &stmt, nullptr);
    StatementHandle handle(stmt);
    if (rc != SQLITE_OK)
        fail();
    return handle;
}

Transaction::~Transaction()
{
    if (mActive && mConnection && mConnection->connected())
        sqlite3_exec(mConnection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Connection &Transaction::start()
{
    if (!mConnection)
        throw Error(mName + " : Database not assigned");
    if (!mActive) {
        mConnection->execute("BEGIN");
        mActive = true;
    } else if (!stillOpen()) {
        throw Error(mName + " : The catalogue's read transaction was ended by an error; the "
                            "viewer must be restarted to read the catalogue again");
    }
    return *mConnection;
}

bool Transaction::stillOpen() const
{
    return mActive && mConnection && mConnection->connected()
        && !sqlite3_get_autocommit(mConnection->handle());
}

} // namespace catalogue
