// Writes the three catalogue tables through the SQLite C interface, in one transaction. Every
// failure throws support::Error.
#pragma once

#include "support/database.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace catgen {

// A text value that may be SQL NULL. The bytes must outlive the insert call only: they are
// bound without copying and the row is stepped before returning.
struct Text
{
    Text() = default;
    Text(std::string_view text)
        : value(text)
        , isNull(false)
    { }
    Text(const char *text)
        : value(text)
        , isNull(false)
    { }
    Text(const std::string &text)
        : value(text)
        , isNull(false)
    { }
    static Text null() { return Text(); }

    std::string_view value;
    bool isNull = true;
};

class CatalogueWriter
{
public:
    // Creates a new database at path, which must not exist yet.
    explicit CatalogueWriter(const QString &path);
    CatalogueWriter(const CatalogueWriter &) = delete;
    CatalogueWriter &operator=(const CatalogueWriter &) = delete;

    void addAuthor(qint64 uid, Text name);
    // No authorUid stores NULL, for rows whose author was never recorded.
    void addTileset(qint64 uid, std::optional<qint64> authorUid, Text name, Text filename,
        Text checksum, Text masksum);
    void addScreen(qint64 tilesetUid, Text name, Text path);

    // Commits and closes; without it the destructor rolls everything back.
    void finish();

private:
    void bind(sqlite3_stmt *statement, int index, Text text);
    void insert(sqlite3_stmt *statement);

    support::Database mDb;
    catalogue::StatementHandle mInsertAuthor;
    catalogue::StatementHandle mInsertTileset;
    catalogue::StatementHandle mInsertScreen;
};

} // namespace catgen
