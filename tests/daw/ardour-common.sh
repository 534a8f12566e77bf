# Shared by the Ardour test drivers, which source it: each Ardour run is a process of its own
# (Ardour's Lua interpreter, ardourN-lua, on the dummy audio backend) with a private HOME. Set
# `here` to tests/daw first.

# The newest Ardour installed with its Lua interpreter: Debian 12 has Ardour 7 (ardour7-lua,
# /usr/lib/ardour7), Debian 13 Ardour 8. Its configuration folder carries the same number.
ardour_version="" ardour_lua="" ardour_lib=""
for dir in $(ls -d /usr/lib/ardour[0-9]* 2> /dev/null | sort -V -r); do
    if command -v "ardour${dir##*/ardour}-lua" > /dev/null; then
        ardour_version=${dir##*/ardour} ardour_lua=ardour${dir##*/ardour}-lua ardour_lib=$dir
        break
    fi
done

# expect_arguments COUNT USAGE ARGS...: exits 2 with the driver's usage unless ARGS are COUNT.
expect_arguments() {
    local count=$1 usage=$2
    shift 2
    if [ $# -ne "$count" ]; then
        echo "usage: $(basename "$0") $usage" >&2
        exit 2
    fi
}

source "$here/../support/test-common.sh"

# Exits 77 (skipped) when Ardour's Lua interpreter is not installed.
require_ardour() {
    if [ -z "$ardour_lua" ]; then
        echo "SKIP: Ardour's Lua interpreter is not installed (Debian package ardour)"
        exit 77
    fi
    echo "== $("$ardour_lua" --version 2>&1 | head -n 1)"
    [ -x "$ardour_lib/ardour-vst3-scanner" ] || fail "no $ardour_lib/ardour-vst3-scanner"
}

# without_midi_patch_files WORKDIR: points ardour_lua at a copy of Ardour's Lua launcher whose data
# path is WORKDIR/ardour-data/share: links to everything in Ardour's own data path but patchfiles/.
#
# Ardour's bug: at start it parses the few hundred MIDNAM files in patchfiles/ on a thread of its
# own (MidiPatchManager::load_midnams), and a catch (...) there swallows the forced unwind with
# which Ardour cancels that thread at exit, so glibc aborts the process ("FATAL: exception not
# rethrown"). A step that finishes while the files are still being parsed, as on a busy machine,
# then ends in SIGABRT. The tests use no MIDI instruments. Remove this once Debian's Ardour rethrows
# the unwind there.
without_midi_patch_files() {
    local dir="$1/ardour-data" launcher data entry
    launcher="$(command -v "$ardour_lua")"
    data="$(sed -n 's/^export ARDOUR_DATA_PATH=//p' "$launcher")"
    [ -d "$data/patchfiles" ] || fail "$launcher sets no data path with patchfiles/ (ARDOUR_DATA_PATH='$data')"
    mkdir -p "$dir/share"
    for entry in "$data"/*; do
        [ "${entry##*/}" = patchfiles ] || ln -s "$entry" "$dir/share/"
    done
    sed "s|^export ARDOUR_DATA_PATH=.*|export ARDOUR_DATA_PATH=$dir/share|" "$launcher" > "$dir/$ardour_lua"
    chmod +x "$dir/$ardour_lua"
    ardour_lua="$dir/$ardour_lua"
}

# private_home WORKDIR VST3_BUNDLE [LV2_BUNDLE]: HOME becomes WORKDIR/home, with copies of the
# bundles (safe from rebuilds while the test runs) in ~/.vst3 and ~/.lv2, where Ardour looks
# first, and ardour_lua a launcher without Ardour's MIDNAM loader (without_midi_patch_files).
# Ardour itself only reads the VST3 scanner's cache, so the VST3 is scanned beforehand. The
# cache counts as stale when the library is newer than it; the scanner dates it one second after
# the bundle folder, which a fresh copy can straddle, so the copy is dated a minute back.
private_home() {
    local work=$1 vst3_bundle=$2 lv2_bundle=${3:-}
    [ -f "$vst3_bundle/Contents/x86_64-linux/TESSAVORE.so" ] || fail "no built VST3 bundle at $vst3_bundle"
    export HOME="$work/home"
    mkdir -p "$HOME/.vst3"
    cp -R "$vst3_bundle" "$HOME/.vst3/TESSAVORE.vst3"
    find "$HOME/.vst3/TESSAVORE.vst3" -exec touch -h -d '1 minute ago' {} +
    LD_LIBRARY_PATH="$ardour_lib" timeout -k 5 60 "$ardour_lib/ardour-vst3-scanner" -q -f "$HOME/.vst3/TESSAVORE.vst3" \
        || fail "the VST3 scanner rejected the bundle"

    if [ -n "$lv2_bundle" ]; then
        [ -f "$lv2_bundle/manifest.ttl" ] || fail "no built LV2 bundle at $lv2_bundle"
        mkdir -p "$HOME/.lv2"
        cp -R "$lv2_bundle" "$HOME/.lv2/TESSAVORE.lv2"
    fi
    without_midi_patch_files "$work"
}

# check_ardour_exit STEP LOG RC: fails on a hang, a crash, a failed check or an unfinished step.
check_ardour_exit() {
    local step=$1 log=$2 rc=$3
    grep -E '^(PARAM|Error|\[ERROR\]|\[FATAL\])' "$log" | sed 's/^/   /'
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        fail "Ardour hung in step $step; log: $log"
    elif [ "$rc" -gt 128 ]; then
        fail "Ardour crashed in step $step (signal $((rc - 128))); log: $log"
    elif [ "$rc" -ne 0 ]; then
        fail "step $step failed (exit $rc); log: $log"
    fi
    grep -q "^STEP $step DONE" "$log" || fail "step $step did not finish; log: $log"
}

# audio COMMAND ARGS...: audio.py, its output indented; fails the test when it fails.
audio() {
    python3 "$here/audio.py" "$@" | sed 's/^/   /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "audio.py $1 failed"
}

# start_in WORKDIR VST3_BUNDLE [LV2_BUNDLE]: skips without Ardour, empties WORKDIR and sets `work`
# to its absolute path, with a private HOME holding the bundles (private_home).
start_in() {
    require_ardour
    rm -rf "$1"
    mkdir -p "$1"
    work="$(cd "$1" && pwd)"
    private_home "$work" "$2" "${3:-}"
}

# start_with_renderer ARGS...: for drivers called as SCRIPT VST3_BUNDLE LV2_BUNDLE RENDERER WORKDIR:
# sets vst3_bundle, lv2_bundle and renderer, and starts in WORKDIR (start_in).
start_with_renderer() {
    expect_arguments 4 "VST3_BUNDLE LV2_BUNDLE RENDERER WORKDIR" "$@"
    vst3_bundle=$1 lv2_bundle=$2 renderer=$3
    [ -x "$renderer" ] || fail "no renderer at $renderer"
    start_in "$4" "$vst3_bundle" "$lv2_bundle"
}

# run_lua_step SCRIPT SESSION_NAME SECONDS STEP [ARGS...]: one step of a Lua script of this folder
# in a new Ardour process on the session folder $session, logged to $work/STEP.log (which `log`
# then names); fails the test on a hang, a crash or an unfinished step.
run_lua_step() {
    local script=$1 name=$2 seconds=$3 step=$4
    shift 4
    log="$work/$step.log"
    echo "== Ardour: $step"
    timeout -k 10 "$seconds" stdbuf -oL -eL "$ardour_lua" "$here/$script" "$step" "$session" "$name" "$@" > "$log" 2>&1
    check_ardour_exit "$step" "$log" $?
}

