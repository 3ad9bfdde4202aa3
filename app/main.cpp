// The viewer's entry: the toolkit, the one window, the event loop.
#include "app/application.h"
#include "app/stopsignals.h"
#include "app/vrellindbunit.h"

int main(int argc, char *argv[])
{
    app::Application::disableToolkitScaling();
    app::Application application(argc, argv);
    app::stopOnSignals(application);
    TVrellinDBForm VrellinDBForm;
    VrellinDBForm.show();
    // A signal that came while an error dialog of the start-up was open has ended that
    // dialog's loop; it must end the run too.
    if (!app::stopRequested())
        application.exec();
    return 0;
}
