// Where a failure goes that no handler caught: to the application object when it takes
// failures, else to the log.
#pragma once

#include <QByteArray>
#include <QObject>

#include <exception>
#include <utility>

namespace base {

// Implemented by the application object: failures are reported to whatever application runs,
// so nothing needs installing and a test runs the program's own report.
class FailureHandler
{
public:
    virtual void handleFailure(std::exception_ptr failure) = 0;

protected:
    ~FailureHandler() = default;
};

// The failure's text: an Error's message, an exception's what(), else "Unknown failure".
QByteArray failureMessage(std::exception_ptr failure);

// Hands the failure to the running application object when it is a FailureHandler, else
// logs it.
void reportFailure(std::exception_ptr failure);

// Failures must never unwind through the toolkit's own frames: every entry point of ours that
// the toolkit calls (event overrides, slots) runs its body guarded.
template <typename Function> void guarded(Function &&function)
{
    try {
        std::forward<Function>(function)();
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

} // namespace base

#define VRELLINDB_FAILUREHANDLER_IID "org.vrellindb.FailureHandler"
Q_DECLARE_INTERFACE(base::FailureHandler, VRELLINDB_FAILUREHANDLER_IID)
