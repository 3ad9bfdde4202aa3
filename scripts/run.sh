#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the sample catalogue (generated
# into sample/ the first time; an existing catalogue there is never replaced).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="$root/sample"
"$root/scripts/sample.sh" "$folder"
cd "$folder"
exec "$root/build/vrellindb"
