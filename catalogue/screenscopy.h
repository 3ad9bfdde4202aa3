// The screens statement answered through an index. A catalogue without an index on
// screens.tileset_uid makes every move scan all screens; after the first paint the build beside
// the window copies the screens of the viewer's snapshot, in slices on its connection, into a
// TEMP table that has such an index, and from then on the copy answers instead: the same rows in
// the same order.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/sqlite.h"

#include <QByteArrayList>

#include <limits>
#include <memory>

namespace catalogue {

// Answers the screens statement (kScreensSelect) once its copy is ready.
class ScreensCopy : public QueryAccelerator
{
public:
    explicit ScreensCopy(Transaction *transaction)
        : mTransaction(transaction)
    { }
    ScreensCopy(const ScreensCopy &) = delete;
    ScreensCopy &operator=(const ScreensCopy &) = delete;

    std::unique_ptr<RowSource> rowsFor(const Statement &) override { return nullptr; }
    QByteArray statementFor(const Statement &statement) override;
    QByteArray firstRowsStatement(const Statement &) override { return {}; }

    bool ready() const { return mReady; }
    bool givenUp() const { return mGivenUp; }
    // The build's outcome, on the window's thread.
    void setReady() { mReady = true; }
    void giveUp() { mGivenUp = true; }

    // The copying, done by the build one slice per turn on the connection.
    class Copier
    {
    public:
        // Whether the screens can be copied faithfully; makes the copy's table when they can,
        // else null. Throws base::Error when the engine fails.
        static std::unique_ptr<Copier> start(Connection &connection);
        // Copies a slice of about 1 ms; false once every screen is copied.
        bool slice(sqlite3 *db);

    private:
        Connection *mConnection = nullptr;
        // The copy's table and index, still to be made.
        QByteArrayList mMaking;
        StatementHandle mInsert;
        sqlite3_int64 mCopiedUpTo = std::numeric_limits<sqlite3_int64>::min();
        int mSlice = 2000;
    };

private:
    Transaction *mTransaction;
    bool mReady = false;
    bool mGivenUp = false;
};

} // namespace catalogue
