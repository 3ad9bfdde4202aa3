/*
 * Gathers the file paths of the pictures next to where the tileset and screens lists now stand, so
 * they can be read ahead. paths() reads only values the two queries already hold, choosing
 * neighbour tilesets by the direction the tileset cursor last moved. For each neighbour tileset it
 * asks firstScreen for that tileset's first screen, which uses a separate lookup query on the
 * shared transaction. When the screens copy is not ready, firstScreen sets mScreensPending so the
 * caller knows a later call may give more.
 */
#include "catalogue/neighbourpictures.h"

namespace catalogue {

std::vector<QByteArray> NeighbourPictures::paths()
{
    std::vector<QByteArray> paths;
    // Reset on every call, so screensPending() speaks only of this call's lookups.
    mScreensPending = false;
    const auto add = [&paths](QByteArrayView path) {
        if (!path.isEmpty())
            paths.emplace_back(path.toByteArray());
    };
    if (mTilesets.active() && mTilesets.state() == Query::State::Browse) {
        const int row = mTilesets.currentRow();
        // The direction keeps its last value while the row stays put; for example, moving from row
        // 4 to row 7 gives 1, so the neighbours are rows 8, 9 and 6 in that order.
        if (mLastRow >= 0 && row != mLastRow)
            mDirection = row > mLastRow ? 1 : -1;
        mLastRow = row;
        const int filename = mTilesets.fieldIndex("filename");
        const int uid = mTilesets.fieldIndex("tilesetuid");
        // Rows not yet read from the engine are left alone: idle time reads nothing new.
        for (const int distance : { mDirection, 2 * mDirection, -mDirection }) {
            const int neighbour = row + distance;
            if (filename < 0 || uid < 0 || neighbour < 0 || neighbour >= mTilesets.recordCount())
                continue;
            add(mTilesets.value(neighbour, filename));
            add(firstScreen(mTilesets.value(neighbour, uid).toByteArray()));
        }
    }
    if (mScreens.active() && mScreens.state() == Query::State::Browse) {
        const int row = mScreens.currentRow();
        const int path = mScreens.fieldIndex("path");
        for (const int neighbour : { row + 1, row - 1 }) {
            if (path >= 0 && neighbour >= 0 && neighbour < mScreens.recordCount())
                add(mScreens.value(neighbour, path));
        }
    }
    return paths;
}

QByteArray NeighbourPictures::firstScreen(const QByteArray &tilesetUid)
{
    if (!mCopy->ready()) {
        // A copy that has given up will never become ready, so nothing is left pending then.
        mScreensPending = !mCopy->givenUp();
        return {};
    }
    // The statement the screens list runs at that move, through the same copy: the same first
    // row.
    mLookup.setTransaction(mTransaction);
    mLookup.setAccelerator(mCopy);
    mLookup.setStatement(screensStatement(tilesetUid));
    mLookup.open();
    // A tileset with no screens yields an empty path, which add then drops.
    QByteArray path = mLookup.recordCount() > 0 ? mLookup.fieldByName("path") : QByteArray();
    mLookup.close();
    return path;
}

} // namespace catalogue
