#include "app/stopsignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };

int gWakeFds[2] = { -1, -1 };
bool gStopRequested = false;
// Written by the handler only; the three signals are blocked while it runs, so it never
// interrupts itself.
volatile sig_atomic_t gSignalled = 0;
timespec gFirstSignal = {};

bool repeatedLongAfterFirst(const timespec &now)
{
    using namespace std::chrono;
    const auto elapsed = seconds(now.tv_sec - gFirstSignal.tv_sec)
        + nanoseconds(now.tv_nsec - gFirstSignal.tv_nsec);
    return elapsed >= kRepeatedStopSignal;
}

// Only async-signal-safe work here: the event loop does the rest.
void onStopSignal(int signal)
{
    const int saved = errno;
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (!gSignalled) {
        gSignalled = 1;
        gFirstSignal = now;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(gWakeFds[1], &byte, 1);
    } else if (repeatedLongAfterFirst(now)) {
        // The first request has not ended the viewer: it is stuck in a long statement or in
        // its close. The signal is blocked inside this handler, so the raised one is taken
        // with the default action as soon as the handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    }
    errno = saved;
}

bool ignoredAtStart(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void stopOnSignals(QApplication &application)
{
    if (gWakeFds[0] >= 0 || ::pipe2(gWakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(gWakeFds[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char bytes[64];
        while (::read(gWakeFds[0], bytes, sizeof bytes) > 0) { }
        gStopRequested = true;
        // Closes an open dialog too, then ends every running event loop.
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        // nohup and a shell's background jobs set these aside on purpose.
        if (!ignoredAtStart(signal))
            ::sigaction(signal, &action, nullptr);
    }
}

bool stopRequested()
{
    return gStopRequested;
}

} // namespace app
