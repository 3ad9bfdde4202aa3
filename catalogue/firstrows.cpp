/*
 * Returns the LIMITed tileset-list statement only when the engine plans it as the plain sorted
 * list, remembering that answer for each pair of condition kind and order.
 */
#include "catalogue/firstrows.h"

#include "base/error.h"
#include "catalogue/planprobes.h"

namespace catalogue {

QByteArray FirstRowsPolicy::firstRowsStatement(const Statement &statement, int rows)
{
    if (statement.kind != Statement::Kind::TilesetList)
        return {};
    const TilesetListing &listing = statement.listing;
    // An unconditioned list keys as (-1, its order), so it never shares an entry with a
    // conditioned one.
    const std::pair key { listing.condition ? int(*listing.condition) : -1, int(listing.order) };
    const QByteArray limited = firstRowsOf(statement, rows).sql;
    // A plan cannot change within the run's one snapshot, so each kind is asked once.
    auto known = mSorted.find(key);
    if (known == mSorted.end()) {
        try {
            const bool sorted
                = planOf(mTransaction->start().handle(), limited) == sortedListPlan();
            known = mSorted.emplace(key, sorted).first;
        } catch (const base::Error &) {
            return {};
        }
    }
    return known->second ? limited : QByteArray();
}

} // namespace catalogue
