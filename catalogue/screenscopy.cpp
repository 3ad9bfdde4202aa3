#include "catalogue/screenscopy.h"

#include "base/error.h"

#include <QByteArrayList>

#include <limits>

using base::Error;

namespace catalogue {

namespace {

QByteArrayList rowsOf(sqlite3 *db, const QByteArray &sql)
{
    QByteArrayList rows;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return { "(fails)" };
    }
    StatementHandle stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        QByteArray row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            if (c)
                row += '|';
            row += reinterpret_cast<const char *>(sqlite3_column_text(raw, c));
        }
        rows.push_back(row);
    }
    return rows;
}

// The detail column of each line of the statement's query plan.
QByteArrayList planOf(sqlite3 *db, const QByteArray &sql)
{
    QByteArrayList lines;
    for (const QByteArray &row : rowsOf(db, "explain query plan " + sql))
        lines.push_back(row.split('|').mid(3).join('|'));
    return lines;
}

const char kCopy[] = "vrellindb_screens_copy";

QByteArray lookupStatement()
{
    return QByteArray("select tileset_uid, screen_name, path from temp.") + kCopy
        + " where tileset_uid = " + kScreensTilesetParam;
}

} // namespace

ScreensCopy::ScreensCopy(Transaction *transaction)
    : mTransaction(transaction)
{ }

QByteArray ScreensCopy::statementFor(const QByteArray &sql)
{
    return ready() && sql == kScreensSelect ? lookupStatement() : QByteArray();
}

bool ScreensCopy::check()
{
    Connection &connection = mTransaction->start();
    sqlite3 *db = connection.handle();
    // An ordinary table without any index: the plain statement scans it in rowid order.
    if (planOf(db, kScreensSelect) != QByteArrayList { "SCAN screens" })
        return false;
    if (rowsOf(db,
            "select type, wr, strict from pragma_table_list where schema = 'main' and name = "
            "'screens' collate nocase")
        != QByteArrayList { "table|0|0" })
        return false;
    if (!rowsOf(db, "select name from pragma_index_list('screens')").isEmpty())
        return false;
    if (rowsOf(db,
            "select count(*) from pragma_table_info('screens') where name in ('rowid', "
            "'_rowid_', 'oid') collate nocase")
        != QByteArrayList { "0" })
        return false;
    {
        // The copy answers under the plain statement's column names.
        StatementHandle plain = connection.prepare(kScreensSelect);
        if (sqlite3_column_count(plain.get()) != 3
            || QByteArray(sqlite3_column_name(plain.get(), 0)) != "tileset_uid"
            || QByteArray(sqlite3_column_name(plain.get(), 1)) != "screen_name"
            || QByteArray(sqlite3_column_name(plain.get(), 2)) != "path")
            return false;
    }

    // The key keeps the original's affinity and collation, so the bound text compares with it
    // exactly as with the original. The engine names the affinity itself: "create table as"
    // declares each column by its affinity alone (and drops the collation, taken separately).
    connection.execute("create temp table vrellindb_screens_affinity as select tileset_uid "
                       "from main.screens where 0");
    const char *declared = nullptr;
    const char *collation = nullptr;
    QByteArray affinity;
    if (sqlite3_table_column_metadata(db, "temp", "vrellindb_screens_affinity", "tileset_uid",
            &declared, nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK)
        affinity = declared ? declared : "";
    connection.execute("drop table temp.vrellindb_screens_affinity");
    QByteArray collate;
    if (sqlite3_table_column_metadata(
            db, "main", "screens", "tileset_uid", nullptr, &collation, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    collate = QByteArray(collation ? collation : "BINARY").toUpper();
    // Only the engine's own names go into the statement text.
    static const QByteArrayList affinities { "", "INT", "TEXT", "REAL", "NUM" };
    static const QByteArrayList collations { "BINARY", "NOCASE", "RTRIM" };
    if (!affinities.contains(affinity) || !collations.contains(collate))
        return false;
    connection.execute(QByteArray("create temp table " + QByteArray(kCopy)
        + " (source_rowid integer primary key, tileset_uid " + affinity + " collate " + collate
        + ", screen_name, path)")
                           .constData());
    connection.execute(QByteArray(
        "create index temp.vrellindb_screens_by_tileset on " + QByteArray(kCopy) + " (tileset_uid)")
                           .constData());
    mInsert = connection.prepare(QByteArray("insert into temp.") + kCopy
        + " (source_rowid, tileset_uid, screen_name, path) select rowid, tileset_uid, "
          "screen_name, path from main.screens where rowid >= ?1 order by rowid limit ?2");
    return true;
}

bool ScreensCopy::buildSlice(std::chrono::steady_clock::time_point until)
{
    sqlite3 *db = mTransaction->database()->handle();
    while (std::chrono::steady_clock::now() < until) {
        const auto started = std::chrono::steady_clock::now();
        sqlite3_stmt *insert = mInsert.get();
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, mCopiedUpTo);
        sqlite3_bind_int(insert, 2, mSlice);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw Error("copy failed");
        if (sqlite3_changes(db) == 0)
            return finish();
        // The slice is copied in rowid order into a table keyed by the source rowid, so the
        // last row inserted is the highest copied so far.
        const sqlite3_int64 lastRowid = sqlite3_last_insert_rowid(db);
        if (lastRowid == std::numeric_limits<sqlite3_int64>::max())
            return finish();
        mCopiedUpTo = lastRowid + 1;
        // Slices of about 2 ms, so that a key pressed meanwhile waits little.
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < std::chrono::milliseconds(1))
            mSlice = std::min(mSlice * 2, 1 << 20);
        else if (took > std::chrono::milliseconds(4))
            mSlice = std::max(mSlice / 2, 100);
    }
    return true;
}

bool ScreensCopy::finish()
{
    mInsert.reset();
    return false;
}

} // namespace catalogue
