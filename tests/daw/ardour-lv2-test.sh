#!/usr/bin/env bash
# TESSAVORE's LV2 build against its VST3 build in the same DAW: Ardour headless (ardourN-lua on
# the dummy audio backend) renders one test signal through each, in stereo and in mono, and the
# LV2 must sound like the VST3 to within 1e-6 a sample:
#
#   1. at the defaults;
#   2. at non-default values, set on the VST3s through Ardour and on the LV2s through Ardour's own
#      controls of their parameter ports, with the values the VST3s ended up with; after the
#      session is saved and reopened in a new process, Ardour's controls of the LV2s read those
#      values, and the LV2s sound like the VST3s;
#   3. the LV2s' state that Ardour then saves holds those values (audio.py lv2-values);
#   4. the same session without Ardour's port values (as one saved before the parameters were
#      ports) reopens at the defaults: the host's ports win over the plug-in's state.
#
#   ardour-lv2-test.sh VST3_BUNDLE LV2_BUNDLE WORKDIR
#
# Exits 77 (skipped) when no Ardour Lua interpreter is installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour-common.sh"
expect_arguments 3 "VST3_BUNDLE LV2_BUNDLE WORKDIR" "$@"
vst3_bundle=$1 lv2_bundle=$2 work=$3

start_in "$work" "$vst3_bundle" "$lv2_bundle"

session="$work/session"
samples=96000 # 2 s at 48 kHz

# run_ardour STEP [ARGS...]: one step of formats.lua in a new Ardour process, logged to WORKDIR/STEP.log.
run_ardour() { run_lua_step formats.lua formats 90 "$@"; }

# files TRACK LABEL [LOG]: the files of a bounce (or with LABEL "SOURCE", of a signal region).
files() {
    local found
    if [ "$2" = SOURCE ]; then
        found=$(awk -v track="$1" '$1 == "SOURCE" && $2 == track { $1 = $2 = ""; print }' "${3:-$log}")
    else
        found=$(awk -v track="$1" -v label="$2" '$1 == "BOUNCE" && $2 == track && $3 == label { $1 = $2 = $3 = ""; print }' "${3:-$log}")
    fi
    [ -n "$found" ] || fail "no $2 files for track $1 in ${3:-$log}"
    echo $found
}

run_ardour create "$samples"
create_log=$log
audio signal $(files vst3 SOURCE)
audio signal $(files lv2 SOURCE)
audio signal-mono $(files vst3-mono SOURCE)
audio signal-mono $(files lv2-mono SOURCE)

run_ardour defaults
defaults_log=$log
# Ardour runs the VST3 on a mono track in its stereo layout with the track's one channel on both
# inputs. Two equal channels have the level of one, so each of its outputs is exactly what the
# processor makes of the channel in mono: the mono LV2 is compared with the first.
compare_formats() {
    local label=$1 log_file=${2:-$log}
    echo "== $label: LV2 against VST3, stereo"
    audio compare same "$(files lv2 "$label" "$log_file")" "$(files vst3 "$label" "$log_file")"
    echo "== $label: LV2 against VST3, mono"
    local vst3_mono
    read -r -a vst3_mono <<< "$(files vst3-mono "$label" "$log_file")"
    audio compare same "$(files lv2-mono "$label" "$log_file")" "${vst3_mono[0]}"
}

compare_formats defaults
# The band is in the sound (not only the soft clipper), or equal outputs would prove little.
audio check differs $(files lv2 SOURCE "$create_log") $(files lv2 defaults)

values=$(audio vst3-values "$session/formats.ardour") || fail "no values in the VST3's state"
echo "== the VST3s hold $values; the LV2s get them through Ardour's controls"
run_ardour lv2-values $values

run_ardour reopen
echo "== Ardour's controls of the reopened LV2s"
for track in lv2 lv2-mono; do
    read_back=$(awk -v track="$track" '$1 == "CONTROLS" && $2 == track { $1 = $2 = ""; print }' "$log")
    echo "   $track:$read_back"
    python3 -c '
import sys
want, got = sys.argv[1].split(), sys.argv[2].split()
sys.exit(0 if len(got) == len(want) == 4 and all(abs(float(a) - float(b)) <= 1e-6 * max(1.0, abs(float(a))) for a, b in zip(want, got)) else 1)
' "$values" "$read_back" || fail "Ardour's controls of $track read$read_back, not $values"
done
compare_formats reopened
echo "== the values took effect"
audio compare differs "$(files lv2 reopened)" "$(files lv2 defaults "$defaults_log")"
audio compare differs "$(files lv2-mono reopened)" "$(files lv2-mono defaults "$defaults_log")"

echo "== LV2 state saved again by Ardour"
audio lv2-values "$session/formats.ardour"

# A session saved before the parameters were ports holds their values only in the plug-in's
# state. Ardour gives the ports their defaults, and the ports win: Ardour's controls, the
# plug-in and the sound agree, at the defaults.
audio lv2-ports-removed "$session/formats.ardour" "$session/old.ardour"
run_lua_step formats.lua old 90 reopen
echo "== a session without port values reopens at the defaults"
for track in lv2 lv2-mono; do
    read_back=$(awk -v track="$track" '$1 == "CONTROLS" && $2 == track { $1 = $2 = ""; print }' "$log")
    echo "   $track:$read_back"
    [ "$(echo $read_back)" = "1200 1.20000005 35 0" ] || fail "Ardour's controls of $track read$read_back, not the defaults"
done
audio compare same "$(files lv2 reopened)" "$(files lv2 defaults "$defaults_log")"
audio compare same "$(files lv2-mono reopened)" "$(files lv2-mono defaults "$defaults_log")"

echo "PASS: LV2 and VST3 agree in Ardour"
