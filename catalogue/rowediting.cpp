/*
 * Holds one pending row apart from the list's reordered rows: begin fills it, setField changes it,
 * save writes it into the rows and ends editing only when they took it, and end or reset drop it.
 */
#include "catalogue/rowediting.h"

namespace catalogue {

void RowEditor::begin(Mode mode, int rowBefore, std::vector<QByteArray> values)
{
    mMode = mode;
    mPending = std::move(values);
    mRowBeforeInsert = rowBefore;
    mModified = false;
}

bool RowEditor::setField(int column, const QByteArray &value)
{
    QByteArray &field = mPending[std::size_t(column)];
    if (field == value)
        return false;
    field = value;
    mModified = true;
    return true;
}

bool RowEditor::save(int row)
{
    // Edit overwrites the row's place in the order; Insert puts the new row at `row`, moving later
    // rows down by one.
    const bool saved = mMode == Mode::Edit ? mRows.replace(std::size_t(row), mPending)
                                           : mRows.insert(std::size_t(row), mPending);
    if (saved)
        end();
    return saved;
}

void RowEditor::end()
{
    mMode = Mode::None;
    mPending.clear();
    mModified = false;
}

bool RowEditor::adopt(RowStore rows)
{
    mReordered = mRows.adopt(std::move(rows));
    return mReordered;
}

void RowEditor::reset()
{
    end();
    mRows.clear();
    mReordered = false;
}

} // namespace catalogue
