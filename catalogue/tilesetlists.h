// The tileset list's statements answered from memory. Once the build beside the window has
// read every row of the viewer's snapshot and sorted it by both orders (SnapshotBuild), a search
// keystroke, a sort switch, "Show Color Variants" and "Clear" are answered from those rows, each
// with exactly the plain statement's rows and order. Until then the plain statements answer,
// reading their first screenful with a LIMIT where the plans allow (FirstRowsPolicy).
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/firstrows.h"
#include "catalogue/listsnapshot.h"
#include "catalogue/sqlite.h"

#include <memory>

namespace catalogue {

class TilesetLists : public QueryAccelerator
{
public:
    // oneByOne: how many rows a search tests one by one along the order before it turns to one
    // pass over every row.
    explicit TilesetLists(Transaction *transaction, std::size_t oneByOne = 16384)
        : mTransaction(transaction)
        , mOneByOne(oneByOne)
        , mFirstRows(transaction)
    { }
    TilesetLists(const TilesetLists &) = delete;
    TilesetLists &operator=(const TilesetLists &) = delete;

    std::unique_ptr<RowSource> rowsFor(const Statement &statement) override;
    QByteArray statementFor(const Statement &) override { return {}; }
    QByteArray firstRowsStatement(const Statement &statement) override
    {
        return mFirstRows.firstRowsStatement(statement, kFirstRows);
    }

    bool ready() const { return mReady != nullptr; }
    bool givenUp() const { return mGivenUp; }
    // The build's outcome, on the window's thread.
    void adopt(std::shared_ptr<const ListSnapshot> snapshot) { mReady = std::move(snapshot); }
    void giveUp();

private:
    Transaction *mTransaction;
    std::size_t mOneByOne;
    FirstRowsPolicy mFirstRows;
    std::shared_ptr<const ListSnapshot> mReady;
    bool mGivenUp = false;
};

} // namespace catalogue
