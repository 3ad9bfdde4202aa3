#!/usr/bin/env bash
# Shows a tileset whose author, name and screen name are huge texts in the real viewer under
# Xvfb and prints how long the window is busy after the Down key that brings it up (wall time
# until the viewer's CPU time stops growing, and that CPU time) and the viewer's memory: resident
# before the key, after it, and the peak.
# Usage: [VIEWER=path/to/vrellindb] measure-hugetext.sh [name-bytes] [author-bytes]
#        [screen-name-bytes] [display] [screenshot.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name_bytes="${1:-20000000}"
author_bytes="${2:-1000000}"
screen_bytes="${3:-1000000}"
display="${4:-:$((90 + RANDOM % 9))}"
shot="${5:-}"
for tool in xdotool sqlite3 bc; do
    command -v "$tool" >/dev/null || {
        SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$tool"
    }
done
[ -x "$root/build/vrellindb" ] || "$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="$(mktemp -d)"
viewer=""; xvfb=""
trap 'kill $viewer $xvfb 2>/dev/null || true; rm -rf "$folder"' EXIT

# A text of n bytes: hex() of a zeroblob gives two characters a byte.
text() { echo "replace(substr(hex(zeroblob(($1 + 1) / 2)), 1, $1), '0', '$2')"; }
sqlite3 "$folder/tarsklevels.db" "
create table authors(uid integer primary key, name text);
create table tilesets(uid integer primary key, author_uid integer, tilesetname text,
    filename text, checksum text, masksum text);
create table screens(tileset_uid integer, screen_name text, path text);
insert into authors values (1, 'Ann'), (2, $(text "$author_bytes" y));
insert into tilesets values (1, 1, 'First', 'none.png', 'c1', 'm1'),
    (2, 2, $(text "$name_bytes" n), 'none.png', 'c2', 'm2');
insert into screens values (2, $(text "$screen_bytes" s), '');"

Xvfb "$display" -screen 0 1024x800x24 -dpi 96 -noreset >/dev/null 2>&1 &
xvfb=$!
sleep 1
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not start on $display" >&2; exit 1; }
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
cd "$folder"
"${VIEWER:-$root/build/vrellindb}" >/dev/null 2>&1 &
viewer=$!
for _ in $(seq 50); do
    xdotool search --name "VrellinDB Viewer" >/dev/null 2>&1 && break
    sleep 0.2
done
ticks() { awk '{ print $14 + $15 }' "/proc/$viewer/stat"; }
hz=$(getconf CLK_TCK)
# Waits until the viewer's CPU time has not grown for half a second; prints when it last grew.
settle() {
    local last now changed
    last=$(ticks); changed=$(date +%s.%N)
    while :; do
        sleep 0.02
        now=$(ticks)
        if [ "$now" != "$last" ]; then
            last=$now; changed=$(date +%s.%N)
        elif [ "$(echo "$(date +%s.%N) - $changed > 0.5" | bc)" = 1 ]; then
            break
        fi
    done
    echo "$changed"
}
mib() { awk -v k="$1" '$1 == k":" { printf "%.1f MiB", $2 / 1024 }' "/proc/$viewer/status"; }
settle >/dev/null
window=$(xdotool search --onlyvisible --name "VrellinDB Viewer" | head -1)
# The first row of the tileset grid, at 96 DPI.
xdotool mousemove --window "$window" 100 70 click 1
settle >/dev/null
echo "before: resident $(mib VmRSS), peak $(mib VmHWM)"
cpu=$(ticks)
start=$(date +%s.%N)
xdotool key --window "$window" Down
end=$(settle)
echo "busy after Down: $(echo "$end - $start" | bc) s wall, $(echo "($(ticks) - $cpu) / $hz" | bc -l | cut -c1-5) s CPU"
echo "after: resident $(mib VmRSS), peak $(mib VmHWM)"
[ -z "$shot" ] || import -display "$display" -window root "$shot"
