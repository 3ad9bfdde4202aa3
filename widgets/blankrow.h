// The blank row: the new record an editable grid shows below its last row when the cursor moves
// down past it, and drops again when it is left with nothing typed into it.
#pragma once

namespace catalogue {
class Query;
}

namespace widgets::blankrow {

// The current row is a new record that nothing was typed into.
bool isBlank(const catalogue::Query &query);
// Moving on from the current row adds a blank row: it is the last row of an editable grid.
bool comesNext(const catalogue::Query &query, bool editable);

// Up: off a blank row back to the row it was added at (the blank row goes), else one row up.
void moveUp(catalogue::Query &query);
// Down: a blank row at the end stays where it is and one inserted between rows goes; from any
// other row, on as moveOn does.
void moveDown(catalogue::Query &query, bool editable);
// On to the next row, or to a blank row past the last one.
void moveOn(catalogue::Query &query, bool editable);
// The cursor leaves the grid: a blank row goes.
void leave(catalogue::Query &query);

} // namespace widgets::blankrow
