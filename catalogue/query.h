// A query as the window and the grids use it: a statement whose rows are read into memory
// (RowFetcher), a current row with the ends of the list and the change reports (Cursor), and
// in-memory editing (RowEditor). Every value is read as text; NULL reads as the empty text.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/cursor.h"
#include "catalogue/dataevents.h"
#include "catalogue/rowediting.h"
#include "catalogue/rowfetcher.h"
#include "catalogue/sqlite.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace catalogue {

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

    void setTransaction(Transaction *transaction) { mTransaction = transaction; }
    // Asked first at every open; the plain statement answers whatever it declines.
    void setAccelerator(QueryAccelerator *accelerator) { mAccelerator = accelerator; }

    // Values are always bound as text, under the placeholder's name (":name"). Takes effect at
    // the next open.
    void setStatement(Statement statement) { mStatement = std::move(statement); }
    const QByteArray &sql() const { return mStatement.sql; }

    void open();
    void close();
    // Rows are read from the engine as they are needed; these bring more into memory.
    bool canFetchMore() const { return active() && mFetcher.canFetchMore(); }
    bool fetchMore(int rows = kFetchBatch);
    void fetchAll();
    static constexpr int kFetchBatch = 4096;
    bool active() const { return mActive; }
    State state() const;

    // Rows in memory; a row still being inserted does not count.
    int recordCount() const;
    // Rows a grid shows, including a row being inserted.
    int displayRowCount() const
    {
        return recordCount() + (mEditor.mode() == RowEditor::Mode::Insert ? 1 : 0);
    }
    int currentRow() const { return mCursor.row(); }
    bool bof() const { return mCursor.bof(); }
    bool eof() const { return mCursor.eof(); }
    bool modified() const { return mEditor.modified(); }

    const std::vector<QByteArray> &fieldNames() const { return mFetcher.fieldNames(); }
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

    void addObserver(DataSetObserver *observer) { mCursor.addObserver(observer); }
    void removeObserver(DataSetObserver *observer) { mCursor.removeObserver(observer); }

    std::size_t textBytes() const
    {
        return mEditor.reordered() ? mEditor.rows().textBytes() : mFetcher.textBytes();
    }
    // Whether the open list came from rows held in memory rather than from a statement.
    bool fromMemory() const { return mFetcher.fromMemory(); }

private:
    void requireActive() const;
    // A row of the list without the pending one.
    QByteArrayView savedValue(int row, int column) const
    {
        return mEditor.reordered() ? mEditor.rows().value(std::size_t(row), column)
                                   : mFetcher.value(row, column);
    }
    // Edited lists are reordered in memory, which needs every row at hand.
    void takeOverRows();
    void startEditing(RowEditor::Mode mode, int pendingRow);

    QByteArray mName;
    Transaction *mTransaction = nullptr;
    QueryAccelerator *mAccelerator = nullptr;
    Statement mStatement;
    bool mActive = false;
    RowFetcher mFetcher;
    Cursor mCursor;
    RowEditor mEditor;
};

} // namespace catalogue
