/*
 * Keeps the process-wide failure report and sends each failure that guarded() catches to it; with
 * no report installed, it logs a warning that includes the exception's message when there is one.
 */
#include "widgets/guard.h"

#include <QtGlobal>

namespace widgets {

namespace {
ExceptionReport gReport = nullptr;
}

void setExceptionReport(ExceptionReport report)
{
    gReport = report;
}

void reportException(std::exception_ptr error)
{
    if (gReport) {
        gReport(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning("Unhandled failure: %s", e.what());
    } catch (...) {
        qWarning("Unhandled failure");
    }
}

} // namespace widgets
