// Asked to stop by the session or a terminal (SIGTERM, SIGINT, SIGHUP), the viewer ends its
// event loop instead of dying, so the window and the catalogue close as on a normal close.
// A signal the viewer was started with ignored (nohup, a background job) stays ignored, and
// one that comes again while the viewer is too busy to close ends it as the system would.
#pragma once

#include <chrono>

class QApplication;

namespace app {

// A repeated stop signal ends the viewer at once only when it comes at least this long after
// the first: a closing terminal sends SIGHUP twice in quick succession (the kernel and the
// shell), and that must close the window normally, not kill the viewer.
inline constexpr std::chrono::milliseconds kRepeatedStopSignal { 1000 };

// Installs the handlers; the event loop ends at the next signal.
void stopOnSignals(QApplication &application);
// Whether a signal has asked the viewer to stop, also one that came before the event loop ran.
bool stopRequested();

} // namespace app
