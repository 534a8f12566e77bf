#!/usr/bin/env bash
# A cross build sounds as the build machine's own build of the same tree: every sample within
# 1e-5 of it, the tolerance the engine's vector kernels are held to against the reference chain.
#
#   native-match-test.sh engine WORKDIR NATIVE_PROBE CROSS_PROBE
#       the engine render probe (tests/engine/EngineRenderProbe.cpp, every parameter moving,
#       44.1 and 96 kHz, mono and stereo, odd block sizes): the cross build's render against
#       each of the native build's, one per instruction set the native processor has
#   native-match-test.sh render WORKDIR NATIVE_RENDER CROSS_RENDER NATIVE_DEMO_SIGNAL
#       tessavore-render at the defaults on the demo loop and on pink noise, 32-bit float out
#
# PYTHON and SOX name the programs to use (default: python3, sox).
set -uo pipefail

mode=$1
work=$2
tolerance=1e-5
python="${PYTHON:-python3}"
sox="${SOX:-sox}"
compare="$(dirname "${BASH_SOURCE[0]}")/../engine/compare-renders.py"

source "$(dirname "${BASH_SOURCE[0]}")/../support/test-common.sh"

rm -rf "$work"
mkdir -p "$work"
cd "$work" || fail "cannot enter $work"

case "$mode" in
engine)
    native=$3
    cross=$4
    [ -x "$native" ] || fail "no native engine probe at $native (build the target tessavore_engine_probe there)"
    "$native" native.f32 > native.log || fail "the native probe failed"
    "$cross" cross.f32 > cross.log || fail "the cross build's probe failed"
    cat native.log cross.log
    # The native probe renders once per instruction set, in the order of its log.
    mapfile -t sets < <(sed -n 's/: rendered$//p' native.log)
    size=$(stat -c %s cross.f32)
    [ "$(stat -c %s native.f32)" -eq $((size * ${#sets[@]})) ] || fail "the native probe wrote other than ${#sets[@]} renders the length of the cross build's"
    status=0
    for i in "${!sets[@]}"; do
        tail -c +$((i * size + 1)) native.f32 | head -c "$size" > "native-$i.f32"
        echo "== ${sets[i]} against $(sed -n 's/: rendered$//p' cross.log)"
        "$python" "$compare" "native-$i.f32" cross.f32 "$tolerance" || status=1
    done
    [ "$status" -eq 0 ] || fail "the cross build's engine is more than $tolerance from the native build's"
    ;;

render)
    native=$3
    cross=$4
    demo_signal=$5
    [ -x "$native" ] && [ -x "$demo_signal" ] || fail "no native tessavore-render or tessavore-demo-signal in $(dirname "$native")"
    "$demo_signal" demo.wav > /dev/null || fail "cannot make the demo loop"
    "$sox" -R -n -r 44100 -b 24 -c 2 pink.wav synth 10 pinknoise vol 0.5 || fail "sox cannot make the pink noise"
    status=0
    for input in demo pink; do
        for build in native cross; do
            "${!build}" "$input.wav" "$input-$build.wav" --bit-depth 32f > "$input-$build.log" || fail "$build tessavore-render failed on $input.wav"
            # The data chunk's floats alone, as the probe writes them.
            "$python" - "$input-$build.wav" "$input-$build.f32" <<'EOF' || fail "cannot read $input-$build.wav"
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(data):
    chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if chunk == b"data":
        open(sys.argv[2], "wb").write(data[pos + 8:pos + 8 + size])
        sys.exit(0)
    pos += 8 + size + (size & 1)
sys.exit(1)
EOF
        done
        echo "== $input.wav at the defaults"
        "$python" "$compare" "$input-native.f32" "$input-cross.f32" "$tolerance" || status=1
    done
    [ "$status" -eq 0 ] || fail "the cross build's renderer is more than $tolerance from the native build's"
    ;;

*)
    echo "usage: native-match-test.sh engine|render WORKDIR ..." >&2
    exit 2
    ;;
esac

echo "PASS: $mode within $tolerance of the native build"
