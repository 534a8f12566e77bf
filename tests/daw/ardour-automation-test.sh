#!/usr/bin/env bash
# TESSAVORE's parameters automated in Ardour 7 headless (ardour7-lua on the dummy audio backend):
# on a stereo track of the VST3 and one of the LV2, an automation lane steps one parameter
# between two values every half second while the other three hold theirs (automation.lua), the
# session is saved, reopened in a new process and bounced, and each bounce must follow its lane:
#
#   parallel    0 % and 100 % by turns over the test signal. Parallel Amount 0 leaves only the
#               soft clipper, so every 0 % segment must be the soft-clipped input sample by
#               sample (within 1e-6) from the step on, and every 100 % segment must carry the
#               band. The log tells at which sample each step took effect.
#   frequency   300 Hz and 4000 Hz by turns over steady tones at 300 Hz and 4000 Hz;
#   q           0.3 and 8 by turns, the band at 1000 Hz, over tones at 1000 Hz and 2000 Hz;
#   saturation  0 % and 100 % by turns over a 1000 Hz tone.
#               The engine's ramps and dynamics carry state from one segment into the next, so a
#               segment cannot equal a render at constant values. Instead a measure that the
#               lane's parameter moves by several dB (tone balance, or distortion) is taken over
#               each segment after 150 ms of settling, and it must lie on the side of its own
#               value: nearer the renderer's constant render at that value than the one at the
#               other value (audio.py lane-tones). Ignored automation fails half the segments.
#
#   ardour-automation-test.sh VST3_BUNDLE LV2_BUNDLE RENDERER WORKDIR
#
# Exits 77 (skipped) when ardour7-lua is not installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour-common.sh"
start_with_renderer "$@"

session="$work/session"
samples=216000 # 4.5 s at 48 kHz
segment=36000  # a step every 0.75 s

# run_ardour STEP [ARGS...]: one step of automation.lua in a new Ardour process, logged to WORKDIR/STEP.log.
run_ardour() { run_lua_step automation.lua automation 120 "$@"; }

# field KIND TRACK [LOG]: the rest of the line "KIND TRACK ..." of a step's log.
field() {
    awk -v kind="$1" -v track="$2" '$1 == kind && $2 == track { $1 = $2 = ""; sub (/^ +/, ""); print; exit }' "${3:-$log}"
}

run_ardour create "$samples" "$segment"
create_log=$log
for format in vst3 lv2; do
    for lane in parallel frequency q saturation; do
        read -r -a files <<< "$(field SOURCE "$format-$lane")"
        [ "${#files[@]}" -eq 2 ] || fail "no source files for $format-$lane; log: $log"
        audio lane-signal "$lane" "${files[@]}"
    done
done

# The renderer's settings at each lane's two values, with the other three as automation.lua holds them.
declare -A settings=(
    [frequency]="--q 4 --parallel 100 --saturation 0|--frequency 300|--frequency 4000"
    [q]="--frequency 1000 --parallel 100 --saturation 0|--q 0.3|--q 8"
    [saturation]="--frequency 1000 --q 1.2 --parallel 100|--saturation 0|--saturation 100"
)
renders="$work/renders"
mkdir -p "$renders"
for lane in frequency q saturation; do
    IFS='|' read -r hold first second <<< "${settings[$lane]}"
    audio interleave "$renders/$lane-in.wav" $(field SOURCE "vst3-$lane" "$create_log")
    for which in "first:$first" "second:$second"; do
        out="$renders/$lane-${which%%:*}"
        # shellcheck disable=SC2086 # the settings are words
        "$renderer" "$renders/$lane-in.wav" "$out.wav" $hold ${which#*:} > "$out.txt" 2>&1 \
            || { cat "$out.txt"; fail "the renderer failed for $lane ${which#*:}"; }
    done
done

run_ardour bounce

failed=()
for format in vst3 lv2; do
    for lane in parallel frequency q saturation; do
        track="$format-$lane"
        bounce=$(field BOUNCE "$track")
        [ -n "$bounce" ] || fail "no bounce of $track; log: $log"
        echo "== $track"
        if [ "$lane" = parallel ]; then
            python3 "$here/audio.py" lane-softclip "$bounce" $(field SOURCE "$track" "$create_log") "$segment"
        else
            python3 "$here/audio.py" lane-tones "$lane" "$bounce" "$renders/$lane-first.wav" "$renders/$lane-second.wav" "$segment"
        fi 2>&1 | sed 's/^/   /'
        [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$track")
    done
done

if [ "${#failed[@]}" -gt 0 ]; then
    fail "${#failed[@]} bounce(s) do not follow their lane: ${failed[*]}"
fi
echo "PASS: every lane moves its parameter, in the VST3 and in the LV2"
