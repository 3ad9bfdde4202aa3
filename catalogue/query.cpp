/*
 * Query is a dataset over one statement. A fetcher reads its rows from the transaction's
 * connection in batches, and a row editor holds a pending edit or insert. Once rows are edited or
 * deleted, the editor also holds its own copy of every row. A cursor tracks the current row and
 * reports each change as a DataEvent. Opening and fetching take a window turn on the connection,
 * so they alternate with the build that reads it. Moving elsewhere first settles any edit through
 * checkBrowseMode, which posts a modified row and cancels an untouched one.
 */
#include "catalogue/query.h"

#include "base/error.h"

#include <algorithm>
#include <limits>

using base::Error;

namespace catalogue {

namespace {
// The window's statements run in turns with the build that reads the same connection.
ConnectionTurns *turnsOf(const Transaction *transaction)
{
    return transaction && transaction->database() ? transaction->database()->turns().get()
                                                  : nullptr;
}
} // namespace

void Query::open()
{
    if (active())
        return;
    if (!mTransaction)
        throw Error(mName + " : Transaction not set");
    // The turn is held until open returns, so starting the transaction and the fetcher's first
    // read happen within one turn.
    const ConnectionTurns::WindowTurn turn(turnsOf(mTransaction));
    Connection &connection = mTransaction->start();
    mEditor.reset();
    mFetcher.open(connection, mStatement, mAccelerator);
    mActive = true;
    mCursor.toFirst(recordCount());
    mCursor.report(DataEvent::Opened);
}

void Query::close()
{
    if (!active())
        return;
    mFetcher.reset();
    mEditor.reset();
    mActive = false;
    mCursor.clear();
    mCursor.report(DataEvent::Closed);
}

Query::State Query::state() const
{
    if (!active())
        return State::Inactive;
    switch (mEditor.mode()) {
    case RowEditor::Mode::Edit:
        return State::Edit;
    case RowEditor::Mode::Insert:
        return State::Insert;
    case RowEditor::Mode::None:
        break;
    }
    return State::Browse;
}

bool Query::fetchMore(int rows)
{
    if (!canFetchMore())
        return false;
    const ConnectionTurns::WindowTurn turn(turnsOf(mTransaction));
    const int before = recordCount();
    // When the fetcher returns false, the cursor is held within the rows now counted, a record
    // change is reported, and the call still returns true.
    if (!mFetcher.fetch(rows, mCursor.row() + 1)) {
        mCursor.holdTo(recordCount());
        mCursor.report(DataEvent::RecordChanged);
        return true;
    }
    // No new rows means the statement is done, and that ends fetchAll's loop.
    if (recordCount() == before)
        return false;
    mCursor.report(DataEvent::RowsFetched);
    return true;
}

void Query::fetchAll()
{
    while (fetchMore(kFetchBatch)) { }
}

int Query::recordCount() const
{
    if (!active())
        return 0;
    // Once the editor has taken over the rows, its copy is the only one that counts, with edits
    // and deletions applied.
    return mEditor.reordered() ? int(mEditor.rows().rowCount()) : mFetcher.rowCount();
}

int Query::fieldIndex(QByteArrayView name) const
{
    const std::vector<QByteArray> &names = fieldNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The comparison ignores case, and the first of any duplicate names wins.
        if (QByteArrayView(names[i]).compare(name, Qt::CaseInsensitive) == 0)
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
    // With no current row, as in an empty dataset, the result is null text rather than an error.
    if (currentRow() < 0)
        return QByteArray();
    return value(currentRow(), column).toByteArray();
}

QByteArrayView Query::value(int displayRow, int column) const
{
    if (!active() || column < 0 || column >= int(fieldNames().size()) || displayRow < 0
        || displayRow >= displayRowCount())
        return {};
    const int current = currentRow();
    if (mEditor.editing() && displayRow == current)
        return mEditor.pendingValue(column);
    // While a row is being inserted, display rows below it are shifted by one: with the pending
    // row at 3, display row 5 reads saved row 4.
    if (mEditor.mode() == RowEditor::Mode::Insert && displayRow > current)
        --displayRow;
    return savedValue(displayRow, column);
}

void Query::moveBy(int distance)
{
    requireActive();
    checkBrowseMode();
    if (mCursor.stepBlocked(distance))
        return;
    // Fetches enough rows to reach the target plus one more batch, capped at the largest int. For
    // example, a target of 120 with 100 rows read asks for 21 plus kFetchBatch rows.
    if (distance > 0 && mCursor.target(distance) >= recordCount())
        fetchMore(int(std::min<qint64>(mCursor.target(distance) - recordCount() + kFetchBatch,
            std::numeric_limits<int>::max())));
    mCursor.step(distance, recordCount());
    mCursor.report(DataEvent::Scrolled);
}

void Query::moveTo(int displayRow)
{
    requireActive();
    if (mEditor.mode() == RowEditor::Mode::Insert) {
        const int pending = currentRow();
        if (displayRow == pending)
            return;
        // Saving the new row keeps every display index; dropping it shifts those below it up.
        if (!mEditor.modified() && displayRow > pending)
            --displayRow;
    }
    checkBrowseMode();
    // With no rows the clamp gives 0, and out-of-range targets land on the first or last row.
    displayRow = std::clamp(displayRow, 0, std::max(0, recordCount() - 1));
    if (displayRow != currentRow())
        moveBy(displayRow - currentRow());
}

void Query::first()
{
    requireActive();
    checkBrowseMode();
    mCursor.toFirst(recordCount());
    mCursor.report(DataEvent::Scrolled);
}

void Query::last()
{
    requireActive();
    checkBrowseMode();
    // The last row is unknown until every row is fetched.
    fetchAll();
    mCursor.toLast(recordCount());
    mCursor.report(DataEvent::Scrolled);
}

void Query::takeOverRows()
{
    // The rows are taken over only once; after that the editor keeps its copy.
    if (mEditor.reordered())
        return;
    fetchAll();
    if (!mEditor.adopt(mFetcher.takeRows()))
        throw Error(mName + " : Too many rows");
}

void Query::startEditing(RowEditor::Mode mode, int pendingRow)
{
    std::vector<QByteArray> values(fieldNames().size());
    // An insert starts from empty values, while an edit starts from a copy of the saved row.
    if (mode == RowEditor::Mode::Edit && currentRow() >= 0) {
        for (std::size_t c = 0; c < values.size(); ++c)
            values[c] = savedValue(currentRow(), int(c)).toByteArray();
    }
    mEditor.begin(mode, currentRow(), std::move(values));
    mCursor.toPending(pendingRow);
}

void Query::edit()
{
    requireActive();
    if (state() != State::Browse)
        return;
    // Editing an empty dataset starts an append instead, since there is no row to edit.
    if (recordCount() == 0) {
        append();
        return;
    }
    startEditing(RowEditor::Mode::Edit, currentRow());
    mCursor.report(DataEvent::StateChanged);
}

void Query::insert()
{
    requireActive();
    checkBrowseMode();
    // With no current row, which is -1, the new row goes to position 0.
    startEditing(RowEditor::Mode::Insert, std::max(currentRow(), 0));
    mCursor.report(DataEvent::RecordChanged);
}

void Query::append()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    startEditing(RowEditor::Mode::Insert, recordCount());
    mCursor.report(DataEvent::RecordChanged);
}

void Query::setFieldValue(int column, const QByteArray &value)
{
    requireActive();
    if (column < 0 || column >= int(fieldNames().size()))
        return;
    // Setting a field while browsing starts an edit implicitly. A setField that reports no change
    // sends no event.
    if (!mEditor.editing())
        edit();
    if (!mEditor.setField(column, value))
        return;
    mCursor.report(DataEvent::FieldChanged);
}

void Query::post()
{
    if (!mEditor.editing())
        return;
    // Before the row joins the rows: taking them over afterwards would list it twice.
    takeOverRows();
    if (!mEditor.save(currentRow()))
        throw Error(mName + " : Too many rows");
    mCursor.report(DataEvent::RecordChanged);
}

void Query::cancel()
{
    // The cursor goes back to the row it was on before the insert.
    if (mEditor.mode() == RowEditor::Mode::Insert)
        mCursor.settle(mEditor.rowBeforeInsert(), recordCount());
    else if (mEditor.mode() != RowEditor::Mode::Edit)
        return;
    mEditor.end();
    mCursor.report(DataEvent::RecordChanged);
}

void Query::deleteCurrent()
{
    requireActive();
    if (mEditor.mode() == RowEditor::Mode::Insert) {
        cancel();
        return;
    }
    mEditor.end();
    if (recordCount() == 0)
        return;
    // The rows are taken over before the erase, so the deletion applies to the editor's copy.
    // settle then keeps the cursor within the smaller count.
    takeOverRows();
    mEditor.rows().erase(std::size_t(currentRow()));
    mCursor.settle(currentRow(), recordCount());
    mCursor.report(DataEvent::RecordChanged);
}

void Query::checkBrowseMode()
{
    if (!mEditor.editing())
        return;
    // Leaving edit mode keeps a row only if something in it changed.
    if (mEditor.modified())
        post();
    else
        cancel();
}

} // namespace catalogue
