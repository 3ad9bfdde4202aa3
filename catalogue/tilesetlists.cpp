#include "catalogue/tilesetlists.h"

#include "catalogue/listsearch.h"

namespace catalogue {

void TilesetLists::giveUp()
{
    mReady.reset();
    mGivenUp = true;
}

std::unique_ptr<RowSource> TilesetLists::rowsFor(const Statement &statement)
{
    if (!mReady || statement.kind != Statement::Kind::TilesetList)
        return nullptr;
    // Rows of the first snapshot must not stand beside rows the engine would read from another.
    if (!mTransaction->stillOpen()) {
        giveUp();
        return nullptr;
    }
    const QByteArray &pattern = statement.listing.pattern;
    if (statement.listing.condition) {
        // A pattern the engine refuses must fail as the plain statement fails.
        sqlite3 *db = mTransaction->database()->handle();
        if (pattern.size() > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)
            || pattern.contains('\0'))
            return nullptr;
    }
    return listRows(mReady, statement.listing, mOneByOne);
}

} // namespace catalogue
