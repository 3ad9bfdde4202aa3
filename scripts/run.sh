#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the sample catalogue (generated
# into sample/ the first time; an existing catalogue there is never replaced).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="${VRELLINDB_FOLDER:-$root/sample}"
if [ ! -e "$folder/tarsklevels.db" ] && [ -x "$root/build/vrellindb-catgen" ]; then
    mkdir -p "$folder"
    "$root/build/vrellindb-catgen" --out "$folder"
fi
mkdir -p "$folder"
cd "$folder"
exec "$root/build/vrellindb"
