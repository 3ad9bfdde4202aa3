#!/usr/bin/env bash
# Installs, on Debian 12, what one command needs, when missing. Usage: install-deps.sh SET...
#   build   compile the viewer, its tools, icons and man pages
#   run     build, plus what the running viewer loads (image format plugins, the window's font)
#   test    run, plus a display for screenshots, every validator the tests call, and the
#           accessibility bus with a client of it (the AT-SPI checks)
#   fuzz    build, plus clang and its sanitizer runtimes (about 230 MB)
#   ci      test and fuzz
# Each set is listed once here; the scripts name the set they need.
set -euo pipefail

declare -A sets=(
    [build]="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
             libsqlite3-dev libjpeg62-turbo-dev zlib1g-dev librsvg2-bin scdoc"
    [run]="@build qt6-image-formats-plugins fonts-liberation2 fonts-dejavu-core"
    [test]="@run xvfb xauth x11-utils desktop-file-utils appstream dpkg-dev file lintian
            dbus at-spi2-core python3-gi gir1.2-atspi-2.0 xdotool"
    [fuzz]="@build clang libclang-rt-14-dev"
    [ci]="@test @fuzz"
)

packages=()
expand() {
    local item
    for item in ${sets[$1]:?unknown set: $1 (one of: ${!sets[*]})}; do
        if [[ $item == @* ]]; then expand "${item#@}"; else packages+=("$item"); fi
    done
}
(($#)) || set -- run
for set in "$@"; do expand "$set"; done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
