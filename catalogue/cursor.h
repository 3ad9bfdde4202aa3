// Where a list is read: its current row, whether a step went past either end, and the reports
// of every change to whoever shows the list.
#pragma once

#include "catalogue/dataevents.h"

#include <QtGlobal>

namespace catalogue {

class Cursor
{
public:
    // -1 when there is no current row.
    int row() const { return mRow; }
    bool bof() const { return mBof; }
    bool eof() const { return mEof; }

    // At the first of `count` rows, both ends reached when there are none.
    void toFirst(int count)
    {
        mRow = count ? 0 : -1;
        mBof = true;
        mEof = count == 0;
    }
    // At the last of `count` rows, past the end.
    void toLast(int count)
    {
        mRow = count - 1;
        mEof = true;
        mBof = count == 0;
    }
    void clear()
    {
        mRow = -1;
        mBof = mEof = true;
    }

    // A step of no rows, or on past an end already reached, does nothing.
    bool stepBlocked(int distance) const
    {
        return distance == 0 || (distance > 0 && mEof) || (distance < 0 && mBof);
    }
    // The row a step would land on before it is held to the list.
    qint64 target(int distance) const { return mRow + qint64(distance); }
    // A step within `count` rows; one that would leave them stops at the end and marks it.
    void step(int distance, int count);

    // The row being edited or inserted is current, with neither end reached.
    void toPending(int row)
    {
        mRow = row;
        mBof = mEof = false;
    }
    // After a row left the list: the same row number, held to the `count` rows that remain.
    void settle(int row, int count)
    {
        mRow = qMin(row, count - 1);
        mBof = mEof = count == 0;
    }
    // The list was read again with `count` rows; the ends stay as they were.
    void holdTo(int count) { mRow = qMin(mRow, count - 1); }

    void addObserver(DataSetObserver *observer) { mObservers.add(observer); }
    void removeObserver(DataSetObserver *observer) { mObservers.remove(observer); }
    void report(DataEvent event) const { mObservers.notify(event); }

private:
    int mRow = -1;
    bool mBof = true;
    bool mEof = true;
    ObserverList mObservers;
};

} // namespace catalogue
