/*
 * Runs small statements on a catalogue connection and returns their rows as text. rowsOf joins
 * each row's columns with '|' and turns any failure to prepare or step into the single row
 * "(fails)". planOf runs rowsOf on the statement's query plan. The two fixed plans are the lines
 * callers compare planOf's output against.
 */
#include "catalogue/planprobes.h"

#include "catalogue/sqlitehandles.h"

namespace catalogue {

QByteArrayList rowsOf(sqlite3 *db, const QByteArray &sql, const QByteArray &bound)
{
    QByteArrayList rows;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return { "(fails)" };
    }
    StatementHandle stmt(raw);
    if (!bound.isNull())
        sqlite3_bind_text(raw, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        QByteArray row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            if (c)
                row += '|';
            row += reinterpret_cast<const char *>(sqlite3_column_text(raw, c));
        }
        rows.push_back(row);
    }
    if (rc != SQLITE_DONE)
        return { "(fails)" };
    return rows;
}

QByteArrayList planOf(sqlite3 *db, const QByteArray &sql)
{
    QByteArrayList lines;
    for (const QByteArray &row : rowsOf(db, "explain query plan " + sql))
        lines.push_back(row.split('|').mid(3).join('|'));
    return lines;
}

QByteArrayList sortedListPlan()
{
    return { "SCAN tilesets", "SEARCH authors USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN",
        "USE TEMP B-TREE FOR ORDER BY" };
}

QByteArrayList scanListPlan()
{
    QByteArrayList plan = sortedListPlan();
    // Without a sort clause the plan has no temporary B-tree, so only that last line is dropped.
    plan.removeLast();
    return plan;
}

} // namespace catalogue
