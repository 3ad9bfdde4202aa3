/*
 * Moves the current row by a signed distance, clamping to the list's rows and marking whichever
 * end was reached.
 */
#include "catalogue/cursor.h"

namespace catalogue {

void Cursor::step(int distance, int count)
{
    const int last = count - 1;
    if (distance > 0) {
        mBof = false;
        // Compared in 64 bits, so a very large distance cannot wrap around past last.
        if (target(distance) > last) {
            mRow = last;
            mEof = true;
        } else {
            mRow += distance;
        }
    } else {
        mEof = false;
        if (target(distance) < 0) {
            mRow = 0;
            mBof = true;
        } else {
            mRow += distance;
        }
    }
}

} // namespace catalogue
