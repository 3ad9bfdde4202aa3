// The screens statement answered through an index. A catalogue without an index on
// screens.tileset_uid makes every move scan all screens; after the first paint the viewer copies
// the screens of its snapshot, in idle slices on its own connection, into a TEMP table that has
// such an index, and from then on asks that copy instead: the same rows in the same order.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/sqlite.h"

#include <chrono>

namespace catalogue {

class ScreensCopy : public QueryAccelerator
{
public:
    // plain: the screens statement as the window sends it.
    ScreensCopy(Transaction *transaction, QByteArray plain);
    ~ScreensCopy();
    ScreensCopy(const ScreensCopy &) = delete;
    ScreensCopy &operator=(const ScreensCopy &) = delete;

    // One slice of copying, about `budget` long; true once nothing is left to do.
    bool buildStep(std::chrono::milliseconds budget);
    bool ready() const { return mStage == Stage::Ready; }
    bool givenUp() const { return mStage == Stage::GivenUp; }

    std::unique_ptr<RowSource> rowsFor(const QByteArray &, const StatementParams &) override
    {
        return nullptr;
    }
    QByteArray statementFor(const QByteArray &sql) override;
    QByteArray firstRowsStatement(const QByteArray &) override { return {}; }

    static QByteArray lookupStatement();

private:
    enum class Stage
    {
        Check,
        Copy,
        Ready,
        GivenUp
    };
    bool check();
    bool copySlice(std::chrono::steady_clock::time_point until);

    Transaction *mTransaction;
    QByteArray mPlain;
    Stage mStage = Stage::Check;
    StatementHandle mInsert;
    sqlite3_int64 mCopiedUpTo = std::numeric_limits<sqlite3_int64>::min();
    int mSlice = 2000;
};

} // namespace catalogue
