#include "app/stopsignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

int gWakeFds[2] = { -1, -1 };
bool gStopRequested = false;

// Only async-signal-safe work here: the event loop does the rest.
void wake(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gWakeFds[1], &byte, 1);
    errno = saved;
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
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

bool stopRequested()
{
    return gStopRequested;
}

} // namespace app
