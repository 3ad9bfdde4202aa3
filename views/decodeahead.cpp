#include "views/decodeahead.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <limits>

namespace views {

DecodeAhead::DecodeAhead(qint64 budget, QObject *parent)
    : QObject(parent)
    , mBudget(budget)
{
    // Two decodes at once, a row's two pictures side by side; asked to run below the window's
    // priority where the system has such a thing, so that they hold up what the user sees as
    // little as they can.
    mPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
    mPool.setThreadPriority(QThread::LowPriority);
    mIdle.setSingleShot(true);
    mIdle.setInterval(0);
    connect(&mIdle, &QTimer::timeout, this, &DecodeAhead::refresh);
    mRetry.setSingleShot(true);
    mRetry.setInterval(250);
    connect(&mRetry, &QTimer::timeout, this, &DecodeAhead::refresh);
}

DecodeAhead::~DecodeAhead()
{
    for (auto running = mRunning.begin(); running != mRunning.end();)
        cancel(running++);
    mPool.clear();
    mPool.waitForDone();
}

void DecodeAhead::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (!enabled) {
        mIdle.stop();
        mRetry.stop();
        want({});
    }
}

QImage DecodeAhead::load(const QByteArray &path)
{
    if (mEnabled)
        mIdle.start();
    if (const auto held = mHeld.find(path); held != mHeld.end()) {
        if (fileStamp(path) == held->second.stamp) {
            ++mLoadsAhead;
            return held->second.picture;
        }
        drop(held); // the file changed since: what it holds now is read below
    }
    if (const auto running = mRunning.find(path); running != mRunning.end()) {
        const std::shared_ptr<Job> job = running->second;
        std::unique_lock lock(job->mutex);
        if (job->started) {
            job->ended.wait(lock, [&job] { return job->done; });
            const Outcome outcome = job->outcome;
            lock.unlock();
            mRunning.erase(running);
            if (!outcome.picture.isNull() && outcome.stamp == fileStamp(path)) {
                ++mLoadsAhead;
                keep(path, *outcome.stamp, outcome.picture);
                return outcome.picture;
            }
        } else {
            lock.unlock();
            cancel(running);
        }
    }
    FileStamp stamp;
    const QImage picture = loadPicture(path, &stamp);
    keep(path, stamp, picture);
    return picture;
}

void DecodeAhead::keep(const QByteArray &path, const FileStamp &stamp, const QImage &picture)
{
    // The picture shown is held on to while there is room to spare: a move back shows it at
    // once, and it takes no memory of its own while the preview shows it. It never displaces a
    // picture decoded ahead.
    const qint64 bytes = picture.sizeInBytes();
    if (mEnabled && !mHeld.count(path) && mHeldBytes + bytes <= mBudget) {
        mHeld.emplace(path, Held { stamp, picture });
        mHeldBytes += bytes;
    }
}

void DecodeAhead::refresh()
{
    if (!mEnabled || !mNeighbours)
        return;
    std::vector<QByteArray> paths;
    try {
        paths = mNeighbours();
    } catch (const std::exception &) {
        // What cannot be looked up now is not decoded ahead; a move meets the failure itself.
    }
    want(std::move(paths));
    if (mPartial && mPartial())
        mRetry.start();
}

void DecodeAhead::want(std::vector<QByteArray> paths)
{
    mWanted.clear();
    for (QByteArray &path : paths) {
        if (!path.isEmpty() && std::find(mWanted.begin(), mWanted.end(), path) == mWanted.end())
            mWanted.push_back(std::move(path));
    }
    const auto unwanted = [this](const QByteArray &path) {
        return std::find(mWanted.begin(), mWanted.end(), path) == mWanted.end();
    };
    for (auto held = mHeld.begin(); held != mHeld.end();) {
        if (unwanted(held->first))
            drop(held++);
        else
            ++held;
    }
    for (auto running = mRunning.begin(); running != mRunning.end();) {
        if (unwanted(running->first))
            cancel(running++);
        else
            ++running;
    }
    std::erase_if(mTried, [&unwanted](const auto &tried) { return unwanted(tried.first); });
    mRefused.clear();
    startDecodes();
}

const QByteArray *DecodeAhead::nextToStart() const
{
    for (std::size_t rank = 0; rank < mWanted.size(); ++rank) {
        const QByteArray &path = mWanted[rank];
        if (mHeld.count(path) || mRunning.count(path) || mTried.count(path) || mRefused.count(path))
            continue;
        // Worth decoding only while there is room for it beside the decodes under way (each
        // taken to be as large as the last picture decoded), or a less wanted picture to make
        // room: a decode that could not be held is work lost to the window.
        const qint64 underWay = qint64(mRunning.size() + 1) * mLastBytes;
        const bool room = mHeldBytes + underWay <= mBudget
            || std::any_of(mHeld.begin(), mHeld.end(),
                [this, rank](const auto &held) { return rankOf(held.first) > rank; });
        return room ? &path : nullptr;
    }
    return nullptr;
}

void DecodeAhead::startDecodes()
{
    while (mEnabled && int(mRunning.size()) < mPool.maxThreadCount()) {
        const QByteArray *next = nextToStart();
        if (!next)
            return;
        const QByteArray path = *next;
        const auto job = std::make_shared<Job>();
        mRunning.emplace(path, job);
        mPool.start([this, path, job] {
            {
                const std::lock_guard lock(job->mutex);
                if (job->cancelled)
                    return;
                job->started = true;
            }
            Outcome outcome;
            try {
                FileStamp stamp;
                outcome.picture = loadPicture(path, &stamp);
                outcome.stamp = stamp;
            } catch (...) {
                // Reported, if the row ever becomes current, by the load at that move.
                outcome.picture = QImage();
            }
            {
                const std::lock_guard lock(job->mutex);
                job->outcome = outcome;
                job->done = true;
            }
            job->ended.notify_all();
            QMetaObject::invokeMethod(
                this, [this, path, job] { finished(path, job); }, Qt::QueuedConnection);
        });
    }
}

void DecodeAhead::finished(const QByteArray &path, const std::shared_ptr<Job> &job)
{
    const auto running = mRunning.find(path);
    if (running == mRunning.end() || running->second != job)
        return; // let go of meanwhile, or already taken by a load
    mRunning.erase(running);
    const Outcome &outcome = job->outcome;
    const qint64 bytes = outcome.picture.sizeInBytes();
    if (!outcome.picture.isNull())
        mLastBytes = bytes;
    if (outcome.picture.isNull() || !outcome.stamp) {
        mTried.emplace(path, outcome.stamp);
    } else if (makeRoom(bytes, rankOf(path))) {
        mHeld.emplace(path, Held { *outcome.stamp, outcome.picture });
        mHeldBytes += bytes;
    } else {
        mRefused.emplace(path, outcome.stamp);
    }
    startDecodes();
    emit decodeEnded(path);
}

bool DecodeAhead::makeRoom(qint64 bytes, std::size_t rank)
{
    if (bytes > mBudget)
        return false;
    // The least wanted first.
    std::vector<std::pair<std::size_t, QByteArray>> lesser;
    qint64 freed = 0;
    for (const auto &[path, held] : mHeld) {
        if (const std::size_t heldRank = rankOf(path); heldRank > rank) {
            lesser.emplace_back(heldRank, path);
            freed += held.picture.sizeInBytes();
        }
    }
    if (mHeldBytes - freed + bytes > mBudget)
        return false;
    std::sort(lesser.begin(), lesser.end(), std::greater<>());
    for (const auto &[heldRank, path] : lesser) {
        if (mHeldBytes + bytes <= mBudget)
            break;
        drop(mHeld.find(path));
        mRefused.emplace(path, std::nullopt);
    }
    return true;
}

std::size_t DecodeAhead::rankOf(const QByteArray &path) const
{
    const auto found = std::find(mWanted.begin(), mWanted.end(), path);
    return found == mWanted.end() ? std::numeric_limits<std::size_t>::max()
                                  : std::size_t(found - mWanted.begin());
}

void DecodeAhead::drop(std::map<QByteArray, Held>::iterator held)
{
    mHeldBytes -= held->second.picture.sizeInBytes();
    mHeld.erase(held);
}

void DecodeAhead::cancel(std::map<QByteArray, std::shared_ptr<Job>>::iterator running)
{
    {
        const std::lock_guard lock(running->second->mutex);
        running->second->cancelled = true;
    }
    mRunning.erase(running);
}

} // namespace views
