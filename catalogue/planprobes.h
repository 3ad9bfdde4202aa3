// Questions put to the engine about the catalogue before answering its statements another way:
// a statement's query plan, and the rows of a small statement as text. Shared by the tileset
// lists, their first-rows policy and the screens copy.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <sqlite3.h>

namespace catalogue {

// Every row of the statement, its columns joined by '|'; { "(fails)" } when it cannot run.
QByteArrayList rowsOf(sqlite3 *db, const QByteArray &sql, const QByteArray &bound = {});
// The detail column of each line of the statement's query plan.
QByteArrayList planOf(sqlite3 *db, const QByteArray &sql);
// The plan every tileset list statement must have: tilesets scanned in rowid order, each author
// found by rowid, the sort done apart.
QByteArrayList sortedListPlan();
// The same, without a sort clause.
QByteArrayList scanListPlan();

} // namespace catalogue
