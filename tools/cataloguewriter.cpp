/*
 * Opens a new SQLite database, creates the catalogue schema inside an open transaction, and
 * prepares one insert statement per table. Each add call binds its values to the matching
 * statement, steps it and resets it for the next row. Nothing is committed until finish, which
 * releases the statements, commits and closes, so rows added before a throw are never committed.
 */
#include "cataloguewriter.h"

#include "support/schema.h"

namespace catgen {

CatalogueWriter::CatalogueWriter(const QString &path)
    : mDb(path)
{
    // A rollback journal rather than WAL leaves a single self-contained file whose bytes depend
    // only on what was inserted. Durability is not needed for a file that is regenerated on
    // failure, so skipping fsync keeps million-row catalogues fast.
    mDb.execute("PRAGMA journal_mode=DELETE");
    mDb.execute("PRAGMA synchronous=OFF");
    // Exclusive locking holds the file lock for the whole run once it is taken.
    mDb.execute("PRAGMA locking_mode=EXCLUSIVE");
    // A negative size is counted in KiB: 262144 KiB gives a 256 MiB page cache.
    mDb.execute("PRAGMA cache_size=-262144");
    // The encoding only takes effect before the first table exists, so it must come before the
    // schema.
    mDb.execute("PRAGMA encoding='UTF-8'");
    // Opening the transaction before the schema puts the tables and every row into one commit.
    mDb.execute("BEGIN");
    mDb.execute(support::kSchema);

    // Preparing needs the tables to exist, so the statements are prepared after the schema.
    mInsertAuthor = mDb.prepare("INSERT INTO authors (uid, name) VALUES (?1, ?2)");
    mInsertTileset = mDb.prepare("INSERT INTO tilesets (uid, author_uid, tilesetname, filename, "
                                 "checksum, masksum) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    mInsertScreen
        = mDb.prepare("INSERT INTO screens (tileset_uid, screen_name, path) VALUES (?1, ?2, ?3)");
}

void CatalogueWriter::addAuthor(qint64 uid, Text name)
{
    sqlite3_stmt *statement = mInsertAuthor.get();
    mDb.bindInt64(statement, 1, uid);
    bind(statement, 2, name);
    insert(statement);
}

void CatalogueWriter::addTileset(qint64 uid, std::optional<qint64> authorUid, Text name,
    Text filename, Text checksum, Text masksum)
{
    sqlite3_stmt *statement = mInsertTileset.get();
    mDb.bindInt64(statement, 1, uid);
    if (authorUid)
        mDb.bindInt64(statement, 2, *authorUid);
    else
        mDb.bindNull(statement, 2);
    bind(statement, 3, name);
    bind(statement, 4, filename);
    bind(statement, 5, checksum);
    bind(statement, 6, masksum);
    insert(statement);
}

void CatalogueWriter::addScreen(qint64 tilesetUid, Text name, Text path)
{
    sqlite3_stmt *statement = mInsertScreen.get();
    mDb.bindInt64(statement, 1, tilesetUid);
    bind(statement, 2, name);
    bind(statement, 3, path);
    insert(statement);
}

void CatalogueWriter::finish()
{
    // The prepared statements are let go before COMMIT and close, so none stays open on the
    // connection.
    mInsertAuthor.reset();
    mInsertTileset.reset();
    mInsertScreen.reset();
    mDb.execute("COMMIT");
    mDb.close();
}

void CatalogueWriter::bind(sqlite3_stmt *statement, int index, Text text)
{
    // A null Text becomes SQL NULL, while an empty but non-null one is stored as empty text.
    if (text.isNull)
        mDb.bindNull(statement, index);
    else
        mDb.bindText(
            statement, index, QByteArrayView(text.value.data(), qsizetype(text.value.size())));
}

void CatalogueWriter::insert(sqlite3_stmt *statement)
{
    // Resetting after each step lets the same prepared statement take the next row's bindings.
    mDb.step(statement);
    mDb.reset(statement);
}

} // namespace catgen
