#!/usr/bin/env bash
# Pastes a large text (10 MB by default) into the real viewer's search box under Xvfb and prints
# the viewer's resident memory before the paste, once the answer (the statement box) is up,
# and after "Clear", with the time the answer took.
# Usage: [VIEWER=path/to/vrellindb] measure-paste.sh [bytes] [display]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-10000000}"
display="${2:-:$((90 + RANDOM % 9))}"
for tool in xdotool xclip; do
    command -v "$tool" >/dev/null || {
        SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$tool"
    }
done
[ -x "$root/build/vrellindb" ] && [ -x "$root/build/vrellindb-catgen" ] \
    || "$root/scripts/build.sh" -DBUILD_TESTING=OFF
folder="$(mktemp -d)"
viewer=""; xvfb=""; clip=""
trap 'kill $viewer $clip $xvfb 2>/dev/null || true; rm -rf "$folder"' EXIT
"$root/build/vrellindb-catgen" --out "$folder" >/dev/null

Xvfb "$display" -screen 0 1024x800x24 -noreset >/dev/null 2>&1 &
xvfb=$!
sleep 1
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not start on $display" >&2; exit 1; }
export DISPLAY="$display"
cd "$folder"
"${VIEWER:-$root/build/vrellindb}" >/dev/null 2>&1 &
viewer=$!
for _ in $(seq 50); do
    xdotool search --name "VrellinDB Viewer" >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 1
rss() { awk '/^VmRSS/ { printf "%.1f MiB", $2 / 1024 }' "/proc/$viewer/status"; }
windows() { xdotool search --onlyvisible --pid "$viewer" 2>/dev/null | wc -l; }

# In the foreground (-quiet), so that it is the process the exit handler ends.
head -c "$bytes" /dev/zero | tr '\0' 'a' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
clip=$!
sleep 1
echo "before paste: $(rss)"
shown=$(windows)
# The search box's and the "Clear" button's places in the window, at 96 DPI.
window=$(xdotool search --onlyvisible --name "VrellinDB Viewer" | head -1)
xdotool mousemove --window "$window" 350 18 click 1
start=$(date +%s.%N)
xdotool key --window "$window" ctrl+v
for _ in $(seq 600); do
    [ "$(windows)" -gt "$shown" ] && break
    sleep 0.05
done
end=$(date +%s.%N)
echo "answer after: $(echo "$end - $start" | bc) s"
echo "statement box up: $(rss), peak $(awk '/^VmHWM/ { printf "%.1f MiB", $2 / 1024 }' "/proc/$viewer/status")"
xdotool key Return
sleep 1
echo "box closed: $(rss)"
xdotool mousemove --window "$window" 572 18 click 1
sleep 2
echo "after Clear: $(rss)"
