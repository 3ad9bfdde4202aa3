// The screens statement answered through an index. A catalogue without an index on
// screens.tileset_uid makes every move scan all screens; after the first paint the viewer copies
// the screens of its snapshot, in idle slices on its own connection, into a TEMP table that has
// such an index, and from then on asks that copy instead: the same rows in the same order.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/sqlite.h"

#include <chrono>
#include <limits>

namespace catalogue {

// Answers the screens statement (kScreensSelect) once its copy is ready.
class ScreensCopy : public QueryAccelerator, public IdleBuild
{
public:
    explicit ScreensCopy(Transaction *transaction);
    ScreensCopy(const ScreensCopy &) = delete;
    ScreensCopy &operator=(const ScreensCopy &) = delete;

    std::unique_ptr<RowSource> rowsFor(const Statement &) override { return nullptr; }
    QByteArray statementFor(const QByteArray &sql) override;
    QByteArray firstRowsStatement(const QByteArray &) override { return {}; }

private:
    bool check() override;
    // Copies slices until about `until`; false once every screen is copied.
    bool buildSlice(std::chrono::steady_clock::time_point until) override;
    void abandon() override { mInsert.reset(); }
    // The copy is complete: no more slices.
    bool finish();

    Transaction *mTransaction;
    StatementHandle mInsert;
    sqlite3_int64 mCopiedUpTo = std::numeric_limits<sqlite3_int64>::min();
    int mSlice = 2000;
};

} // namespace catalogue
