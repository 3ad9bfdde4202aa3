// Pictures decoded ahead, beside the window, for the rows next to the current one: a move onto
// one of them shows its picture without waiting for the disk and the decoder.
#pragma once

#include "views/pictureloader.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace views {

class DecodeAhead : public QObject
{
    Q_OBJECT
public:
    // What the decoded pictures may take together.
    static constexpr qint64 kDefaultBudget = qint64(64) * 1024 * 1024;

    explicit DecodeAhead(qint64 budget = kDefaultBudget, QObject *parent = nullptr);
    ~DecodeAhead() override;

    // Asked, once the viewer is idle after a load, for the pictures the next moves will want,
    // most wanted first; asked again a little later while `partial` says that some could not be
    // told yet.
    void setNeighbours(
        std::function<std::vector<QByteArray>()> neighbours, std::function<bool()> partial = {})
    {
        mNeighbours = std::move(neighbours);
        mPartial = std::move(partial);
    }
    void setEnabled(bool enabled);

    // The picture at the path: the one decoded ahead while the file is still the one it was
    // decoded from (device, inode, size, modification time), else read and decoded now, with
    // loadPicture's failures. A failure ahead is never reported: the load here meets it again.
    QImage load(const QByteArray &path);

    // The pictures wanted next, most wanted first: decodes start for those not held, in that
    // order, and whatever is held or pending for others is let go.
    void want(std::vector<QByteArray> paths);

    qint64 heldBytes() const { return mHeldBytes; }
    qint64 budget() const { return mBudget; }
    bool holds(const QByteArray &path) const { return mHeld.count(path) != 0; }
    // No decode is pending or running.
    bool settled() const { return mRunning.empty() && nextToStart() == nullptr; }
    // How many loads a decode ahead has served.
    int loadsAhead() const { return mLoadsAhead; }

signals:
    // A decode ahead has ended, with a picture or without one; settled() tells whether more
    // are to come.
    void decodeEnded(const QByteArray &path);

private:
    struct Held
    {
        FileStamp stamp;
        QImage picture;
    };
    struct Outcome
    {
        std::optional<FileStamp> stamp;
        QImage picture; // null: the decode failed, or was cancelled
    };
    // One decode beside the window. A load that wants its picture while it runs waits for it,
    // as that is sooner than a decode of its own; one not yet started is cancelled instead.
    struct Job
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool cancelled = false;
        bool started = false;
        bool done = false;
        Outcome outcome;
    };

    void refresh();
    void keep(const QByteArray &path, const FileStamp &stamp, const QImage &picture);
    const QByteArray *nextToStart() const;
    void startDecodes();
    void finished(const QByteArray &path, const std::shared_ptr<Job> &job);
    void cancel(std::map<QByteArray, std::shared_ptr<Job>>::iterator running);
    // Lets go of held pictures less wanted than the one at `rank` until `bytes` more fit.
    bool makeRoom(qint64 bytes, std::size_t rank);
    std::size_t rankOf(const QByteArray &path) const;
    void drop(std::map<QByteArray, Held>::iterator held);

    const qint64 mBudget;
    bool mEnabled = true;
    int mLoadsAhead = 0;
    std::function<std::vector<QByteArray>()> mNeighbours;
    std::function<bool()> mPartial;
    QTimer mRetry;
    std::vector<QByteArray> mWanted;
    std::map<QByteArray, Held> mHeld;
    qint64 mHeldBytes = 0;
    qint64 mLastBytes = 0; // of the last picture decoded ahead
    // Decodes under way or queued.
    std::map<QByteArray, std::shared_ptr<Job>> mRunning;
    // Wanted pictures whose decode failed: not tried again while they stay wanted.
    std::map<QByteArray, std::optional<FileStamp>> mTried;
    // Pictures that did not fit the budget: tried again once the wants change.
    std::map<QByteArray, std::optional<FileStamp>> mRefused;
    QTimer mIdle;
    QThreadPool mPool;
};

} // namespace views
