#!/usr/bin/env bash
# TESSAVORE in a real DAW: Ardour (7 or 8), headless through its Lua interpreter (ardourN-lua) on the
# dummy audio backend, loads the built bundle, renders a track through it and saves and reopens
# sessions. Every Ardour run is a process of its own with a private HOME.
#
#   ardour-session-test.sh BUNDLE WORKDIR round-trip | damaged-state
#
# round-trip     bounces at the defaults (the band is mixed in) and at Parallel Amount 0 (only
#                the soft clipper: checked sample by sample), saves the session with
#                non-default values, reopens it in a new process (values and sound again), and
#                reopens it once more with Ardour's own copies of the values removed, so that
#                only the plug-in's saved state brings them back.
# damaged-state  saves non-default values, removes Ardour's own copies of them, and opens copies
#                of that session whose saved plug-in state has one byte of its closing length
#                field changed: Ardour must load each and exit normally, with TESSAVORE on the
#                track, its values in range and its output bounded.
#
# Exits 77 (skipped) when no Ardour Lua interpreter is installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour-common.sh"
expect_arguments 3 "BUNDLE WORKDIR round-trip|damaged-state" "$@"
bundle=$1 work=$2 mode=$3
require_ardour

case "$mode" in
    round-trip | damaged-state) ;;
    *) fail "unknown mode $mode" ;;
esac

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# Ardour's configuration, plug-in cache and scan log live in HOME.
private_home "$work" "$bundle"

session="$work/session"
samples=120000 # 2.5 s at 48 kHz

# run_ardour STEP SNAPSHOT [ARGS...]: one step of session.lua in a new Ardour process; its output
# goes to WORKDIR/STEP-SNAPSHOT.log. Fails on a crash, a hang or a failed check.
run_ardour() {
    local step=$1 snapshot=$2
    shift 2
    log="$work/$step-$snapshot.log"
    echo "== Ardour: $step $snapshot"
    timeout -k 10 60 stdbuf -oL -eL "$ardour_lua" "$here/session.lua" "$step" "$session" "$snapshot" "$@" > "$log" 2>&1
    check_ardour_exit "$step" "$log" $?
}

# bounce_files LABEL: the left and right file of a bounce reported in the last step's log.
bounce_files() {
    local files
    files=$(awk -v label="$1" '$1 == "BOUNCE" && $2 == label { print $3, $4 }' "$log")
    [ -n "$files" ] || fail "no bounce $1 in $log"
    echo "$files"
}

# check KIND LABEL: the bounce LABEL of the last step against the test signal (see audio.py).
check() {
    local kind=$1 label=$2 files
    files=$(bounce_files "$label") || exit 1
    read -r -a files <<< "$files"
    audio check "$kind" "${source[@]}" "${files[@]}"
}

# A new session with TESSAVORE on a stereo track; then the track's placeholder files get the
# test signal, written while no Ardour process has them open.
run_ardour create tessavore "$samples"
read -r -a source <<< "$(awk '$1 == "SOURCE" { print $2, $3 }' "$log")"
[ "${#source[@]}" -eq 2 ] || fail "no source files reported; log: $log"
audio signal "${source[@]}"

if [ "$mode" = round-trip ]; then
    run_ardour tweak tessavore
    check differs defaults
    check softclip saved

    run_ardour reopen tessavore
    check softclip reopened

    audio state-only "$session/tessavore.ardour" "$session/state-only.ardour"
    run_ardour reopen state-only
    check softclip reopened
else
    # What the plug-in makes of a damaged state is what is checked, so Ardour's copies go.
    run_ardour store tessavore
    audio state-only "$session/tessavore.ardour" "$session/state-only.ardour"

    # byte of the little-endian length field, XOR mask, what the length then claims
    cases=(
        "7 0x80 the top bit set: far beyond any buffer"
        "1 0x01 256 more: longer than the whole state"
        "0 0x10 16 fewer: ends inside the private data"
    )
    for c in "${cases[@]}"; do
        read -r byte xor what <<< "$c"
        snapshot="damaged-$byte"
        echo "== damaged length field: $what"
        audio damage "$session/state-only.ardour" "$session/$snapshot.ardour" "$byte" "$xor"
        run_ardour survive "$snapshot"
        check bounded damaged
    done
fi

echo "PASS: Ardour $mode"
