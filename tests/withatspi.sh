#!/usr/bin/env bash
# Runs a command on a private X server and a private D-Bus session, with Qt's AT-SPI bridge on:
# Qt reports accessibility as active, and sends focus and table events, only through a platform
# bridge, which the offscreen platform lacks. VRELLINDB_XVFB_DISPLAY (":N") picks the display;
# by default the X server takes the first free one.
set -euo pipefail
(($#)) || { echo "usage: withatspi.sh COMMAND [ARG...]"; exit 2; }
missing=()
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (bash scripts/install-deps.sh test)"
    exit 1
fi

work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${VRELLINDB_XVFB_DISPLAY:-}" ]; then
    Xvfb "$VRELLINDB_XVFB_DISPLAY" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    display="$VRELLINDB_XVFB_DISPLAY"
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    display=":$(head -n1 "$work/display")"
fi
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }

export DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Under AddressSanitizer: libxkbcommon-x11 hands strndup a name from an X reply that is not
# NUL-terminated (strndup stops at its length), which strict string checks report at every start
# on X11. Only that check is relaxed, for what runs here.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Qt's bridge joins an accessibility bus that is already running, as on a desktop session,
# so it is started first. The session bus's own complaints (an fd limit it may not raise) are
# not the command's.
dbus-run-session -- bash -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null && exec "$@"' withatspi "$@" \
    2> >(grep -v -e '^dbus-daemon\[' -e 'Activating service' -e 'Successfully activated' \
        -e 'SpiRegistry daemon' >&2)
