#include "app/application.h"

#include "app/errorreport.h"
#include "app/layout/appicon.h"

namespace app {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setWindowIcon(layout::appIcon());
    installErrorReport();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    reportFailure(failure);
    return true;
}

} // namespace app
