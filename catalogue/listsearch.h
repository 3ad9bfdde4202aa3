// A tileset list answered from the snapshot in memory: every row in one order, or the rows a
// search text or a mask matches, tested as the engine's LIKE tests them.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/listsnapshot.h"
#include "catalogue/statements.h"

#include <memory>

namespace catalogue {

// The rows of the listing, in its order. oneByOne: how many rows a search tests one by one
// along the order before it turns to one pass over every row (a rare text is found quicker that
// way). The caller has checked that the engine takes the pattern.
std::unique_ptr<RowSource> listRows(
    std::shared_ptr<const ListSnapshot> snapshot, const TilesetListing &listing, std::size_t oneByOne);

} // namespace catalogue
