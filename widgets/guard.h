// Failures must never unwind through the toolkit's own frames: every entry point of ours that
// the toolkit calls (event overrides, slots) runs its body guarded, and a failure goes to the
// application-wide report installed at start-up.
#pragma once

#include <exception>
#include <utility>

namespace widgets {

using ExceptionReport = void (*)(std::exception_ptr);

void setExceptionReport(ExceptionReport report);
void reportException(std::exception_ptr error);

template <typename Function> void guarded(Function &&function)
{
    try {
        std::forward<Function>(function)();
    } catch (...) {
        reportException(std::current_exception());
    }
}

} // namespace widgets
