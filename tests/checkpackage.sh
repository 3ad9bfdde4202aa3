#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it as a user and the archive would: its
# name, control fields and file list (dpkg-deb -I / -c), the version in every place it shows,
# the desktop entry and the metainfo inside it, and lintian (no error, no warning).
# Usage: checkpackage.sh BUILD_DIR VERSION
set -euo pipefail
build="${1:?build folder}"
version="${2:?version}"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool is missing; install it with: bash scripts/install-deps.sh test" >&2
        exit 1
    }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$build"
arch="$(dpkg --print-architecture)"
deb="$build/vrellindb_${version}_${arch}.deb"
rm -f "$build"/vrellindb_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
# The packaging step is quiet: a CMake warning there (a bad escape in a setting CPack writes
# out again, say) is a fault to mend, not noise.
if grep -qi "warning" cpack.log; then cat cpack.log; fail "cpack warned"; fi
[ -f "$deb" ] || fail "no $deb"

echo "== dpkg-deb -I"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vrellindb ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[[ "$(field Maintainer)" == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ "$(field Description)" == "viewer for a catalogue of game tilesets"* ]] || fail "Description"
depends="$(field Depends)"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libc6 \
    qt6-image-formats-plugins fonts-liberation2; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

echo "== dpkg-deb -c"
dpkg-deb -c "$deb"
expected="./usr/bin/vrellindb
./usr/bin/vrellindb-catgen
./usr/bin/vrellindb-open
./usr/share/applications/vrellindb.desktop
./usr/share/doc/vrellindb/changelog.gz
./usr/share/doc/vrellindb/copyright"
for size in 128 16 256 32 48 64; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/vrellindb.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/vrellindb.svg
./usr/share/man/man1/vrellindb-catgen.1.gz
./usr/share/man/man1/vrellindb-open.1.gz
./usr/share/man/man1/vrellindb.1.gz
./usr/share/metainfo/org.vrellindb.viewer.metainfo.xml"
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)"
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] || {
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") || true
    fail "file list differs (expected < > packaged)"
}

# What is inside, as installed.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/vrellindb.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vrellindb.viewer.metainfo.xml" \
    || fail "metainfo"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.vrellindb.viewer.metainfo.xml" \
    || fail "metainfo release is not $version"
for page in vrellindb vrellindb-open vrellindb-catgen; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "VrellinDB Viewer $version" \
        || fail "man page $page does not carry $version"
done
for program in vrellindb-open vrellindb-catgen; do
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version)" = "$program $version" ] \
        || fail "$program --version"
done
zcat "$root/usr/share/doc/vrellindb/changelog.gz" | head -1 | grep -q "^vrellindb ($version)" \
    || fail "changelog does not start at $version"

echo "== lintian"
# Info tags are printed but kept: binary-has-unneeded-section (CPack strips without removing
# .comment: harmless) and hardening-no-fortify-functions (built with _FORTIFY_SOURCE=2; lintian
# says itself the tag may mean no call needed fortifying). Any warning or error fails.
lintian --info --display-level ">=info" --fail-on error,warning "$deb" || fail "lintian"
echo "package ok: $deb"
