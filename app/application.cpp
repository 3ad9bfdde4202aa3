#include "app/application.h"

#include "app/errorreport.h"
#include "app/layout/appicon.h"

namespace app {

void Application::disableToolkitScaling()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setWindowIcon(layout::appIcon());
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    // Shown outside the catch block, so the dialog's own event loop runs with no exception
    // in flight.
    handleFailure(failure);
    return true;
}

void Application::handleFailure(std::exception_ptr failure)
{
    showErrorDialog(base::failureMessage(failure));
}

} // namespace app
