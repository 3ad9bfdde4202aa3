// The catalogue connection and its one transaction, over the SQLite C interface.
#pragma once

#include "catalogue/ownlogfiles.h"
#include "catalogue/connectionturns.h"
#include "catalogue/sqlitehandles.h"

#include <QByteArray>
#include <sqlite3.h>

#include <memory>
#include <utility>

namespace catalogue {

class Connection
{
public:
    explicit Connection(QByteArray name)
        : mName(std::move(name))
    { }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QByteArray &name() const { return mName; }
    void setDatabaseName(const QByteArray &fileName) { mDatabaseName = fileName; }
    bool connected() const { return mDb != nullptr; }

    // Opens read-write, creating an empty file when missing. No busy timeout and no busy
    // handler: a lock held by another program fails at once. A write-ahead-log catalogue that
    // cannot be read where it is (no log or index can be made beside it) is read without
    // locks: on a read-only mount the file itself, elsewhere a private copy taken while no
    // one changed it, so the run keeps one snapshot.
    void open();
    // Removes the write-ahead log and its index when this connection made them and nothing
    // was ever written to the log, also when the catalogue was renamed or deleted meanwhile;
    // files another program made, wrote to or still has open are kept.
    void close();
    sqlite3 *handle() const { return mDb.get(); }

    void execute(const char *sql);
    StatementHandle prepare(const QByteArray &sql);
    // Throws the engine's current message as "<name> : <message>".
    [[noreturn]] void fail() const;
    // Shared with the build that steps this connection beside the window, which may outlive it.
    const std::shared_ptr<ConnectionTurns> &turns() const { return mTurns; }

private:
    std::shared_ptr<ConnectionTurns> mTurns = std::make_shared<ConnectionTurns>();
    QByteArray mName;
    QByteArray mDatabaseName;
    DatabaseHandle mDb;
    QByteArray mWalPath;
    OwnLogFiles mOwnLogFiles;
    bool mLogFilesExisted = false;
    bool mReadOnly = false;
};

// Closes every connection still open, as a normal close would, for an end of the process that
// runs no destructors.
void closeOpenConnections();

// Begun on first use and never committed: the whole run reads one snapshot of the catalogue,
// and freeing the transaction rolls it back before the connection closes.
class Transaction
{
public:
    explicit Transaction(QByteArray name)
        : mName(std::move(name))
    { }
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void setDatabase(Connection *connection) { mConnection = connection; }
    Connection *database() const { return mConnection; }
    bool active() const { return mActive; }

    // Connects when needed and sends "BEGIN" the first time. Once the engine has ended the
    // transaction by itself (after an I/O or out-of-memory error), it fails: a new one would
    // read another snapshot than the rows already shown.
    Connection &start();
    // Begun and not ended since: every read so far came from the one snapshot.
    bool stillOpen() const;

private:
    QByteArray mName;
    Connection *mConnection = nullptr;
    bool mActive = false;
};

} // namespace catalogue
