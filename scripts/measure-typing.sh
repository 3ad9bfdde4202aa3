#!/usr/bin/env bash
# Starts the real viewer under Xvfb on a generated catalogue (1,000,000 tilesets with a screen
# each, no index on screens.tileset_uid, every row pointing at a real picture), types into
# "Search:" through XTest from the moment the window shows (x, BackSpace, x, ...), waits after
# each key until the tileset grid's pixels change, and prints each key's answer time with its
# time since launch, then the time after launch from which every key answered within 100 ms.
# Usage: [VIEWER=path/to/vrellindb] measure-typing.sh [tilesets] [display] [seconds] [spacing]
# spacing: the least milliseconds from one key to the next (default 0: each key as soon as the
# grid has answered the previous one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tilesets="${1:-1000000}"
display="${2:-:$((90 + RANDOM % 9))}"
seconds="${3:-12}"
spacing="${4:-0}"
command -v xdotool >/dev/null || {
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends xdotool
}
[ -x "$root/build/vrellindb" ] && [ -x "$root/build/vrellindb-catgen" ] \
    || "$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="$(mktemp -d)"
viewer=""; xvfb=""
trap 'kill $viewer $xvfb 2>/dev/null || true; rm -rf "$folder"' EXIT
probe="$folder/typingprobe"
# libXtst is linked by its file name (xdotool brings it), so no development package is needed.
cc -O2 -o "$probe" "$root/tools/typingprobe/typingprobe.c" -lX11 \
    "$(ldconfig -p | awk '/libXtst\.so\.6 /{print $NF; exit}')"
"$root/build/vrellindb-catgen" --out "$folder" --tilesets "$tilesets" --screens-per-tileset 1 \
    >/dev/null
convert -size 384x192 xc:'#405A64' "$folder/tileset.png"
convert -size 1200x480 xc:'#33474F' "$folder/screen.png"
sqlite3 "$folder/tarsklevels.db" "update tilesets set filename = 'tileset.png' where filename <> '';
    update screens set path = 'screen.png';"

Xvfb "$display" -screen 0 1024x800x24 -dpi 96 -noreset >/dev/null 2>&1 &
xvfb=$!
sleep 1
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not start on $display" >&2; exit 1; }
export DISPLAY="$display"
cd "$folder"
# The catalogue's pages in the page cache, as after any earlier run.
cat tarsklevels.db >/dev/null
launched=$(date +%s%N)
QT_QPA_PLATFORM=xcb "${VIEWER:-$root/build/vrellindb}" >/dev/null 2>&1 &
viewer=$!
window=$(xdotool search --sync --onlyvisible --name '^VrellinDB Viewer$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window shown $(( ($(date +%s%N) - launched) / 1000000 )) ms after launch at $X,$Y"
"$probe" "$launched" "$X" "$Y" "$seconds" "$spacing" | tee "$folder/keys.txt"
awk '{ T[NR] = $3 + 0; S[NR] = ($(NF - 1) + 0 > 100 || /no change/) }
     END { last = 0; for (i = 1; i <= NR; ++i) if (S[i]) last = i
           if (last == 0) printf "every key answered within 100 ms, from the first (%.3f s)\n", T[1]
           else if (last == NR) print "keys still slower than 100 ms at the end"
           else printf "every key answered within 100 ms from %.3f s after launch on (the last " \
               "slower key was sent at %.3f s)\n", T[last + 1], T[last] }' "$folder/keys.txt"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
