#!/usr/bin/env bash
# Runs the real viewer on the sample catalogue under Xvfb and saves its window as a PNG
# (docs/screenshot.png by default), as the README shows it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/screenshot.png}"
"$root/scripts/install-deps.sh" run
command -v import >/dev/null || {
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends imagemagick
}
[ -x "$root/build/vrellindb" ] && [ -x "$root/build/vrellindb-catgen" ] \
    || "$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="$(mktemp -d)"
trap 'kill $viewer $xvfb 2>/dev/null || true; rm -rf "$folder"' EXIT
"$root/build/vrellindb-catgen" --out "$folder" >/dev/null

display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1024x800x24 -noreset >/dev/null 2>&1 &
xvfb=$!
sleep 1
cd "$folder"
DISPLAY="$display" "$root/build/vrellindb" >/dev/null 2>&1 &
viewer=$!
for _ in $(seq 50); do
    DISPLAY="$display" xwininfo -name "VrellinDB Viewer" >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 1
mkdir -p "$(dirname "$out")"
DISPLAY="$display" import -window "VrellinDB Viewer" "$out"
echo "saved $out"
