#include "catalogue/query.h"

#include <algorithm>
#include <limits>
#include <numeric>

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
    Connection &connection = mTransaction->start();
    StatementHandle stmt = connection.prepare(mSql);
    for (const auto &[name, value] : mParams) {
        const int index = sqlite3_bind_parameter_index(stmt.get(), name.constData());
        if (index > 0
            && sqlite3_bind_text(
                   stmt.get(), index, value.constData(), int(value.size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
            connection.fail();
    }

    const int columns = sqlite3_column_count(stmt.get());
    std::vector<QByteArray> names;
    names.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(stmt.get(), c));

    mStatement = std::move(stmt);
    mConnection = &connection;
    mFieldNames = std::move(names);
    mStore.reset(columns);
    std::vector<std::uint32_t>().swap(mOrder);
    mReordered = false;
    // Rows come as the grid needs them: the first ones now, the rest when moved to or shown.
    try {
        fetchRows(kFirstFetch);
    } catch (...) {
        mStatement.reset();
        mStore.reset(0);
        mFieldNames.clear();
        throw;
    }
    mState = State::Browse;
    mCurrent = mStore.rowCount() ? 0 : -1;
    mBof = true;
    mEof = mStore.rowCount() == 0;
    mBuffer.clear();
    mModified = false;
    notify(DataEvent::Opened);
}

void Query::fetchRows(int wanted)
{
    sqlite3_stmt *stmt = mStatement.get();
    if (!stmt)
        return;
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
            return;
        }
        const Error failure(mConnection->name() + " : " + sqlite3_errmsg(mConnection->handle()));
        mStatement.reset();
        throw failure;
    }
}

bool Query::fetchMore(int rows)
{
    if (!active() || !mStatement)
        return false;
    const int before = recordCount();
    fetchRows(rows);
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
    mStatement.reset();
    mState = State::Inactive;
    mStore.reset(0);
    std::vector<std::uint32_t>().swap(mOrder);
    mFieldNames.clear();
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
    return mReordered ? int(mOrder.size()) : int(mStore.rowCount());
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
    return mStore.value(storedRow(saved), column);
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
            mBuffer[c] = mStore.value(storedRow(mCurrent), int(c)).toByteArray();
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
