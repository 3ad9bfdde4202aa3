// Builds the faster answers beside the window once it has shown its first rows: the screens
// copy and the tileset lists, read from the window's own snapshot on its own connection between
// the window's turns, then the two list orders sorted in parallel. Each outcome reaches the
// accelerators on the window's thread through a queued call; the window only starts the build
// and stops it, and stopping never waits for more than the engine step under way.
#pragma once

#include "catalogue/screenscopy.h"
#include "catalogue/sqlite.h"
#include "catalogue/tilesetlists.h"

#include <QObject>

#include <memory>

namespace catalogue {

class SnapshotBuild
{
public:
    SnapshotBuild(Transaction *transaction, ScreensCopy *screens, TilesetLists *lists)
        : mTransaction(transaction)
        , mScreens(screens)
        , mLists(lists)
    { }
    ~SnapshotBuild() { stop(); }
    SnapshotBuild(const SnapshotBuild &) = delete;
    SnapshotBuild &operator=(const SnapshotBuild &) = delete;

    // Once only; nothing is built when the window has not read the catalogue.
    void start();
    // The build lets go of the connection at its next step and of everything else at its next
    // look; nothing it finds afterwards reaches the accelerators.
    void stop();
    // Stops every build under way, for an exit that runs no destructor.
    static void stopAll();

    struct Shared;

private:
    Transaction *mTransaction;
    ScreensCopy *mScreens;
    TilesetLists *mLists;
    // Where the outcomes are delivered: lives on the window's thread.
    QObject mReceiver;
    std::shared_ptr<Shared> mShared;
    bool mStarted = false;
};

} // namespace catalogue
