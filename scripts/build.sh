#!/usr/bin/env bash
# Sets up what is missing, builds TESSAVORE.vst3 and its tools, installs the bundle into
# ~/.vst3 and shows it working: loaded the way a host loads it, then rendering a demo.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON
cmake --build "$build" --target TESSAVORE_VST3 tessavore-host tessavore-render tessavore-demo-signal

bundle="$(find "$build" -type d -name TESSAVORE.vst3 -path '*VST3*' | head -n 1)"
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "$install_dir/TESSAVORE.vst3"
cp -R "$bundle" "$install_dir/"
echo "installed $install_dir/TESSAVORE.vst3"
echo

"$build/host/tessavore-host" "$install_dir/TESSAVORE.vst3"
echo

# A short generated demo (drum-like bursts over a bass line) rendered at the defaults.
TESSAVORE_BIN_DIR="$build/render" bash "$root/scripts/demo.sh" "$build/demo"
