#!/usr/bin/env bash
# Builds the benchmark and runs it on catalogues of 10,000, 100,000 and 1,000,000 tilesets
# (generated in a temporary folder), printing medians and viewer/engine ratios.
# Extra arguments go to the benchmark, e.g. --sizes 10000,100000 --repeats 5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" -DBUILD_TESTING=OFF
QT_QPA_PLATFORM=offscreen "$root/build/vrellindb-bench" "$@"
