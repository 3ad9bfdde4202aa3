#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on the offscreen platform (the
# accessibility checks start their own Xvfb and D-Bus session: tests/withatspi.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" -DBUILD_TESTING=ON
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
