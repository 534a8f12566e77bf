#!/usr/bin/env bash
# Makes every picture of the README and docs/MANUAL.md with the project's own programs, and
# writes them into docs/:
#
#   editor.png            the editor with live meters (tessavore-snapshot)
#   demo-plot.png         the demo loop rendered at the defaults, with --plot
#   example-*.png         the demo loop rendered with each worked example's factory preset, with --plot
#   band-response.png     the band's magnitude response at four Q values, from renders of an
#                         impulse (tessavore-render, drawn by tessavore-response-plot)
#
# It configures and builds what it needs in build/ (or $TESSAVORE_BUILD_DIR) first. Everything
# is generated, so a run on the same code gives the same pictures.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"
docs="$root/docs"

bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON
fi
cmake --build "$build" --target tessavore-render tessavore-demo-signal tessavore-response-plot tessavore-snapshot

render="$build/render/tessavore-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/snapshot/tessavore-snapshot" "$docs/editor.png"

"$build/render/tessavore-demo-signal" "$work/demo.wav" > /dev/null
"$render" "$work/demo.wav" "$work/demo-rendered.wav" --plot "$docs/demo-plot.png" --overwrite > /dev/null
echo "wrote $docs/demo-plot.png"

# The worked examples of the manual, factory presets on the same loop: example-<name>.png, the
# name in lower case with dashes.
for preset in "Snare Crack" "Kick Weight" "Gentle Band Glue"; do
    name="$(tr 'A-Z ' 'a-z-' <<< "$preset")"
    "$render" "$work/demo.wav" "$work/$name.wav" --preset "$preset" --plot "$docs/example-$name.png" --overwrite > /dev/null
    echo "wrote $docs/example-$name.png"
done

# The band alone (--parallel 100) on an impulse, centred on 1 kHz.
responses=()
"$build/render/tessavore-response-plot" --impulse "$work/impulse.wav"
for q in 0.5 1.2 4 12; do
    "$render" "$work/impulse.wav" "$work/q$q.wav" --frequency 1000 --q "$q" --parallel 100 --bit-depth 32f --overwrite > /dev/null
    responses+=("Q $q=$work/q$q.wav")
done
"$build/render/tessavore-response-plot" "$docs/band-response.png" "$work/impulse.wav" "${responses[@]}"
