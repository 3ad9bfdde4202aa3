/*
 * Turns a captured failure back into text by rethrowing it against the known exception types, and
 * sends an unhandled failure to the application object when it implements FailureHandler, else to
 * the warning log.
 */
#include "base/failure.h"

#include "base/error.h"

#include <QCoreApplication>

namespace base {

QByteArray failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

void reportFailure(std::exception_ptr failure)
{
    if (auto *handler = qobject_cast<FailureHandler *>(QCoreApplication::instance())) {
        handler->handleFailure(failure);
        return;
    }
    qWarning("Unhandled failure: %s", failureMessage(failure).constData());
}

} // namespace base
