// In-memory editing of a list: the row being edited or inserted is held apart until it is saved
// into the list's own reordered rows. Nothing is ever sent to the catalogue.
#pragma once

#include "catalogue/rowstore.h"

#include <QByteArray>

#include <vector>

namespace catalogue {

class RowEditor
{
public:
    enum class Mode
    {
        None,
        Edit,
        Insert
    };
    Mode mode() const { return mMode; }
    bool editing() const { return mMode != Mode::None; }
    // A field of the pending row was set since editing began.
    bool modified() const { return mModified; }
    // The current row when inserting began, to return to when the new row is dropped.
    int rowBeforeInsert() const { return mRowBeforeInsert; }

    // Holds `values` (empty texts for a new row) as the pending row.
    void begin(Mode mode, int rowBefore, std::vector<QByteArray> values);
    QByteArrayView pendingValue(int column) const { return mPending[std::size_t(column)]; }
    // False when the field already held the value.
    bool setField(int column, const QByteArray &value);
    // Saves the pending row at `row` of the reordered rows; false, with editing still on,
    // where they have no room for it.
    bool save(int row);
    // Drops the pending row.
    void end();

    // The list has been taken over: from now on its rows are the reordered ones.
    bool reordered() const { return mReordered; }
    bool adopt(RowStore rows);
    ReorderedRows &rows() { return mRows; }
    const ReorderedRows &rows() const { return mRows; }
    // Forgets the pending row and the reordered rows, for a list opened again or closed.
    void reset();

private:
    Mode mMode = Mode::None;
    std::vector<QByteArray> mPending;
    int mRowBeforeInsert = -1;
    bool mModified = false;
    ReorderedRows mRows;
    bool mReordered = false;
};

} // namespace catalogue
