// The window's connection is also stepped by the build beside it. The window's statements come
// first: while the window holds a turn the build waits before its next step, and the window
// waits at most for the step under way. A turn also keeps each failure's message with the call
// that failed, as no other call runs on the connection in between.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace catalogue {

class ConnectionTurns
{
public:
    // The window's turn; turns nest (a reload opens the screens list inside its own).
    class WindowTurn
    {
    public:
        explicit WindowTurn(ConnectionTurns *turns)
            : mTurns(turns)
        {
            if (!mTurns)
                return;
            if (mTurns->mWindowTurns.fetch_add(1) == 0)
                mTurns->mTurnsStarted.fetch_add(1);
            if (mTurns->mEngine.try_lock())
                return;
            const auto asked = std::chrono::steady_clock::now();
            mTurns->mEngine.lock();
            const auto waited = std::chrono::steady_clock::now() - asked;
            if (waited > mTurns->mLongestWindowWait)
                mTurns->mLongestWindowWait = waited;
        }
        ~WindowTurn()
        {
            if (!mTurns)
                return;
            {
                // Under the state lock, so that a build about to wait cannot miss the wake-up.
                const std::lock_guard state(mTurns->mState);
                mTurns->mWindowTurns.fetch_sub(1);
            }
            mTurns->mEngine.unlock();
            mTurns->mFree.notify_all();
        }
        WindowTurn(const WindowTurn &) = delete;
        WindowTurn &operator=(const WindowTurn &) = delete;

    private:
        ConnectionTurns *mTurns;
    };

    // The build's turn on the engine, once the window has none; not held when `stop` was set
    // meanwhile.
    std::unique_lock<std::recursive_mutex> buildTurn(const std::atomic<bool> &stop)
    {
        for (;;) {
            waitForWindow(stop);
            if (stop.load())
                return {};
            // The window counts its turn before it takes the engine, so the next wait is for
            // the window; another of the build's threads holds it for one short step.
            std::unique_lock engine(mEngine, std::try_to_lock);
            if (engine.owns_lock() && mWindowTurns.load() == 0)
                return engine;
            if (!engine.owns_lock())
                std::this_thread::yield();
        }
    }
    // Until the window has no turn, or `stop` is set.
    void waitForWindow(const std::atomic<bool> &stop)
    {
        if (mWindowTurns.load() == 0)
            return;
        std::unique_lock state(mState);
        mFree.wait(state, [&] { return mWindowTurns.load() == 0 || stop.load(); });
    }
    // Work that does not use the connection stands back while the window has a turn, for at
    // most `most` of each turn: a short gesture (a move) has the machine to itself, a long one
    // (a search answered by the engine) shares it, so that the build still gets on while the
    // user types. `lastTurn` is the caller's own record of the turn it stood back for.
    void standBackForWindow(const std::atomic<bool> &stop, std::uint64_t &lastTurn,
        std::chrono::milliseconds most)
    {
        if (mWindowTurns.load() == 0)
            return;
        const std::uint64_t turn = mTurnsStarted.load();
        if (turn == lastTurn)
            return;
        lastTurn = turn;
        std::unique_lock state(mState);
        mFree.wait_for(state, most, [&] { return mWindowTurns.load() == 0 || stop.load(); });
    }
    // The longest the window has waited for a step of the build to end (read on the window's
    // thread, which alone writes it).
    std::chrono::steady_clock::duration longestWindowWait() const { return mLongestWindowWait; }
    // Wakes whoever waits, to look at its stop flag.
    void wake()
    {
        {
            const std::lock_guard state(mState);
        }
        mFree.notify_all();
    }

private:
    std::recursive_mutex mEngine;
    std::mutex mState;
    std::condition_variable mFree;
    std::atomic<int> mWindowTurns { 0 };
    std::atomic<std::uint64_t> mTurnsStarted { 0 };
    std::chrono::steady_clock::duration mLongestWindowWait {};
};

} // namespace catalogue
