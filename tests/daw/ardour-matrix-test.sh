#!/usr/bin/env bash
# TESSAVORE on every track shape Ardour offers it: Ardour headless (ardourN-lua on the dummy
# audio backend) bounces the test signal through the VST3, the stereo LV2 and the mono LV2 on a
# mono and a stereo track, each with strict I/O on and off (12 shapes), and every bounce must
# match the offline renderer's render of the very same samples to within 1e-6 a sample:
#
#   mono track     every output channel is the mono render of the track's channel. Where Ardour
#                  runs a stereo instance on it, feeding the one channel to both inputs, that
#                  holds too: the detector of two equal channels has the level of one, so each
#                  output is exactly what a mono instance makes of the channel. With strict I/O,
#                  Ardour 7.3 asks the VST3 for stereo in and mono out, which makes it a mono
#                  plug-in: the mono render again. The stereo LV2 cannot change its ports:
#                  Ardour wires the one channel to its first input only and keeps its first output
#                  (CONFIG "in=0,- out=0,-"), and the spare input gets a buffer of Ardour's that
#                  is not kept silent: it holds blocks of audio that passed through the session
#                  before (the track's first bounce block, in a session of this track alone).
#                  That shape can only be held to sound (bounded, not silent, audio.py sounds);
#                  the mono LV2 or the VST3 is the plug-in for mono tracks.
#   stereo track   the stereo render of the two channels; the mono LV2 runs one instance a
#                  channel, so there each channel is the mono render of that channel.
#
# The log prints what Ardour configured for each shape (CONFIG lines of matrix.lua) and a
# matrix of the results; every shape is bounced and compared before the test fails.
#
#   ardour-matrix-test.sh VST3_BUNDLE LV2_BUNDLE RENDERER WORKDIR
#
# Exits 77 (skipped) when no Ardour Lua interpreter is installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour-common.sh"
start_with_renderer "$@"

session="$work/session"
samples=96000 # 2 s at 48 kHz

# run_ardour STEP [ARGS...]: one step of matrix.lua in a new Ardour process, logged to WORKDIR/STEP.log.
run_ardour() { run_lua_step matrix.lua matrix 120 "$@"; }

# field KIND TRACK [LOG]: the rest of the line "KIND TRACK ..." of a step's log.
field() {
    awk -v kind="$1" -v track="$2" '$1 == kind && $2 == track { $1 = $2 = ""; sub (/^ +/, ""); print; exit }' "${3:-$log}"
}

run_ardour create "$samples"
create_log=$log
tracks=$(awk '$1 == "SOURCE" { print $2 }' "$create_log")
[ "$(wc -w <<< "$tracks")" -eq 12 ] || fail "expected 12 tracks, found: $tracks"
for track in $tracks; do
    read -r -a files <<< "$(field SOURCE "$track")"
    if [ "${#files[@]}" -eq 1 ]; then
        audio signal-mono "${files[0]}"
    else
        audio signal "${files[@]}"
    fi
done

# The renderer's inputs are the very files Ardour plays: a mono track's file and a stereo
# track's two files interleaved. The right channel alone is rendered for the mono LV2's second
# instance on a stereo track.
read -r -a stereo_source <<< "$(field SOURCE vst3-2ch-loose)"
mono_source=$(field SOURCE vst3-1ch-loose)
renders="$work/renders"
mkdir -p "$renders"
audio interleave "$renders/stereo-in.wav" "${stereo_source[@]}"
render() {
    "$renderer" "$1" "$2" > "$2.txt" 2>&1 || { cat "$2.txt"; fail "the renderer failed on $1"; }
}
render "$mono_source" "$renders/mono.wav"
render "$renders/stereo-in.wav" "$renders/stereo.wav"
render "${stereo_source[1]}" "$renders/right.wav"
render "${stereo_source[0]}" "$renders/left.wav"
# The left channel of the stereo track is the mono track's signal.
audio compare same "$renders/left.wav" "$renders/mono.wav"

run_ardour bounce

failed=()
matrix=()
for track in $tracks; do
    read -r -a bounce <<< "$(field BOUNCE "$track")"
    [ "${#bounce[@]}" -gt 0 ] || fail "no bounce of $track; log: $log"
    case "$track" in
        *-1ch-*) expected=$(printf "$renders/mono.wav %.0s" "${bounce[@]}") ;;
        lv2mono-2ch-*) expected="$renders/left.wav $renders/right.wav" ;;
        *-2ch-*) expected="$renders/stereo.wav" ;;
    esac
    echo "== $track: ${#bounce[@]}-channel bounce against the render"
    check=(compare same "${bounce[*]}" "$expected")
    [ "$track" = lv2-1ch-strict ] && check=(sounds "$mono_source" "${bounce[0]}")
    if result=$(python3 "$here/audio.py" "${check[@]}" 2>&1); then
        verdict="ok"
    else
        verdict="FAIL"
        failed+=("$track")
    fi
    echo "   $result"
    matrix+=("$(printf "%-18s %-4s %s -> %d-ch bounce: %s" "$track" "$verdict" "$(field CONFIG "$track")" "${#bounce[@]}" "$result")")
done

echo "== matrix: shape, result, what Ardour configured (insert = channels in x out, natural = the"
echo "   plug-in's own, instances, and for each the insert channels wired to its inputs and outputs)"
printf '   %s\n' "${matrix[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
    fail "${#failed[@]} shape(s) do not match the render: ${failed[*]}"
fi
echo "PASS: every track shape matches the render"
