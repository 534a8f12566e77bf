#!/usr/bin/env bash
# TESSAVORE's parameters automated in Ardour headless (ardourN-lua on the dummy audio backend):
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
# Then, per format, discrete lanes on all four parameters with their steps inside the blocks are
# exported at 256- and 1024-sample cycles and checked against tessavore-render --automation of the
# same points (below, "Exactness").
#
#   ardour-automation-test.sh VST3_BUNDLE LV2_BUNDLE RENDERER WORKDIR
#
# Exits 77 (skipped) when no Ardour Lua interpreter is installed.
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

# Exactness: per format, a session of one track whose discrete lanes step all four parameters at
# samples inside the blocks (EXACT in automation.lua), exported through the master bus with the
# engine running cycles of each buffer size. Ardour hands the VST3 each step inside its block with
# a point at the block's start and one at its end; the plug-in must apply it from its own sample.
# Parallel Amount steps to 0 % and back, and the soft-clipped stretch between must begin and end
# on the steps' samples (a step heard a block early fails), and each export must equal
# tessavore-render --automation of the same points within 1e-6 from the first sample to the last.
# The LV2's parameters are control ports: Ardour cuts its cycles at their steps.
#
# The signal plays 30 dB below the other tests' level. Ardour runs the plug-in on silence for a
# second or so before an export starts, a different number of cycles in each run, and the
# compressor's long-term average (1.2 s) falls all that while; the renderer starts it fresh. The
# average keeps such a difference for seconds (near a level, its steps round to nothing), and it
# reaches the sound through the threshold, 8 dB below it. At this level the average stays under
# -46 dB throughout (about -56 at most), where the threshold rests on its lowest value, -54 dB,
# in the export and the render alike; every other state starts the same in both. The gain
# reduction still reaches about 9 dB.
exact_lead_in=96000
exact_samples=216000 # the lead-in and 2.5 s
exact_formats=(vst3 lv2)
exact_buffers=(256 1024)

# The exports use Ardour's own "BWAV 32float Export" format (32-bit float samples at the
# session's rate, without dither or normalising), through a preset of the test's.
export_config="$HOME/.config/ardour$ardour_version/export"
mkdir -p "$export_config"
cat > "$export_config/TESSAVORE float.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="8d3b7f0e-5a21-4c6e-9f0a-3e55a7f0c001" name="TESSAVORE float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

# run_export FORMAT BUFFER FOLDER: the export step in a new Ardour process.
#
# Ardour 7.3's bug: now and then its heap is corrupted while it exports a session that holds an
# LV2, seen only at 1024-sample cycles and on a loaded machine (about one run in ten): glibc
# aborts it during the export ("munmap_chunk(): invalid pointer") or at its exit, freeing Ardour's
# lilv world ("corrupted size vs. prev_size while consolidating"). Under valgrind, which runs
# one thread at a time, the same export shows no invalid access, in TESSAVORE or anywhere else.
# So with Ardour 7 an LV2 export that Ardour aborted is run once more, from the start, and says
# so; the second run must be clean. Any other crash, and every crash elsewhere, fails the test.
run_export() {
    local format=$1 buffer=$2 folder=$3
    rm -f "$folder/exact-$buffer.wav"
    if [ "$ardour_version" = 7 ] && [ "$format" = lv2 ]; then
        log="$work/exact-export.log"
        timeout -k 10 180 stdbuf -oL -eL "$ardour_lua" "$here/automation.lua" exact-export "$session" exact "$buffer" "$exact_samples" "$folder" > "$log" 2>&1
        local rc=$?
        if [ "$rc" -ne 134 ]; then
            check_ardour_exit exact-export "$log" "$rc"
            return
        fi
        echo "RETRY: Ardour 7 aborted in the $format export at $buffer-sample cycles ($(grep -v '^timeout:' "$log" | tail -n 1)); running it again"
        mv "$log" "$work/exact-export-aborted-$format-$buffer.log"
        rm -f "$folder/exact-$buffer.wav"
    fi
    run_lua_step automation.lua exact 180 exact-export "$buffer" "$exact_samples" "$folder"
}

for format in "${exact_formats[@]}"; do
    session="$work/exact-$format"
    points="$work/exact-$format-points.csv"
    run_lua_step automation.lua exact 120 exact-create "$exact_samples" "$format" "$points"
    read -r -a files <<< "$(field SOURCE exact)"
    [ "${#files[@]}" -eq 2 ] || fail "no source files for the $format exactness track; log: $log"
    audio signal-after-silence "$exact_lead_in" -30 "${files[@]}"
    audio interleave "$work/exact-$format-in.wav" "${files[@]}"
    for buffer in "${exact_buffers[@]}"; do
        run_export "$format" "$buffer" "$work/exact-$format-export"
        export_file="$work/exact-$format-export/exact-$buffer.wav"
        [ -f "$export_file" ] || fail "no export at $export_file; log: $log"
        render="$work/exact-$format-render-$buffer.wav"
        "$renderer" "$work/exact-$format-in.wav" "$render" --automation "$points" --block "$buffer" --bit-depth 32f --overwrite \
            > "$render.txt" 2>&1 || { cat "$render.txt"; fail "the renderer failed on $points"; }
        echo "== $format exported at $buffer-sample cycles"
        python3 "$here/audio.py" exact "$export_file" "$render" "${files[@]}" $((exact_lead_in + 36000)) $((exact_lead_in + 72000)) 2>&1 | sed 's/^/   /'
        [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$format-exact-$buffer")
    done
done

if [ "${#failed[@]}" -gt 0 ]; then
    fail "${#failed[@]} export(s) do not land their steps or differ from the renderer's: ${failed[*]}"
fi
echo "PASS: every lane moves its parameter, and every export lands every step on its sample, in the VST3 and in the LV2"
