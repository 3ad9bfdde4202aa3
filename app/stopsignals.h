// Asked to stop by the session or a terminal (SIGTERM, SIGINT, SIGHUP), the viewer ends its
// event loop instead of dying, so the window and the catalogue close as on a normal close.
#pragma once

class QApplication;

namespace app {

// Installs the handlers; the event loop ends at the next signal.
void stopOnSignals(QApplication &application);
// Whether a signal has asked the viewer to stop, also one that came before the event loop ran.
bool stopRequested();

} // namespace app
