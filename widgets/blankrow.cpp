/*
 * Moves a query's cursor through an editable grid's rows. It adds a blank row past the last one,
 * and cancels a blank row when the cursor leaves it untouched; moveDown hands any non-blank row on
 * to moveOn.
 */
#include "widgets/blankrow.h"

#include "catalogue/query.h"

namespace widgets::blankrow {

using catalogue::Query;

bool isBlank(const Query &query)
{
    return query.state() == Query::State::Insert && !query.modified();
}

bool comesNext(const Query &query, bool editable)
{
    return editable && query.currentRow() >= query.displayRowCount() - 1;
}

void moveUp(Query &query)
{
    if (isBlank(query))
        query.cancel();
    else
        query.prior();
}

void moveDown(Query &query, bool editable)
{
    if (!isBlank(query)) {
        moveOn(query, editable);
        return;
    }
    // A blank row whose row number equals the record count stands past the last record and stays;
    // a blank row anywhere else is cancelled.
    const bool atEnd = query.currentRow() == query.recordCount();
    if (!atEnd)
        query.cancel();
}

void moveOn(Query &query, bool editable)
{
    if (comesNext(query, editable))
        query.append();
    else
        query.next();
}

void leave(Query &query)
{
    if (isBlank(query))
        query.cancel();
}

} // namespace widgets::blankrow
