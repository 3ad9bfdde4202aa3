#include "catalogue/snapshotbuild.h"

#include "catalogue/listsnapshot.h"

#include <condition_variable>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <system_error>
#include <thread>

namespace catalogue {

// What the window and the build's threads share; it lives as long as the longest of them.
struct SnapshotBuild::Shared
{
    std::atomic<bool> stop { false };
    std::shared_ptr<ConnectionTurns> turns;
    Connection *connection = nullptr;

    std::mutex mutex;
    std::condition_variable released;
    // Until the build has finalised its statements on the connection.
    bool usesConnection = true;
    // Null once the build is stopped: nothing more is delivered.
    QObject *receiver = nullptr;
    // The rows being sorted, and each order once sorted.
    std::shared_ptr<ListSnapshot> snapshot;
    std::vector<std::vector<std::uint32_t>> orders;
    std::size_t sortsLeft = 0;

    template<typename Outcome> void deliver(Outcome outcome)
    {
        const std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(outcome), Qt::QueuedConnection);
    }
    void releaseConnection()
    {
        {
            const std::lock_guard lock(mutex);
            usesConnection = false;
        }
        released.notify_all();
    }
};

namespace {

using Shared = SnapshotBuild::Shared;

void sortOne(const std::shared_ptr<Shared> &shared, TilesetLists *lists, std::size_t index)
{
    const ListSnapshot &rows = *shared->snapshot;
    std::vector<std::uint32_t> order;
    try {
        order = sortedOrder(rows, rows.sortColumns[index], [&shared] {
            shared->turns->waitForWindow(shared->stop);
            if (shared->stop.load())
                throw SortStopped();
        });
    } catch (const SortStopped &) {
        return;
    } catch (const std::bad_alloc &) {
        shared->deliver([lists] { lists->giveUp(); });
        return;
    }
    std::shared_ptr<ListSnapshot> sorted;
    {
        const std::lock_guard lock(shared->mutex);
        shared->orders[index] = std::move(order);
        if (--shared->sortsLeft == 0) {
            sorted = std::move(shared->snapshot);
            sorted->orders = std::move(shared->orders);
        }
    }
    if (!sorted)
        return;
#ifdef __GLIBC__
    // The build's temporaries are gone: their pages go back to the system.
    malloc_trim(0);
#endif
    shared->deliver([lists, ready = std::shared_ptr<const ListSnapshot>(std::move(sorted))] {
        lists->adopt(ready);
    });
}

// Each order on a thread of its own: the rows no longer change, and the window's thread is free.
void sortBoth(const std::shared_ptr<Shared> &shared, std::shared_ptr<ListSnapshot> rows,
    TilesetLists *lists)
{
    const std::size_t orders = rows->sortColumns.size();
    {
        const std::lock_guard lock(shared->mutex);
        shared->snapshot = std::move(rows);
        shared->orders.assign(orders, {});
        shared->sortsLeft = orders;
    }
    for (std::size_t i = 0; i < orders; ++i)
        std::thread(sortOne, shared, lists, i).detach();
}

// Reads on the window's connection, one short piece of work per turn: the tileset rows, then
// the screens copy while the orders are sorted.
void readSnapshot(std::shared_ptr<Shared> shared, ScreensCopy *screens, TilesetLists *lists)
{
    Connection &connection = *shared->connection;
    sqlite3 *db = connection.handle();
    // False when the build was stopped, the work failed, or the window's read transaction has
    // ended: the engine would then read from a newer snapshot. The transaction is begun once
    // and never again, so a transaction still open after a piece of work is the one every
    // earlier piece read from.
    const auto inTurn = [&](const auto &work) {
        const auto engine = shared->turns->buildTurn(shared->stop);
        if (!engine.owns_lock() || sqlite3_get_autocommit(db))
            return false;
        try {
            work();
        } catch (const std::exception &) {
            return false;
        }
        return !sqlite3_get_autocommit(db);
    };

    std::unique_ptr<ListScan> scan;
    if (!inTurn([&] { scan = ListScan::start(connection); }) || !scan) {
        scan.reset();
        shared->deliver([lists] { lists->giveUp(); });
    }
    bool more = true;
    while (scan) {
        if (!inTurn([&] { more = scan->step(512); })) {
            scan.reset();
            shared->deliver([lists] { lists->giveUp(); });
        } else if (!more) {
            try {
                sortBoth(shared, scan->finish(), lists);
            } catch (const std::exception &) {
                shared->deliver([lists] { lists->giveUp(); });
            }
            scan.reset();
        }
    }

    std::unique_ptr<ScreensCopy::Copier> copier;
    if (!inTurn([&] { copier = ScreensCopy::Copier::start(connection); }) || !copier) {
        copier.reset();
        shared->deliver([screens] { screens->giveUp(); });
    }
    while (copier) {
        if (!inTurn([&] { more = copier->slice(db); })) {
            copier.reset();
            shared->deliver([screens] { screens->giveUp(); });
        } else if (!more) {
            copier.reset();
            shared->deliver([screens] { screens->setReady(); });
        }
    }
    shared->releaseConnection();
}

} // namespace

void SnapshotBuild::start()
{
    if (mStarted)
        return;
    mStarted = true;
    if (!mTransaction->stillOpen()) {
        mScreens->giveUp();
        mLists->giveUp();
        return;
    }
    mShared = std::make_shared<Shared>();
    mShared->connection = mTransaction->database();
    mShared->turns = mShared->connection->turns();
    mShared->receiver = &mReceiver;
    try {
        std::thread(readSnapshot, mShared, mScreens, mLists).detach();
    } catch (const std::system_error &) {
        mShared.reset();
        mScreens->giveUp();
        mLists->giveUp();
    }
}

void SnapshotBuild::stop()
{
    if (!mShared)
        return;
    {
        const std::lock_guard lock(mShared->mutex);
        mShared->receiver = nullptr;
    }
    mShared->stop.store(true);
    mShared->turns->wake();
    std::unique_lock lock(mShared->mutex);
    mShared->released.wait(lock, [this] { return !mShared->usesConnection; });
    lock.unlock();
    mShared.reset();
}

} // namespace catalogue
