#include "catalogue/snapshotbuild.h"

#include "catalogue/listsnapshot.h"
#include "catalogue/planprobes.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace catalogue {

// What the window and the build's threads share; it lives as long as the longest of them.
struct SnapshotBuild::Shared
{
    std::atomic<bool> stop { false };
    std::shared_ptr<ConnectionTurns> turns;
    Connection *connection = nullptr;

    std::mutex mutex;
    std::condition_variable released;
    // The build's threads that may still use the window's connection: until each has finalised
    // its statements there.
    int connectionUsers = 1;
    // Null once the build is stopped: nothing more is delivered.
    QObject *receiver = nullptr;
    // The rows being sorted and indexed, each order once sorted, and the tasks still running.
    std::shared_ptr<ListSnapshot> snapshot;
    std::vector<std::vector<std::uint32_t>> orders;
    std::size_t tasksLeft = 0;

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
            --connectionUsers;
        }
        released.notify_all();
    }
};

namespace {

using Shared = SnapshotBuild::Shared;

// How long, at most, work off the window's connection stands back for each of the window's turns.
constexpr std::chrono::milliseconds kStandBack { 150 };

// The build's threads that do not use the window's connection run at a low priority (nice 10):
// sharing a core with the window's thread they leave it about nine tenths of it, yet still get
// on when other programs load the machine.
// Those that take turns on the window's connection keep the ordinary priority, so that a step
// the window waits for is never held up behind other programs.
void standBack()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
}

// The last of the tasks on the rows hands them to the lists.
void taskDone(const std::shared_ptr<Shared> &shared, TilesetLists *lists,
    const std::function<void(Shared &)> &keep)
{
    std::shared_ptr<ListSnapshot> done;
    {
        const std::lock_guard lock(shared->mutex);
        keep(*shared);
        if (--shared->tasksLeft == 0) {
            done = std::move(shared->snapshot);
            done->orders = std::move(shared->orders);
        }
    }
    if (!done)
        return;
#ifdef __GLIBC__
    // The build's temporaries are gone: their pages go back to the system.
    malloc_trim(0);
#endif
    shared->deliver([lists, ready = std::shared_ptr<const ListSnapshot>(std::move(done))] {
        lists->adopt(ready);
    });
}

// One of the tasks on the rows read: an order sorted (index < the orders), or the folded names.
void rowsTask(const std::shared_ptr<Shared> &shared, TilesetLists *lists, std::size_t index)
{
    standBack();
    ListSnapshot &rows = *shared->snapshot;
    std::uint64_t lastTurn = 0;
    const auto pause = [&shared, &lastTurn] {
        shared->turns->standBackForWindow(shared->stop, lastTurn, kStandBack);
        if (shared->stop.load())
            throw BuildStopped();
    };
    try {
        if (index < rows.sortColumns.size()) {
            std::vector<std::uint32_t> order = sortedOrder(rows, rows.sortColumns[index], pause);
            taskDone(shared, lists, [&](Shared &s) { s.orders[index] = std::move(order); });
        } else {
            indexForSearch(rows, pause);
            taskDone(shared, lists, [](Shared &) { });
        }
    } catch (const BuildStopped &) {
    } catch (const std::bad_alloc &) {
        shared->deliver([lists] { lists->giveUp(); });
    }
}

// Each order, and the search's index, on a thread of its own: the rows no longer change, and the
// window's thread is free.
void startRowTasks(const std::shared_ptr<Shared> &shared, std::shared_ptr<ListSnapshot> rows,
    TilesetLists *lists)
{
    const std::size_t orders = rows->sortColumns.size();
    {
        const std::lock_guard lock(shared->mutex);
        shared->snapshot = std::move(rows);
        shared->orders.assign(orders, {});
        shared->tasksLeft = orders + 1;
    }
    for (std::size_t i = 0; i <= orders; ++i)
        std::thread(rowsTask, shared, lists, i).detach();
}

// Where a read-only connection of the build's own reads exactly the window's snapshot: the URI
// to open, or empty. With a rollback journal (or any mode but a write-ahead log) the window's
// open read transaction holds a shared lock from its first read on, so no other program can
// commit: the file the build's connection reads is the file the window read first, for as long
// as the window's transaction stays open, which the build checks before its first read and
// after its last. A write-ahead log lets writers commit beside readers, and only the window's
// connection holds its snapshot there; an immutable catalogue never changes. Asked in a build
// turn.
QByteArray besideUri(sqlite3 *window)
{
    const char *file = sqlite3_db_filename(window, "main");
    if (!file || !*file)
        return {};
    const bool immutable = sqlite3_uri_boolean(file, "immutable", 0);
    if (!immutable) {
        if (sqlite3_get_autocommit(window) || sqlite3_txn_state(window, "main") == SQLITE_TXN_NONE)
            return {};
        const QByteArrayList mode = rowsOf(window, "pragma main.journal_mode");
        if (mode.size() != 1 || mode.front() == "wal" || mode.front() == "(fails)")
            return {};
    }
    return "file:" + QByteArray(file).toPercentEncoding("/") + (immutable ? "?immutable=1" : "");
}

// The build's own connection, in a read transaction that has read; null when it cannot be had.
DatabaseHandle openBeside(const QByteArray &uri, const std::atomic<bool> &stop)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &raw,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK)
        return {};
    // A writer waiting to commit keeps new readers out for a moment; it cannot commit while the
    // window reads, so it gives up and the build's first read gets through.
    sqlite3_busy_timeout(raw, 20);
    if (sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    for (;;) {
        const int read
            = sqlite3_exec(raw, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        if (read == SQLITE_OK)
            return db;
        if (read != SQLITE_BUSY || stop.load())
            return {};
    }
}

// A short piece of work on the window's connection, in a build turn. False when the build was
// stopped, the work failed, or the window's read transaction has ended: the engine would then
// read from a newer snapshot. The transaction is begun once and never again, so a transaction
// still open after a piece of work is the one every earlier piece read from.
template<typename Work> bool inTurn(Shared &shared, const Work &work)
{
    sqlite3 *db = shared.connection->handle();
    const auto engine = shared.turns->buildTurn(shared.stop);
    if (!engine.owns_lock() || sqlite3_get_autocommit(db))
        return false;
    try {
        work();
    } catch (const std::exception &) {
        return false;
    }
    return !sqlite3_get_autocommit(db);
}

// The screens copy, on the window's connection one slice per turn.
void copyScreens(Shared &shared, ScreensCopy *screens)
{
    std::unique_ptr<ScreensCopy::Copier> copier;
    if (!inTurn(shared, [&] { copier = ScreensCopy::Copier::start(*shared.connection); })
        || !copier) {
        copier.reset();
        shared.deliver([screens] { screens->giveUp(); });
    }
    bool more = true;
    while (copier) {
        if (!inTurn(shared, [&] { more = copier->slice(shared.connection->handle()); })) {
            copier.reset();
            shared.deliver([screens] { screens->giveUp(); });
        } else if (!more) {
            copier.reset();
            shared.deliver([screens] { screens->setReady(); });
        }
    }
}

// Reads the tileset rows: on a connection of its own where it can have the window's snapshot
// there, while another thread makes the screens copy on the window's connection; else on the
// window's connection one short piece per turn, the screens copy after it.
void readSnapshot(std::shared_ptr<Shared> shared, ScreensCopy *screens, TilesetLists *lists)
{
    sqlite3 *db = shared->connection->handle();
    QByteArray uri;
    DatabaseHandle own;
    if (inTurn(*shared, [&] { uri = besideUri(db); }) && !uri.isEmpty()) {
        own = openBeside(uri, shared->stop);
        // The window's transaction, and with it its lock, still held after the first read.
        if (!inTurn(*shared, [] { }))
            own.reset();
    }
    if (own) {
        {
            const std::lock_guard lock(shared->mutex);
            ++shared->connectionUsers;
        }
        try {
            std::thread([shared, screens] {
                copyScreens(*shared, screens);
                shared->releaseConnection();
            }).detach();
        } catch (const std::system_error &) {
            shared->releaseConnection();
            own.reset();
        }
    }
    std::uint64_t lastTurn = 0;
    const auto onOwn = [&](const auto &work) {
        shared->turns->standBackForWindow(shared->stop, lastTurn, kStandBack);
        if (shared->stop.load())
            return false;
        try {
            work();
        } catch (const std::exception &) {
            return false;
        }
        return true;
    };
    const bool copying = own != nullptr;
    if (own)
        standBack();
    const auto reading
        = [&](const auto &work) { return own ? onOwn(work) : inTurn(*shared, work); };
    sqlite3 *readDb = own ? own.get() : db;

    std::unique_ptr<ListScan> scan;
    if (!reading([&] { scan = ListScan::start(readDb); }) || !scan) {
        scan.reset();
        shared->deliver([lists] { lists->giveUp(); });
    }
    bool more = true;
    while (scan) {
        if (!reading([&] { more = scan->step(512); })) {
            scan.reset();
            shared->deliver([lists] { lists->giveUp(); });
        } else if (!more) {
            std::shared_ptr<ListSnapshot> rows = scan->finish();
            scan.reset();
            own.reset();
            // The window's transaction, and with it its lock, held throughout the read.
            if (!inTurn(*shared, [] { }))
                shared->deliver([lists] { lists->giveUp(); });
            else {
                try {
                    startRowTasks(shared, std::move(rows), lists);
                } catch (const std::exception &) {
                    shared->deliver([lists] { lists->giveUp(); });
                }
            }
        }
    }
    own.reset();
    if (!copying)
        copyScreens(*shared, screens);
    shared->releaseConnection();
}

// The builds under way. A process that ends without unwinding (the display server went away
// and the toolkit called exit()) stops them before the connections are closed for it.
std::mutex gBuildsMutex;
std::vector<SnapshotBuild *> gBuilds;

} // namespace

void SnapshotBuild::stopAll()
{
    std::vector<SnapshotBuild *> builds;
    {
        const std::lock_guard lock(gBuildsMutex);
        builds = gBuilds;
    }
    for (SnapshotBuild *build : builds)
        build->stop();
}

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
#ifdef __GLIBC__
    // The build's large temporaries (sort keys, grown buffers) are mapped on their own and go
    // back to the system when freed, rather than staying in the heap of the thread that freed
    // them.
    static const bool mapped = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
    (void)mapped;
#endif
    {
        // Registered after the connection's own handler, so it runs before it.
        static const bool registered = std::atexit(stopAll) == 0;
        (void)registered;
        const std::lock_guard lock(gBuildsMutex);
        gBuilds.push_back(this);
    }
    try {
        std::thread(readSnapshot, mShared, mScreens, mLists).detach();
    } catch (const std::system_error &) {
        {
            const std::lock_guard lock(gBuildsMutex);
            std::erase(gBuilds, this);
        }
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
        const std::lock_guard lock(gBuildsMutex);
        std::erase(gBuilds, this);
    }
    {
        const std::lock_guard lock(mShared->mutex);
        mShared->receiver = nullptr;
    }
    mShared->stop.store(true);
    mShared->turns->wake();
    std::unique_lock lock(mShared->mutex);
    mShared->released.wait(lock, [this] { return mShared->connectionUsers == 0; });
    lock.unlock();
    mShared.reset();
}

} // namespace catalogue
