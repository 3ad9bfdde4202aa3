// The application object: its event dispatch is the last place a failure can be caught before
// it would cross the toolkit's frames, and it is where every guarded handler's failure is shown.
#pragma once

#include "base/failure.h"

#include <QApplication>

namespace app {

class Application : public QApplication, public base::FailureHandler
{
    Q_OBJECT
    Q_INTERFACES(base::FailureHandler)
public:
    // The window scales itself from the screen's DPI, rounding as it must; the toolkit's own
    // scaling would round differently and scale the pictures too. Called before the object
    // exists, since the toolkit reads the setting when it starts.
    static void disableToolkitScaling();

    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Shows the error dialog with the failure's text.
    void handleFailure(std::exception_ptr failure) override;
};

} // namespace app
