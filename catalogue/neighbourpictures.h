// The pictures the next moves will want, read from the rows the window already holds: the
// tilesets next to the current one in the list, each with its first screen, and the screens next
// to the current screen.
#pragma once

#include "catalogue/query.h"
#include "catalogue/screenscopy.h"

#include <QByteArray>

#include <vector>

namespace catalogue {

class NeighbourPictures
{
public:
    // The screens of a tileset are looked up only once the screens copy answers the screens
    // statement through its index: until then each lookup would scan every screen.
    NeighbourPictures(Query &tilesets, Query &screens, Transaction *transaction, ScreensCopy *copy)
        : mTilesets(tilesets)
        , mScreens(screens)
        , mTransaction(transaction)
        , mCopy(copy)
    { }

    // Most wanted first: the next tileset in the way the list last moved and its first screen,
    // the one after it and its first screen, the previous tileset and its first screen, then the
    // screens on either side of the current screen. Empty paths are left out.
    std::vector<QByteArray> paths();
    // The last paths() left out screens that the screens copy, not yet ready, will tell.
    bool screensPending() const { return mScreensPending; }

private:
    QByteArray firstScreen(const QByteArray &tilesetUid);

    Query &mTilesets;
    Query &mScreens;
    Transaction *mTransaction;
    ScreensCopy *mCopy;
    Query mLookup { "NeighbourScreens" };
    int mLastRow = -1;
    int mDirection = 1;
    bool mScreensPending = false;
};

} // namespace catalogue
