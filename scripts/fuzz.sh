#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ into build-fuzz/ and runs each for a bounded time,
# starting from the seeds in fuzz/corpus/<target>/. Any crash, sanitizer report, timeout or
# excess memory fails the run; the input that did it is left in build-fuzz/artifacts/<target>/.
#   FUZZ_SECONDS  time per target at most (default 60)
#   FUZZ_RUNS     inputs per target (default 200000; 0 for as many as the time allows)
#   FUZZ_SEED     the fuzzer's seed (default 1)
# With a fixed seed and number of inputs, and a working corpus started afresh from the seeds,
# a run does the same work on every machine: what passed here passes in CI, and a fault found
# anywhere is found again with the same command.
#   JOBS          build parallelism (default: all cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
runs="${FUZZ_RUNS:-200000}"
seed="${FUZZ_SEED:-1}"
jobs="${JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" fuzz
# The fuzz targets are part of the project and link its libraries, built with clang++,
# libFuzzer's coverage and the sanitizers. A build folder configured from fuzz/ alone, as it
# once was, is started afresh.
if grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz" "$build/CMakeCache.txt" 2>/dev/null; then
    rm -rf "$build"
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVRELLINDB_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j"$jobs" --target picture_fuzzer catalogue_fuzzer makecorpus

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for target in picture_fuzzer catalogue_fuzzer; do
    # New inputs go to a working corpus in the build tree; the seeds in the repository stay
    # as they are.
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    rm -rf "$work"
    mkdir -p "$work" "$artifacts"
    echo "== $target: $runs inputs from seed $seed, ${seconds}s at most"
    if ! "$build/$target" "$work" "$root/fuzz/corpus/$target" \
        -seed="$seed" -runs="$runs" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=10 \
        -dict="$root/fuzz/${target%_fuzzer}.dict" -artifact_prefix="$artifacts/" \
        -print_final_stats=1; then
        echo "$target found a fault; inputs in $artifacts" >&2
        status=1
    fi
done
exit "$status"
