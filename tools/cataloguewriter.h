// Writes the three catalogue tables through the SQLite C interface, in one transaction.
#pragma once

#include <QString>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace catgen {

class GeneratorError : public std::runtime_error
{
public:
    explicit GeneratorError(const QString &message)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
    { }
    const QString &message() const { return mMessage; }

private:
    QString mMessage;
};

struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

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
    void execute(const char *sql);
    StatementHandle prepare(const char *sql);
    void bind(sqlite3_stmt *statement, int index, Text text);
    void step(sqlite3_stmt *statement);
    [[noreturn]] void fail(const char *what);

    QString mPath;
    DatabaseHandle mDb;
    StatementHandle mInsertAuthor;
    StatementHandle mInsertTileset;
    StatementHandle mInsertScreen;
};

} // namespace catgen
