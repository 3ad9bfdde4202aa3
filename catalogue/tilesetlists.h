// The tileset list's statements answered from memory. After the first paint the viewer reads
// every row of its snapshot once, in idle slices on its own connection, and sorts them as the
// engine would; from then on a search keystroke, a sort switch, "Show Color Variants" and "Clear"
// are answered from those rows, each with exactly the plain statement's rows and order.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/sqlite.h"

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <vector>

namespace catalogue {

class TilesetLists : public QueryAccelerator, public IdleBuild
{
public:
    // base: the list statement without condition or order; orders: its sort clauses, each
    // " order by <column> collate nocase asc" (others are left to the plain statement).
    // oneByOne: how many rows a search tests one by one along the order before it turns to one
    // pass over every row (a rare text is found quicker that way).
    TilesetLists(Transaction *transaction, QByteArray base, std::vector<QByteArray> orders,
        std::size_t oneByOne = 16384);
    ~TilesetLists();
    TilesetLists(const TilesetLists &) = delete;
    TilesetLists &operator=(const TilesetLists &) = delete;

    // The rows are being sorted beside the window: nothing to do here but look again later.
    bool sorting() const { return mSorting.valid(); }

    std::unique_ptr<RowSource> rowsFor(const Statement &statement) override;
    QByteArray statementFor(const QByteArray &) override { return {}; }
    QByteArray firstRowsStatement(const QByteArray &sql) override;

    struct Snapshot;

private:
    bool check() override;
    // Reads rows until about `until`, then sorts them beside the window; false once sorted.
    bool buildSlice(std::chrono::steady_clock::time_point until) override;
    void abandon() override;
    bool scanSlice(std::chrono::steady_clock::time_point until);
    int orderIndex(const QByteArray &sql, QByteArray *condition) const;
    // Whether the plain statements keep the scan order under their sort, so that a list held in
    // memory can repeat it; asked once, at the first question.
    bool plainPlans();

    Transaction *mTransaction;
    QByteArray mBase;
    std::vector<QByteArray> mOrders;
    std::size_t mOneByOne;
    std::vector<int> mSortColumns;
    int mPlansKnown = -1;
    // Until the plans of every statement are known: whether each first-rows statement asked
    // so far keeps the sorted plan.
    std::map<QByteArray, bool> mFirstRowsSorted;
    StatementHandle mScan;
    std::shared_ptr<Snapshot> mBuilding;
    std::shared_ptr<const Snapshot> mReady;
    std::future<std::vector<std::vector<std::uint32_t>>> mSorting;
};

} // namespace catalogue
