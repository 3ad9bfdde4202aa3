#include "catalogue/sqlite.h"

namespace catalogue {

void Connection::open()
{
    if (mDb)
        return;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        mDatabaseName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK) {
        const QByteArray message
            = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray(sqlite3_errstr(rc));
        throw Error(mName + " : " + message);
    }
    sqlite3_extended_result_codes(db, 0);
    // Closing would otherwise fold a write-ahead log left by the producer into the catalogue,
    // changing its bytes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    mDb = std::move(handle);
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
    }
    return *mConnection;
}

} // namespace catalogue
