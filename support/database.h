// A database file that tools, tests, fuzz seeds and the benchmark write or read, with every
// engine call checked: a failure throws with the file, the step and the engine's own message.
#pragma once

#include "catalogue/sqlitehandles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace support {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
    { }
    const QString &message() const { return mMessage; }

private:
    QString mMessage;
};

class Database
{
public:
    enum class Access
    {
        // Created when missing.
        ReadWrite,
        ReadOnly
    };
    explicit Database(const QString &path, Access access = Access::ReadWrite);

    sqlite3 *handle() const { return mDb.get(); }

    // One statement or several, separated by semicolons.
    void execute(const QByteArray &sql);
    catalogue::StatementHandle prepare(const QByteArray &sql);
    // Text is bound without a copy: it must outlive the statement's steps.
    void bindText(sqlite3_stmt *statement, int index, QByteArrayView text);
    void bindText(sqlite3_stmt *statement, const QByteArray &name, QByteArrayView text);
    void bindInt64(sqlite3_stmt *statement, int index, qint64 value);
    void bindNull(sqlite3_stmt *statement, int index);
    // True for a row, false when the statement is done.
    bool step(sqlite3_stmt *statement);
    // Makes the statement ready to be bound and stepped again.
    void reset(sqlite3_stmt *statement);
    // Closes now, so that a failure to close is reported instead of being lost in a destructor.
    // Every statement must be finalised first.
    void close();

    [[noreturn]] void fail(const QString &what) const;

private:
    void check(int rc, const QString &what) const;

    QString mPath;
    catalogue::DatabaseHandle mDb;
};

// Opens the file (created when missing), runs the statements and closes it.
void execute(const QString &path, const QByteArray &sql);

} // namespace support
