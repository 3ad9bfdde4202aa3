#!/usr/bin/env bash
# The run command's sample folder: made when missing, an existing catalogue never replaced.
set -euo pipefail
sample="$1"
generator="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

bash "$sample" "$dir/new" "$generator" >/dev/null
[ -s "$dir/new/tarsklevels.db" ] || { echo "FAIL: no sample generated"; exit 1; }

mkdir -p "$dir/mine"
printf 'my own catalogue, not to be touched' > "$dir/mine/tarsklevels.db"
before="$(sha256sum "$dir/mine/tarsklevels.db")"
bash "$sample" "$dir/mine" "$generator" >/dev/null
[ "$(sha256sum "$dir/mine/tarsklevels.db")" = "$before" ] || { echo "FAIL: catalogue replaced"; exit 1; }
[ "$(ls "$dir/mine")" = "tarsklevels.db" ] || { echo "FAIL: files added beside it"; exit 1; }
