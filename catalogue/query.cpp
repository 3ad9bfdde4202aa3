#include "catalogue/query.h"

#include "base/error.h"

#include <algorithm>
#include <limits>
#include <numeric>

using base::Error;

namespace catalogue {

void Query::setParam(const QByteArray &name, const QByteArray &value)
{
    for (auto &param : mParams) {
        if (param.first == name) {
            param.second = value;
            return;
        }
    }
    mParams.emplace_back(name, value);
}

void Query::open()
{
    if (active())
        return;
    if (!mTransaction)
        throw Error(mName + " : Transaction not set");
    mTransaction->start();
    if (!openFromMemory())
        openStatement();
    mState = State::Browse;
    mCurrent = recordCount() ? 0 : -1;
    mBof = true;
    mEof = recordCount() == 0;
    mBuffer.clear();
    mModified = false;
    notify(DataEvent::Opened);
}

bool Query::openFromMemory()
{
    if (!mAccelerator)
        return false;
    std::unique_ptr<RowSource> source = mAccelerator->rowsFor(mSql, mParams);
    if (!source)
        return false;
    resetRows();
    mShared = source->store();
    mFieldNames = source->fieldNames();
    mSource = std::move(source);
    mStore.reset(int(mFieldNames.size()));
    if (const std::vector<std::uint32_t> *all = mSource->allRows()) {
        // Shared, not copied; still shown a screenful at a time, as a statement's rows are.
        mRowsView = all;
        mAllRowsOwner = std::move(mSource);
        mAllRowsShown = 0;
    }
    fetchRows(kFirstFetch);
    return true;
}

StatementHandle Query::prepareBound(Connection &connection, const QByteArray &sql)
{
    StatementHandle stmt = connection.prepare(sql);
    for (const auto &[name, value] : mParams) {
        const int index = sqlite3_bind_parameter_index(stmt.get(), name.constData());
        if (index > 0
            && sqlite3_bind_text(
                   stmt.get(), index, value.constData(), int(value.size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
            connection.fail();
    }
    return stmt;
}

void Query::openStatement()
{
    Connection &connection = mTransaction->start();
    resetRows();
    mConnection = &connection;
    if (mAccelerator) {
        // The first screenful from a statement that stops there; on any trouble the plain
        // statement below answers, failures included, exactly as it would have.
        const QByteArray first = mAccelerator->firstRowsStatement(mSql);
        if (!first.isEmpty()) {
            try {
                mStatement = prepareBound(connection, first);
                const int columns = sqlite3_column_count(mStatement.get());
                for (int c = 0; c < columns; ++c)
                    mFieldNames.emplace_back(sqlite3_column_name(mStatement.get(), c));
                mStore.reset(columns);
                // One step more than it may give, so that it ends.
                fetchRows(kFirstFetch + 1);
                if (mStatement || int(mStore.rowCount()) > kFirstFetch)
                    throw Error(mName);
                mRestPending = int(mStore.rowCount()) == kFirstFetch;
                return;
            } catch (const Error &) {
                resetRows();
            }
        }
    }
    QByteArray sql = mSql;
    if (mAccelerator) {
        const QByteArray faster = mAccelerator->statementFor(mSql);
        if (!faster.isEmpty())
            sql = faster;
    }
    StatementHandle stmt = prepareBound(connection, sql);
    const int columns = sqlite3_column_count(stmt.get());
    std::vector<QByteArray> names;
    names.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(stmt.get(), c));

    mStatement = std::move(stmt);
    mFieldNames = std::move(names);
    mStore.reset(columns);
    // Rows come as the grid needs them: the first ones now, the rest when moved to or shown.
    try {
        fetchRows(kFirstFetch);
    } catch (...) {
        resetRows();
        throw;
    }
}

void Query::resetRows()
{
    mStatement.reset();
    mRestPending = false;
    mSource.reset();
    mShared.reset();
    std::vector<std::uint32_t>().swap(mRows);
    mRowsView = &mRows;
    mAllRowsOwner.reset();
    mStore.reset(0);
    mFieldNames.clear();
    std::vector<std::uint32_t>().swap(mOrder);
    mReordered = false;
}

bool Query::startRest()
{
    // The plain statement, whose first rows must be the ones already read: they are checked
    // one by one, and should one differ the plain statement's rows replace them all.
    mRestPending = false;
    mStatement = prepareBound(*mConnection, mSql);
    sqlite3_stmt *stmt = mStatement.get();
    const std::size_t have = mStore.rowCount();
    const int columns = mStore.columnCount();
    bool same = sqlite3_column_count(stmt) == columns;
    for (std::size_t row = 0; same && row < have; ++row) {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            same = false;
            break;
        }
        for (int c = 0; c < columns && same; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const int size = sqlite3_column_bytes(stmt, c);
            same = mStore.value(row, c) == QByteArrayView(text ? text : "", text ? size : 0);
        }
    }
    if (same)
        return true;
    mStatement = prepareBound(*mConnection, mSql);
    mStore.reset(sqlite3_column_count(mStatement.get()));
    return false;
}

bool Query::fetchRows(int wanted)
{
    if (mAllRowsOwner) {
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
            mStatement.reset();
            throw;
        }
        if (!followed)
            wanted = std::max<int>(wanted, int(mCurrent + 1));
    }
    sqlite3_stmt *stmt = mStatement.get();
    if (!stmt)
        return followed;
    const int columns = mStore.columnCount();
    for (int fetched = 0; fetched < wanted; ++fetched) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                const int size = sqlite3_column_bytes(stmt, c);
                mStore.appendValue(text ? text : "", text ? std::size_t(size) : 0);
            }
            continue;
        }
        if (rc == SQLITE_DONE) {
            mStatement.reset();
            return followed;
        }
        const Error failure(mConnection->name() + " : " + sqlite3_errmsg(mConnection->handle()));
        mStatement.reset();
        throw failure;
    }
    return followed;
}

bool Query::fetchMore(int rows)
{
    if (!canFetchMore())
        return false;
    const int before = recordCount();
    const bool followed = fetchRows(rows);
    if (!followed) {
        mCurrent = std::min(mCurrent, recordCount() - 1);
        notify(DataEvent::RecordChanged);
        return true;
    }
    if (recordCount() == before)
        return false;
    notify(DataEvent::RowsFetched);
    return true;
}

void Query::fetchAll()
{
    while (fetchMore(kFetchBatch)) { }
}

void Query::close()
{
    if (!active())
        return;
    resetRows();
    mState = State::Inactive;
    mBuffer.clear();
    mModified = false;
    mCurrent = -1;
    mBof = mEof = true;
    notify(DataEvent::Closed);
}

int Query::recordCount() const
{
    if (!active())
        return 0;
    if (mReordered)
        return int(mOrder.size());
    if (mAllRowsOwner)
        return int(mAllRowsShown);
    return mShared ? int(mRowsView->size()) : int(mStore.rowCount());
}

int Query::fieldIndex(QByteArrayView name) const
{
    for (std::size_t i = 0; i < mFieldNames.size(); ++i) {
        if (QByteArrayView(mFieldNames[i]).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void Query::requireActive() const
{
    if (!active())
        throw Error(mName + " : Operation cannot be performed on an inactive dataset");
}

QByteArray Query::fieldByName(QByteArrayView name) const
{
    const int column = active() ? fieldIndex(name) : -1;
    if (column < 0)
        throw Error(mName + " : Field not found : \"" + name.toByteArray() + "\"");
    if (mCurrent < 0)
        return QByteArray();
    return value(mCurrent, column).toByteArray();
}

QByteArrayView Query::value(int displayRow, int column) const
{
    if (!active() || column < 0 || column >= int(mFieldNames.size()) || displayRow < 0
        || displayRow >= displayRowCount())
        return {};
    if ((mState == State::Insert || mState == State::Edit) && displayRow == mCurrent)
        return mBuffer[std::size_t(column)];
    int saved = displayRow;
    if (mState == State::Insert && displayRow > mCurrent)
        --saved;
    return storedValue(storedRow(saved), column);
}

void Query::moveBy(int distance)
{
    requireActive();
    checkBrowseMode();
    if (distance == 0 || (distance > 0 && mEof) || (distance < 0 && mBof))
        return;
    if (distance > 0 && mCurrent + qint64(distance) >= recordCount())
        fetchMore(int(std::min<qint64>(mCurrent + qint64(distance) - recordCount() + kFetchBatch,
            std::numeric_limits<int>::max())));
    const int last = recordCount() - 1;
    if (distance > 0) {
        mBof = false;
        if (mCurrent + qint64(distance) > last) {
            mCurrent = last;
            mEof = true;
        } else {
            mCurrent += distance;
        }
    } else {
        mEof = false;
        if (mCurrent + qint64(distance) < 0) {
            mCurrent = 0;
            mBof = true;
        } else {
            mCurrent += distance;
        }
    }
    notify(DataEvent::Scrolled);
}

void Query::moveTo(int displayRow)
{
    requireActive();
    if (mState == State::Insert) {
        const int pending = mCurrent;
        if (displayRow == pending)
            return;
        // Saving the new row keeps every display index; dropping it shifts those below it up.
        if (!mModified && displayRow > pending)
            --displayRow;
    }
    checkBrowseMode();
    displayRow = std::clamp(displayRow, 0, std::max(0, recordCount() - 1));
    if (displayRow != mCurrent)
        moveBy(displayRow - mCurrent);
}

void Query::first()
{
    requireActive();
    checkBrowseMode();
    mCurrent = recordCount() ? 0 : -1;
    mBof = true;
    mEof = recordCount() == 0;
    notify(DataEvent::Scrolled);
}

void Query::last()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    mCurrent = recordCount() - 1;
    mEof = true;
    mBof = recordCount() == 0;
    notify(DataEvent::Scrolled);
}

void Query::materialiseOrder()
{
    if (mReordered)
        return;
    // Edited lists are reordered in memory, which needs every row at hand.
    fetchAll();
    if (mShared) {
        // Edits need rows of their own: the shared ones are copied in, in list order.
        RowStore own;
        own.reset(int(mFieldNames.size()));
        for (int row = 0; row < recordCount(); ++row) {
            const std::uint32_t stored = (*mRowsView)[std::size_t(row)];
            for (int c = 0; c < own.columnCount(); ++c) {
                const QByteArrayView v = mShared->value(stored, c);
                own.appendValue(v.data(), std::size_t(v.size()));
            }
        }
        mStore = std::move(own);
        mShared.reset();
        std::vector<std::uint32_t>().swap(mRows);
        mRowsView = &mRows;
        mAllRowsOwner.reset();
    }
    if (mStore.rowCount() > UINT32_MAX)
        throw Error(mName + " : Too many rows");
    mOrder.resize(mStore.rowCount());
    std::iota(mOrder.begin(), mOrder.end(), 0u);
    mReordered = true;
}

void Query::startEditing(State state, int pendingRow)
{
    mBuffer.assign(mFieldNames.size(), QByteArray());
    if (state == State::Edit && mCurrent >= 0) {
        for (std::size_t c = 0; c < mFieldNames.size(); ++c)
            mBuffer[c] = storedValue(storedRow(mCurrent), int(c)).toByteArray();
    }
    mRowBeforeInsert = mCurrent;
    mState = state;
    mCurrent = pendingRow;
    mModified = false;
    mBof = mEof = false;
}

void Query::edit()
{
    requireActive();
    if (mState != State::Browse)
        return;
    if (recordCount() == 0) {
        append();
        return;
    }
    startEditing(State::Edit, mCurrent);
    notify(DataEvent::StateChanged);
}

void Query::insert()
{
    requireActive();
    checkBrowseMode();
    startEditing(State::Insert, std::max(mCurrent, 0));
    notify(DataEvent::RecordChanged);
}

void Query::append()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    startEditing(State::Insert, recordCount());
    notify(DataEvent::RecordChanged);
}

void Query::setFieldValue(int column, const QByteArray &value)
{
    requireActive();
    if (column < 0 || column >= int(mFieldNames.size()))
        return;
    if (mState == State::Browse)
        edit();
    if (mBuffer[std::size_t(column)] == value)
        return;
    mBuffer[std::size_t(column)] = value;
    mModified = true;
    notify(DataEvent::FieldChanged);
}

void Query::post()
{
    if (mState != State::Edit && mState != State::Insert)
        return;
    // Before the row joins the store: an identity order built afterwards would list it twice.
    materialiseOrder();
    const std::size_t stored = mStore.appendRow(mBuffer);
    if (stored > UINT32_MAX)
        throw Error(mName + " : Too many rows");
    if (mState == State::Edit)
        mOrder[std::size_t(mCurrent)] = std::uint32_t(stored);
    else
        mOrder.insert(mOrder.begin() + mCurrent, std::uint32_t(stored));
    mState = State::Browse;
    mBuffer.clear();
    mModified = false;
    notify(DataEvent::RecordChanged);
}

void Query::cancel()
{
    if (mState == State::Insert) {
        mCurrent = std::min(mRowBeforeInsert, recordCount() - 1);
        mEof = mBof = recordCount() == 0;
    } else if (mState != State::Edit) {
        return;
    }
    mState = State::Browse;
    mBuffer.clear();
    mModified = false;
    notify(DataEvent::RecordChanged);
}

void Query::deleteCurrent()
{
    requireActive();
    if (mState == State::Insert) {
        cancel();
        return;
    }
    if (mState == State::Edit) {
        mState = State::Browse;
        mBuffer.clear();
        mModified = false;
    }
    if (recordCount() == 0)
        return;
    materialiseOrder();
    mOrder.erase(mOrder.begin() + mCurrent);
    mCurrent = std::min(mCurrent, recordCount() - 1);
    mBof = mEof = recordCount() == 0;
    notify(DataEvent::RecordChanged);
}

void Query::checkBrowseMode()
{
    if (mState != State::Edit && mState != State::Insert)
        return;
    if (mModified)
        post();
    else
        cancel();
}

void Query::addObserver(DataSetObserver *observer)
{
    if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end())
        mObservers.push_back(observer);
}

void Query::removeObserver(DataSetObserver *observer)
{
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

void Query::notify(DataEvent event)
{
    const auto observers = mObservers;
    for (DataSetObserver *observer : observers)
        observer->dataSetEvent(event);
}

} // namespace catalogue
