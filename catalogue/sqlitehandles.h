// The owners of SQLite connections and statements, shared by the catalogue and by the tools,
// tests, fuzz targets and benchmark that write or read catalogues beside it.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace catalogue {

// close_v2 defers the close until the connection's last statement is finalised, so the order
// in which owners die never leaks a connection.
struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace catalogue
