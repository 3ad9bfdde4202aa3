#!/usr/bin/env bash
# Builds the viewer and every test with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, and runs the tests on the offscreen platform.
# Any sanitizer report, in a test or in a process a test starts, fails the run.
# Extra arguments go to the CMake configure step; JOBS sets the build and test parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" test
# Debug: the tests run longer than at -O2, but the sanitized build is much quicker to compile,
# which is what dominates on a small machine.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVRELLINDB_SANITIZE=ON \
    -DBUILD_TESTING=ON "$@"
cmake --build "$build" -j"$jobs"

# Reports are written to files as well as failing the process that made them, so that a report
# from a child process whose exit status nobody checks still fails the run.
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$logs/asan"
# No leak needs suppressing today; should a system library's ever do, its narrow entry goes
# in scripts/lsan.supp.
if [ -f "$root/scripts/lsan.supp" ]; then
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
export QT_QPA_PLATFORM=offscreen

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=$?

shopt -s nullglob
reports=("$logs"/*)
if ((${#reports[@]})); then
    for report in "${reports[@]}"; do
        echo "==== $report"
        cat "$report"
    done
    echo "sanitizer reports: ${#reports[@]}" >&2
    status=1
fi
exit "$status"
