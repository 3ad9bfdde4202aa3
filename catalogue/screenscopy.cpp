#include "catalogue/screenscopy.h"

#include "base/error.h"
#include "catalogue/planprobes.h"

#include <QByteArrayList>

#include <chrono>
#include <limits>

using base::Error;

namespace catalogue {

namespace {

const char kCopy[] = "vrellindb_screens_copy";

QByteArray lookupStatement()
{
    return QByteArray("select tileset_uid, screen_name, path from temp.") + kCopy
        + " where tileset_uid = " + kScreensTilesetParam;
}

} // namespace

QByteArray ScreensCopy::statementFor(const Statement &statement)
{
    // The copy holds the first snapshot's screens, which the engine no longer reads once its
    // transaction has ended.
    return mReady && statement.kind == Statement::Kind::ScreensOfTileset
            && mTransaction->stillOpen()
        ? lookupStatement()
        : QByteArray();
}

std::unique_ptr<ScreensCopy::Copier> ScreensCopy::Copier::start(Connection &connection)
{
    sqlite3 *db = connection.handle();
    // An ordinary table without any index: the plain statement scans it in rowid order.
    if (planOf(db, kScreensSelect) != QByteArrayList { "SCAN screens" })
        return nullptr;
    if (rowsOf(db,
            "select type, wr, strict from pragma_table_list where schema = 'main' and name = "
            "'screens' collate nocase")
        != QByteArrayList { "table|0|0" })
        return nullptr;
    if (!rowsOf(db, "select name from pragma_index_list('screens')").isEmpty())
        return nullptr;
    if (rowsOf(db,
            "select count(*) from pragma_table_info('screens') where name in ('rowid', "
            "'_rowid_', 'oid') collate nocase")
        != QByteArrayList { "0" })
        return nullptr;
    {
        // The copy answers under the plain statement's column names.
        StatementHandle plain = connection.prepare(kScreensSelect);
        if (sqlite3_column_count(plain.get()) != 3
            || QByteArray(sqlite3_column_name(plain.get(), 0)) != "tileset_uid"
            || QByteArray(sqlite3_column_name(plain.get(), 1)) != "screen_name"
            || QByteArray(sqlite3_column_name(plain.get(), 2)) != "path")
            return nullptr;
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
        return nullptr;
    collate = QByteArray(collation ? collation : "BINARY").toUpper();
    // Only the engine's own names go into the statement text.
    static const QByteArrayList affinities { "", "INT", "TEXT", "REAL", "NUM" };
    static const QByteArrayList collations { "BINARY", "NOCASE", "RTRIM" };
    if (!affinities.contains(affinity) || !collations.contains(collate))
        return nullptr;
    auto copier = std::make_unique<Copier>();
    copier->mConnection = &connection;
    // Made by the first slices, one statement each, so that the window never waits for more.
    copier->mMaking = { "create temp table " + QByteArray(kCopy)
            + " (source_rowid integer primary key, tileset_uid " + affinity + " collate "
            + collate + ", screen_name, path)",
        "create index temp.vrellindb_screens_by_tileset on " + QByteArray(kCopy)
            + " (tileset_uid)" };
    return copier;
}

bool ScreensCopy::Copier::slice(sqlite3 *db)
{
    if (!mMaking.isEmpty()) {
        mConnection->execute(mMaking.takeFirst().constData());
        return true;
    }
    if (!mInsert) {
        mInsert = mConnection->prepare(QByteArray("insert into temp.") + kCopy
            + " (source_rowid, tileset_uid, screen_name, path) select rowid, tileset_uid, "
              "screen_name, path from main.screens where rowid >= ?1 order by rowid limit ?2");
        return true;
    }
    {
        const auto started = std::chrono::steady_clock::now();
        sqlite3_stmt *insert = mInsert.get();
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, mCopiedUpTo);
        sqlite3_bind_int(insert, 2, mSlice);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw Error("copy failed");
        if (sqlite3_changes(db) == 0)
            return false;
        // The slice is copied in rowid order into a table keyed by the source rowid, so the
        // last row inserted is the highest copied so far.
        const sqlite3_int64 lastRowid = sqlite3_last_insert_rowid(db);
        if (lastRowid == std::numeric_limits<sqlite3_int64>::max())
            return false;
        mCopiedUpTo = lastRowid + 1;
        // Slices of about 1 ms, so that a key pressed meanwhile waits little.
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < std::chrono::microseconds(500))
            mSlice = std::min(mSlice * 2, 1 << 20);
        else if (took > std::chrono::milliseconds(2))
            mSlice = std::max(mSlice / 2, 100);
    }
    return true;
}

} // namespace catalogue
