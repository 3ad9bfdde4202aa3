#!/usr/bin/env bash
# Makes sure FOLDER holds a catalogue: generates the sample there when it has none, and never
# touches one that exists.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:?usage: sample.sh FOLDER [GENERATOR]}"
generator="${2:-$root/build/vrellindb-catgen}"
mkdir -p "$folder"
if [ -e "$folder/tarsklevels.db" ]; then
    echo "using the catalogue in $folder"
else
    "$generator" --out "$folder"
fi
