// A query whose result rows are held in memory, with a current row, the ends of the list and
// in-memory editing. Every value is read as text; NULL reads as the empty text.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/rowstore.h"
#include "catalogue/sqlite.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace catalogue {

enum class DataEvent
{
    Opened, // (re)opened, also when empty
    Scrolled, // the current row moved, or a step went past an end for the first time
    RecordChanged, // rows re-read after a save, insert, delete or cancel
    FieldChanged, // a field of the current row was set
    StateChanged, // editing or inserting began
    RowsFetched, // more rows of the result came into memory, nothing else changed
    Closed,
};

class DataSetObserver
{
public:
    virtual void dataSetEvent(DataEvent event) = 0;

protected:
    ~DataSetObserver() = default;
};

class Query
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    explicit Query(QByteArray name)
        : mName(std::move(name))
    { }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    const QByteArray &name() const { return mName; }
    void setTransaction(Transaction *transaction) { mTransaction = transaction; }
    Transaction *transaction() const { return mTransaction; }

    // Asked first at every open; the plain statement answers whatever it declines.
    void setAccelerator(QueryAccelerator *accelerator) { mAccelerator = accelerator; }

    void setSql(const QByteArray &sql) { mSql = sql; }
    const QByteArray &sql() const { return mSql; }
    // Values are always bound as text, under the placeholder's name (":name").
    void setParam(const QByteArray &name, const QByteArray &value);
    void clearParams() { mParams.clear(); }

    void open();
    void close();
    // Rows are read from the engine as they are needed; these bring more into memory.
    bool canFetchMore() const
    {
        return active()
            && (mStatement != nullptr || mSource != nullptr || mRestPending
                || (mAllRowsOwner && mAllRowsShown < mRowsView->size()));
    }
    bool fetchMore(int rows = kFetchBatch);
    void fetchAll();
    static constexpr int kFirstFetch = kFirstRows;
    static constexpr int kFetchBatch = 4096;
    bool active() const { return mState != State::Inactive; }
    State state() const { return mState; }

    // Rows in memory; a row still being inserted does not count.
    int recordCount() const;
    // Rows a grid shows, including a row being inserted.
    int displayRowCount() const { return recordCount() + (mState == State::Insert ? 1 : 0); }
    int currentRow() const { return mCurrent; }
    bool bof() const { return mBof; }
    bool eof() const { return mEof; }
    bool modified() const { return mModified; }

    const std::vector<QByteArray> &fieldNames() const { return mFieldNames; }
    int fieldIndex(QByteArrayView name) const;
    // The current row's field; throws "<query> : Field not found : "<name>"" on a closed query
    // or an unknown name. An open but empty list reads as the empty text.
    QByteArray fieldByName(QByteArrayView name) const;
    QByteArrayView value(int displayRow, int column) const;

    // Navigation. A step past an end that was reached by moving reports once; further steps
    // and a step up right after opening do nothing.
    void moveBy(int distance);
    void next() { moveBy(1); }
    void prior() { moveBy(-1); }
    void moveTo(int displayRow);
    void first();
    void last();

    // In-memory editing: nothing is ever sent to the catalogue.
    void edit();
    void insert();
    void append();
    void setFieldValue(int column, const QByteArray &value);
    void post();
    void cancel();
    void deleteCurrent();
    // Saves a modified row, drops an untouched new one.
    void checkBrowseMode();

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    std::size_t textBytes() const { return mShared ? mShared->textBytes() : mStore.textBytes(); }
    // Whether the open list came from rows held in memory rather than from a statement.
    bool fromMemory() const { return mShared != nullptr; }

private:
    void requireActive() const;
    bool openFromMemory();
    void openStatement();
    StatementHandle prepareBound(Connection &connection, const QByteArray &sql);
    // False when the rest of the list replaced the first rows instead of following them.
    bool fetchRows(int wanted);
    bool startRest();
    std::size_t storedRow(int savedRow) const
    {
        if (mReordered)
            return mOrder[std::size_t(savedRow)];
        return mShared ? (*mRowsView)[std::size_t(savedRow)] : std::size_t(savedRow);
    }
    QByteArrayView storedValue(std::size_t stored, int column) const
    {
        return mShared ? mShared->value(stored, column) : mStore.value(stored, column);
    }
    void resetRows();
    void materialiseOrder();
    void startEditing(State state, int pendingRow);
    void notify(DataEvent event);

    QByteArray mName;
    Transaction *mTransaction = nullptr;
    QByteArray mSql;
    StatementParams mParams;
    QueryAccelerator *mAccelerator = nullptr;

    State mState = State::Inactive;
    std::vector<QByteArray> mFieldNames;
    // The statement stays open while rows remain to be read.
    StatementHandle mStatement;
    Connection *mConnection = nullptr;
    RowStore mStore;
    // Only the first rows were read, by a statement that stops there; the plain statement
    // reads the rest when they are wanted.
    bool mRestPending = false;
    // Rows held in memory elsewhere: positions into the shared store, produced as wanted.
    std::shared_ptr<const CompactRowStore> mShared;
    std::unique_ptr<RowSource> mSource;
    std::vector<std::uint32_t> mRows;
    // mRows, or the source's own list of every row when it has one.
    const std::vector<std::uint32_t> *mRowsView = &mRows;
    std::unique_ptr<RowSource> mAllRowsOwner;
    std::size_t mAllRowsShown = 0;
    // Maps rows to stored rows once editing has reordered them.
    std::vector<std::uint32_t> mOrder;
    bool mReordered = false;
    int mCurrent = -1;
    bool mBof = true;
    bool mEof = true;

    // The row being edited or inserted.
    std::vector<QByteArray> mBuffer;
    int mRowBeforeInsert = -1;
    bool mModified = false;

    std::vector<DataSetObserver *> mObservers;
};

} // namespace catalogue
