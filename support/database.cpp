// Checked SQLite calls on one database file, each failure worded with the file and the step.
#include "support/database.h"

#include <QFile>

namespace support {

// The handle is stored before the result is checked. SQLite usually returns a connection even when
// opening fails, so fail() can read its message, and the member's destructor still closes it once
// the constructor throws. Read-only never creates a missing file.
Database::Database(const QString &path, Access access)
    : mPath(path)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    mDb.reset(db);
    check(rc,
        access == Access::ReadOnly ? QStringLiteral("cannot open the database")
                                   : QStringLiteral("cannot create the database"));
}

void Database::execute(const QByteArray &sql)
{
    check(sqlite3_exec(mDb.get(), sql.constData(), nullptr, nullptr, nullptr),
        QString::fromUtf8(sql));
}

// Wrapped before the check, so the statement has an owner whatever the result.
catalogue::StatementHandle Database::prepare(const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    const int rc
        = sqlite3_prepare_v2(mDb.get(), sql.constData(), int(sql.size()), &statement, nullptr);
    catalogue::StatementHandle handle(statement);
    check(rc, QString::fromUtf8(sql));
    return handle;
}

void Database::bindText(sqlite3_stmt *statement, int index, QByteArrayView text)
{
    // A null pointer would bind NULL; an empty text stays an empty text.
    check(sqlite3_bind_text(
              statement, index, text.data() ? text.data() : "", int(text.size()), SQLITE_STATIC),
        QStringLiteral("bind"));
}

void Database::bindText(sqlite3_stmt *statement, const QByteArray &name, QByteArrayView text)
{
    const int index = sqlite3_bind_parameter_index(statement, name.constData());
    // Index 0 means the statement has no parameter of that name.
    if (index == 0)
        fail(QStringLiteral("no parameter %1").arg(QString::fromUtf8(name)));
    bindText(statement, index, text);
}

void Database::bindInt64(sqlite3_stmt *statement, int index, qint64 value)
{
    check(sqlite3_bind_int64(statement, index, value), QStringLiteral("bind"));
}

void Database::bindNull(sqlite3_stmt *statement, int index)
{
    check(sqlite3_bind_null(statement, index), QStringLiteral("bind"));
}

bool Database::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Every other code, such as a busy or corrupt database, throws with the statement's text.
    fail(QString::fromUtf8(sqlite3_sql(statement)));
}

void Database::reset(sqlite3_stmt *statement)
{
    check(sqlite3_reset(statement), QString::fromUtf8(sqlite3_sql(statement)));
}

void Database::close()
{
    // Released before closing, so a successful close is not followed by a second one from the
    // handle's destructor. On failure, typically because statements are still unfinalised, the
    // handle is put back so its message can be read and the connection stays owned.
    sqlite3 *db = mDb.release();
    if (sqlite3_close(db) != SQLITE_OK) {
        mDb.reset(db);
        fail(QStringLiteral("cannot close the database"));
    }
}

void Database::fail(const QString &what) const
{
    // mDb is null only when opening returned no connection at all, which SQLite does when it
    // cannot allocate one.
    const QString detail
        = mDb ? QString::fromUtf8(sqlite3_errmsg(mDb.get())) : QStringLiteral("out of memory");
    throw Error(QStringLiteral("%1: %2 (%3)").arg(mPath, what, detail));
}

void Database::check(int rc, const QString &what) const
{
    if (rc != SQLITE_OK)
        fail(what);
}

void execute(const QString &path, const QByteArray &sql)
{
    Database database(path);
    database.execute(sql);
    database.close();
}

} // namespace support
