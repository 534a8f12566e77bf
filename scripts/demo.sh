#!/usr/bin/env bash
# Generates the 5-second demo loop (drum-like bursts over a bass line), renders it through
# TESSAVORE at its default settings and prints the render summary. Offline; no network.
#
# Usage: scripts/demo.sh [FOLDER]      (default: build/demo/)
# Writes FOLDER/demo.wav, FOLDER/demo-rendered.wav and FOLDER/demo-meters.csv, replacing
# earlier runs' files. The programs are taken from $TESSAVORE_BIN_DIR if set, else from the
# build tree (build/render/), else from PATH (after cmake --install).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="${1:-$root/build/demo}"

find_program() {
    local name="$1"
    if [ -n "${TESSAVORE_BIN_DIR:-}" ] && [ -x "$TESSAVORE_BIN_DIR/$name" ]; then
        echo "$TESSAVORE_BIN_DIR/$name"
    elif [ -x "$root/build/render/$name" ]; then
        echo "$root/build/render/$name"
    elif command -v "$name" > /dev/null; then
        command -v "$name"
    else
        echo "demo: $name not found; build it with" \
             "cmake --build build --target tessavore-render tessavore-demo-signal" >&2
        return 1
    fi
}

demo_signal="$(find_program tessavore-demo-signal)"
render="$(find_program tessavore-render)"

mkdir -p "$folder"
"$demo_signal" "$folder/demo.wav"
"$render" "$folder/demo.wav" "$folder/demo-rendered.wav" --meters "$folder/demo-meters.csv" --overwrite
