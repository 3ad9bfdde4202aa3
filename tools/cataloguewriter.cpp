#include "cataloguewriter.h"

#include <QFile>

namespace catgen {

namespace {

// Plain column types and no extra indexes: the catalogue should look like the ones the viewer
// meets in the wild, where it cannot count on anything beyond the three tables.
constexpr const char *kSchema[] = {
    "CREATE TABLE authors (uid INTEGER PRIMARY KEY, name TEXT)",
    "CREATE TABLE tilesets (uid INTEGER PRIMARY KEY, author_uid INTEGER, tilesetname TEXT, "
    "filename TEXT, checksum TEXT, masksum TEXT)",
    "CREATE TABLE screens (tileset_uid INTEGER, screen_name TEXT, path TEXT)",
};

} // namespace

CatalogueWriter::CatalogueWriter(const QString &path)
    : mPath(path)
{
    sqlite3 *db = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(
        encoded.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    mDb.reset(db);
    if (rc != SQLITE_OK)
        fail("cannot create the database");

    // A rollback journal rather than WAL leaves a single self-contained file whose bytes depend
    // only on what was inserted. Durability is not needed for a file that is regenerated on
    // failure, so skipping fsync keeps million-row catalogues fast.
    execute("PRAGMA journal_mode=DELETE");
    execute("PRAGMA synchronous=OFF");
    execute("PRAGMA locking_mode=EXCLUSIVE");
    execute("PRAGMA cache_size=-262144");
    execute("PRAGMA encoding='UTF-8'");
    execute("BEGIN");
    for (const char *statement : kSchema)
        execute(statement);

    mInsertAuthor = prepare("INSERT INTO authors (uid, name) VALUES (?1, ?2)");
    mInsertTileset = prepare("INSERT INTO tilesets (uid, author_uid, tilesetname, filename, "
                             "checksum, masksum) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    mInsertScreen
        = prepare("INSERT INTO screens (tileset_uid, screen_name, path) VALUES (?1, ?2, ?3)");
}

void CatalogueWriter::addAuthor(qint64 uid, Text name)
{
    sqlite3_stmt *statement = mInsertAuthor.get();
    sqlite3_bind_int64(statement, 1, uid);
    bind(statement, 2, name);
    step(statement);
}

void CatalogueWriter::addTileset(qint64 uid, std::optional<qint64> authorUid, Text name,
    Text filename, Text checksum, Text masksum)
{
    sqlite3_stmt *statement = mInsertTileset.get();
    sqlite3_bind_int64(statement, 1, uid);
    if (authorUid)
        sqlite3_bind_int64(statement, 2, *authorUid);
    else
        sqlite3_bind_null(statement, 2);
    bind(statement, 3, name);
    bind(statement, 4, filename);
    bind(statement, 5, checksum);
    bind(statement, 6, masksum);
    step(statement);
}

void CatalogueWriter::addScreen(qint64 tilesetUid, Text name, Text path)
{
    sqlite3_stmt *statement = mInsertScreen.get();
    sqlite3_bind_int64(statement, 1, tilesetUid);
    bind(statement, 2, name);
    bind(statement, 3, path);
    step(statement);
}

void CatalogueWriter::finish()
{
    mInsertAuthor.reset();
    mInsertTileset.reset();
    mInsertScreen.reset();
    execute("COMMIT");
    sqlite3 *db = mDb.release();
    if (sqlite3_close(db) != SQLITE_OK) {
        mDb.reset(db);
        fail("cannot close the database");
    }
}

void CatalogueWriter::execute(const char *sql)
{
    if (sqlite3_exec(mDb.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

StatementHandle CatalogueWriter::prepare(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(mDb.get(), sql, -1, &statement, nullptr);
    StatementHandle handle(statement);
    if (rc != SQLITE_OK)
        fail(sql);
    return handle;
}

void CatalogueWriter::bind(sqlite3_stmt *statement, int index, Text text)
{
    if (text.isNull)
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(
            statement, index, text.value.data(), int(text.value.size()), SQLITE_STATIC);
}

void CatalogueWriter::step(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail("insert");
    sqlite3_reset(statement);
}

void CatalogueWriter::fail(const char *what)
{
    const QString detail
        = mDb ? QString::fromUtf8(sqlite3_errmsg(mDb.get())) : QStringLiteral("out of memory");
    throw GeneratorError(QStringLiteral("%1: %2 (%3)").arg(mPath, QString::fromUtf8(what), detail));
}

} // namespace catgen
