/*
 * Fills the rows of a list from the first source that answers at open: the accelerator's rows held
 * in memory, a statement stopping after the first screenful, the accelerator's own statement, or
 * the plain one. fetch then draws further rows from whichever stays open, and startRest moves from
 * a first-screenful statement to the plain one, keeping the rows read when they match. takeRows
 * hands the rows over.
 */
#include "catalogue/rowfetcher.h"

#include "base/error.h"

#include <algorithm>

namespace catalogue {

using base::Error;

namespace {

QByteArrayView columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    // A NULL value gives a null pointer, read as the empty text.
    return text ? QByteArrayView(text, sqlite3_column_bytes(stmt, column)) : QByteArrayView("");
}

std::vector<QByteArray> columnNames(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    std::vector<QByteArray> names;
    names.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(stmt, c));
    return names;
}

} // namespace

void RowFetcher::open(
    Connection &connection, const Statement &statement, QueryAccelerator *accelerator)
{
    // Whatever an earlier open held is dropped first, so a failure below leaves nothing behind.
    reset();
    mPlain = statement;
    if (accelerator) {
        if (std::unique_ptr<RowSource> source = accelerator->rowsFor(statement)) {
            adoptSource(std::move(source));
            return;
        }
    }
    mConnection = &connection;
    // This path answers only when that statement ended within the first screenful; otherwise it
    // falls through to a statement that reads every row.
    if (accelerator && openFirstRows(connection, accelerator->firstRowsStatement(statement)))
        return;
    QByteArray sql = statement.sql;
    if (accelerator) {
        const QByteArray faster = accelerator->statementFor(statement);
        if (!faster.isEmpty())
            sql = faster;
    }
    openPlain(connection, sql);
}

void RowFetcher::adoptSource(std::unique_ptr<RowSource> source)
{
    mShared = source->store();
    mFieldNames = source->fieldNames();
    mSource = std::move(source);
    // The own store stays empty; values are read from the shared store through mRowsView.
    mStore.reset(int(mFieldNames.size()));
    if (const std::vector<std::uint32_t> *all = mSource->allRows()) {
        // Shared, not copied; still shown a screenful at a time, as a statement's rows are.
        mRowsView = all;
        mAllRowsOwner = std::move(mSource);
        mAllRowsShown = 0;
    }
    fetch(kFirstRows);
}

bool RowFetcher::openFirstRows(Connection &connection, const QByteArray &first)
{
    if (first.isEmpty())
        return false;
    // The first screenful from a statement that stops there; on any trouble the plain
    // statement answers, failures included, exactly as it would have.
    try {
        mStatement = prepareBound(connection, first);
        mFieldNames = columnNames(mStatement.get());
        mStore.reset(int(mFieldNames.size()));
        // One step more than it may give, so that it ends.
        fetch(kFirstRows + 1);
        if (!mStatement && int(mStore.rowCount()) <= kFirstRows) {
            mRestPending = int(mStore.rowCount()) == kFirstRows;
            return true;
        }
    } catch (const Error &) { }
    // mPlain survives dropRows, so the plain statement can still be prepared.
    dropRows();
    return false;
}

void RowFetcher::openPlain(Connection &connection, const QByteArray &sql)
{
    StatementHandle stmt = prepareBound(connection, sql);
    mFieldNames = columnNames(stmt.get());
    mStatement = std::move(stmt);
    mStore.reset(int(mFieldNames.size()));
    // Rows come as the grid needs them: the first ones now, the rest when moved to or shown.
    try {
        fetch(kFirstRows);
    } catch (...) {
        // A failed first read leaves nothing open, as the header promises.
        reset();
        throw;
    }
}

StatementHandle RowFetcher::prepareBound(Connection &connection, const QByteArray &sql)
{
    StatementHandle stmt = connection.prepare(sql);
    for (const auto &[name, value] : mPlain.params) {
        const int index = sqlite3_bind_parameter_index(stmt.get(), name.constData());
        // An index of 0 means the statement has no such placeholder, so that value is skipped.
        // SQLITE_TRANSIENT makes the engine copy the text.
        if (index > 0
            && sqlite3_bind_text(
                   stmt.get(), index, value.constData(), int(value.size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
            connection.fail();
    }
    return stmt;
}

void RowFetcher::dropRows()
{
    mStatement.reset();
    mRestPending = false;
    mSource.reset();
    mShared.reset();
    // Swapping releases the position list's memory, and mRowsView points back at it.
    std::vector<std::uint32_t>().swap(mRows);
    mRowsView = &mRows;
    mAllRowsOwner.reset();
    mStore.reset(0);
    mFieldNames.clear();
}

void RowFetcher::reset()
{
    dropRows();
    mPlain = {};
}

bool RowFetcher::startRest()
{
    // The plain statement, whose first rows must be the ones already read: they are checked
    // one by one, and should one differ the plain statement's rows replace them all.
    mRestPending = false;
    mStatement = prepareBound(*mConnection, mPlain.sql);
    sqlite3_stmt *stmt = mStatement.get();
    const std::size_t have = mStore.rowCount();
    const int columns = mStore.columnCount();
    // When every stored row matches, the statement is left just past them, so fetch continues from
    // the next row.
    bool same = sqlite3_column_count(stmt) == columns;
    for (std::size_t row = 0; same && row < have; ++row) {
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            same = false;
            break;
        }
        for (int c = 0; c < columns && same; ++c)
            same = mStore.value(row, c) == columnText(stmt, c);
    }
    if (same)
        return true;
    // Prepared again so that it starts from its first row; the emptied store is then refilled from
    // it.
    mStatement = prepareBound(*mConnection, mPlain.sql);
    mStore.reset(sqlite3_column_count(mStatement.get()));
    return false;
}

bool RowFetcher::fetch(int wanted, int wantedIfReplaced)
{
    if (mAllRowsOwner) {
        // Shows more of the source's full list, capped at its size; a negative `wanted` counts as
        // 0.
        mAllRowsShown
            = std::min(mRowsView->size(), mAllRowsShown + std::size_t(std::max(wanted, 0)));
        return true;
    }
    if (mSource) {
        if (!mSource->produce(mRows, std::size_t(std::max(wanted, 0))))
            mSource.reset();
        return true;
    }
    bool followed = true;
    if (mRestPending) {
        try {
            followed = startRest();
        } catch (...) {
            // mRestPending is already cleared, so a failure here ends all further reading.
            mStatement.reset();
            throw;
        }
        if (!followed)
            wanted = std::max(wanted, wantedIfReplaced);
    }
    sqlite3_stmt *stmt = mStatement.get();
    // No statement left means every row is already read.
    if (!stmt)
        return followed;
    const int columns = mStore.columnCount();
    for (int fetched = 0; fetched < wanted; ++fetched) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const QByteArrayView text = columnText(stmt, c);
                mStore.appendValue(text.data(), std::size_t(text.size()));
            }
            continue;
        }
        if (rc == SQLITE_DONE) {
            // Finalising the statement here makes canFetchMore false.
            mStatement.reset();
            return followed;
        }
        // The message is taken before the statement is finalised.
        const Error failure(mConnection->name() + " : " + sqlite3_errmsg(mConnection->handle()));
        mStatement.reset();
        throw failure;
    }
    return followed;
}

RowStore RowFetcher::takeRows()
{
    RowStore own;
    if (mShared) {
        // Rows of their own: the shared ones are copied in, in list order.
        own.reset(int(mFieldNames.size()));
        // rowCount() counts only the rows shown so far, so a shared list is copied just that far.
        for (int row = 0; row < rowCount(); ++row) {
            for (int c = 0; c < own.columnCount(); ++c) {
                const QByteArrayView v = value(row, c);
                own.appendValue(v.data(), std::size_t(v.size()));
            }
        }
    } else {
        own = std::move(mStore);
    }
    // The names are kept across dropRows, so the list keeps its columns.
    std::vector<QByteArray> names = std::move(mFieldNames);
    dropRows();
    mFieldNames = std::move(names);
    return own;
}

} // namespace catalogue
