// Reads a statement's rows into memory as they are wanted: from rows an accelerator already
// holds, from a statement that stops after the first screenful, or from the plain statement.
// Every value is read as text; NULL reads as the empty text.
#pragma once

#include "catalogue/accelerator.h"
#include "catalogue/rowstore.h"
#include "catalogue/sqlite.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace catalogue {

class RowFetcher
{
public:
    // Reads the first rows; throws the engine's message when the statement fails, holding
    // nothing then.
    void open(Connection &connection, const Statement &statement, QueryAccelerator *accelerator);
    void reset();

    bool canFetchMore() const
    {
        return mStatement != nullptr || mSource != nullptr || mRestPending
            || (mAllRowsOwner && mAllRowsShown < mRowsView->size());
    }
    // Brings up to `wanted` further rows into memory. False when the plain statement's rows
    // replaced those read so far instead of following them; at least `wantedIfReplaced` are
    // read then.
    bool fetch(int wanted, int wantedIfReplaced = 0);

    int rowCount() const
    {
        if (mAllRowsOwner)
            return int(mAllRowsShown);
        return mShared ? int(mRowsView->size()) : int(mStore.rowCount());
    }
    const std::vector<QByteArray> &fieldNames() const { return mFieldNames; }
    QByteArrayView value(int row, int column) const
    {
        return mShared ? mShared->value((*mRowsView)[std::size_t(row)], column)
                       : mStore.value(std::size_t(row), column);
    }
    std::size_t textBytes() const { return mShared ? mShared->textBytes() : mStore.textBytes(); }
    // Whether the rows came from rows held in memory rather than from a statement.
    bool fromMemory() const { return mShared != nullptr; }

    // Hands over the rows read so far, in list order, as a store of their own; the field names
    // stay, nothing more is read.
    RowStore takeRows();

private:
    void adoptSource(std::unique_ptr<RowSource> source);
    bool openFirstRows(Connection &connection, const QByteArray &first);
    void openPlain(Connection &connection, const QByteArray &sql);
    StatementHandle prepareBound(Connection &connection, const QByteArray &sql);
    void readColumns(int columns);
    bool startRest();
    void dropRows();

    Statement mPlain;
    std::vector<QByteArray> mFieldNames;
    // The statement stays open while rows remain to be read.
    StatementHandle mStatement;
    Connection *mConnection = nullptr;
    RowStore mStore;
    // Only the first rows were read, by a statement that stops there; the plain statement
    // reads the rest when they are wanted.
    bool mRestPending = false;
    // Rows held in memory elsewhere: positions into the shared store, produced as wanted.
    std::shared_ptr<const CompactRowStore> mShared;
    std::unique_ptr<RowSource> mSource;
    std::vector<std::uint32_t> mRows;
    // mRows, or the source's own list of every row when it has one.
    const std::vector<std::uint32_t> *mRowsView = &mRows;
    std::unique_ptr<RowSource> mAllRowsOwner;
    std::size_t mAllRowsShown = 0;
};

} // namespace catalogue
