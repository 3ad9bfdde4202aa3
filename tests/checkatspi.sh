#!/usr/bin/env bash
# The viewer over AT-SPI, end to end: runs it on a sample catalogue and checks it with a client
# of the accessibility bus (atspiprobe.py). Run inside withatspi.sh.
set -euo pipefail
viewer="$1"
generator="$2"
probe="$(dirname "$0")/atspiprobe.py"
command -v xdotool >/dev/null || { echo "xdotool is missing: bash scripts/install-deps.sh test"; exit 1; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null \
    || { echo "the AT-SPI client (python3-gi, gir1.2-atspi-2.0) is missing: bash scripts/install-deps.sh test"; exit 1; }

dir="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
"$generator" --out "$dir" >/dev/null
(cd "$dir" && exec "$viewer") &
pid=$!
# No window manager: the window gets the keyboard focus by hand, as a desktop would give it.
if ! timeout 60 xdotool search --sync --name '^VrellinDB Viewer$' windowfocus --sync; then
    echo "FAIL the viewer's window did not appear"
    exit 1
fi
/usr/bin/python3 "$probe"
