// Opens arbitrary bytes as the catalogue, with the viewer's own connection, transaction and
// query, runs its tileset statement and the screens statement of the first tileset, and reads
// every field of every row. An engine failure is a base::Error; anything else is a fault.
#include "base/error.h"
#include "catalogue/query.h"
#include "catalogue/sqlite.h"
#include "catalogue/statements.h"
#include "fuzzfiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char *kTilesetFields[]
    = { "authorname", "tilesetuid", "tilesetname", "filename", "checksum", "masksum" };
constexpr const char *kScreenFields[] = { "tileset_uid", "screen_name", "path" };

std::string gDatabase;

// Walks the list the way the grid and the window do, from the first row past the last.
template <std::size_t N> std::size_t walk(catalogue::Query &query, const char *const (&fields)[N])
{
    std::size_t bytes = 0;
    const int rows = query.recordCount();
    for (int step = 0; step <= rows; ++step) {
        for (const char *field : fields)
            bytes += std::size_t(query.fieldByName(field).size());
        if (query.eof())
            break;
        query.next();
    }
    if (!query.eof() && rows > 0)
        std::abort();
    return bytes;
}

void removeDatabase()
{
    for (const char *suffix : { "", "-journal", "-wal", "-shm" })
        ::unlink((gDatabase + suffix).c_str());
}

// A crash leaves the catalogue in place to look at; a normal exit leaves nothing.
void removeFolder()
{
    removeDatabase();
    ::rmdir(gDatabase.substr(0, gDatabase.rfind('/')).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/vrellindb-catalogue-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    gDatabase = std::string(pattern) + "/tarsklevels.db";
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A journal or write-ahead log left by an earlier input would be read with this one.
    removeDatabase();
    if (!fuzzfiles::writeFile(gDatabase, data, size))
        std::abort();
    {
        catalogue::Connection connection("SQLite3Connection1");
        connection.setDatabaseName(QByteArray::fromStdString(gDatabase));
        catalogue::Transaction transaction("SQLTransaction1");
        transaction.setDatabase(&connection);
        catalogue::Query tilesets("SQLQuery1");
        tilesets.setTransaction(&transaction);
        tilesets.setStatement(catalogue::firstTilesetStatement());
        catalogue::Query screens("SQLQuery2");
        screens.setTransaction(&transaction);
        try {
            tilesets.open();
            tilesets.first();
            const QByteArray uid = tilesets.fieldByName("tilesetuid");
            walk(tilesets, kTilesetFields);
            screens.setStatement(catalogue::screensStatement(uid));
            screens.open();
            walk(screens, kScreenFields);
        } catch (const base::Error &) { }
        screens.close();
        tilesets.close();
    }
    return 0;
}
