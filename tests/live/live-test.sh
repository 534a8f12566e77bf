#!/usr/bin/env bash
# TESSAVORE live on a private JACK server (jackd2's dummy backend, 48 kHz, no realtime
# scheduling), fed and recorded by the test's own JACK client (jack-rig) and held against
# tessavore-render's render of the same signal at the same block size, to the bit. Every run
# starts its own server and stops it; no server is left behind, none is started by a client.
#
#   live-test.sh app-render WORK APP RENDER RIG      at 64- and 256-frame periods, the second set
#                                                    while it runs
#   live-test.sh app-state WORK APP RENDER RIG       --preset, --state, and the values a restart brings back
#   live-test.sh app-server-loss WORK APP RIG        --connect-in and --connect-out; the server
#                                                    stopping under it; a run without one
#   live-test.sh jalv WORK LV2_FOLDER RENDER RIG     both LV2s in console jalv: controls set with -c,
#                                                    a factory preset loaded on its prompt
#   live-test.sh window WORK APP RIG CHECK [LV2_FOLDER]   (under Xvfb) the application's window, and
#                                                    jalv.gtk3's window of the LV2, against the
#                                                    editor's own rendering (window-check)
#   live-test.sh pipewire WORK APP RENDER RIG [LV2_FOLDER]   the application, and both LV2s in
#                                                    console jalv, through PipeWire's JACK
#                                                    (pw-jack), on a private PipeWire daemon
#   live-test.sh xruns WORK APP RIG [SECONDS]        SECONDS (30) of programme through the
#                                                    application at 64-frame periods, the server
#                                                    running as users run it (asynchronous,
#                                                    realtime where allowed); prints the cycles each
#                                                    client left unfinished and fails on any of the
#                                                    application's. A measure of the machine as much
#                                                    as of the application: run it on a quiet one
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/test-common.sh"

mode="$1"
work="$2"
shift 2

require_program jackd "Debian's jackd2; scripts/setup.sh --with-test-tools installs it"
require_program python3

# The programs and folders given by path stay found once the run moves into its folder.
arguments=()
for argument in "$@"; do
    if [[ "$argument" == */* && -e "$argument" ]]; then argument="$(realpath "$argument")"; fi
    arguments+=("$argument")
done
set -- "${arguments[@]}"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
# The application's remembered settings stay in the test's folder.
export XDG_CONFIG_HOME="$work/config"

server_pid=""
app_pid=""
# What runs the JACK clients: nothing for jackd, pw-jack for PipeWire's JACK.
launcher=()
period=64
stimulus=stereo

# The server goes politely first: a jackd killed outright keeps its slot in JACK's registry of
# servers, which has eight, and only a server of the same name takes a dead one's slot back.
cleanup() {
    if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2> /dev/null || true; fi
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2> /dev/null || true
        for _ in $(seq 50); do
            kill -0 "$server_pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -9 "$server_pid" 2> /dev/null || true
    fi
    wait 2> /dev/null || true
}
trap cleanup EXIT

# The server's name is the mode's, the same every run, so that a run takes back the registry slot
# of an earlier run's server that died without giving it up.
server_name="tessavore-test-$mode"

# server_failed: fails with jackd's log, and with the cure where the registry is full.
server_failed() {
    cat jackd.log >&2
    if grep -q "Too many servers already active" jackd.log; then
        fail "jackd did not start: JACK's registry holds eight servers, running or dead without giving up their slots; with no JACK server running, removing /dev/shm/jack-shm-registry clears it"
    fi
    fail "jackd did not start"
}

# start_server PERIOD: a private server, answering before this returns.
start_server() {
    period="$1"
    export JACK_DEFAULT_SERVER="$server_name"
    jackd -n "$JACK_DEFAULT_SERVER" -r -S -d dummy -r 48000 -p "$period" > jackd.log 2>&1 &
    server_pid=$!
    "$rig" wait system:playback_1 10 || server_failed
}

stop_server() {
    kill -TERM "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}

# start_app NAME [OPTION...]: tessavore as client NAME, with the options of app_mode (no window
# unless it is emptied), its ports up before this returns; prints how long they took to appear.
app_mode=(--headless)
start_app() {
    local name="$1"
    shift
    local started
    started=$(date +%s%N)
    "${launcher[@]}" "$app" "${app_mode[@]}" --client-name "$name" "$@" > app.out 2> app.err &
    app_pid=$!
    "${launcher[@]}" "$rig" wait "$name:out_right" 20 || { cat app.out app.err >&2; fail "tessavore's ports did not appear"; }
    echo "tessavore $name${*:+ $*}: ports up after $(( ($(date +%s%N) - started) / 1000000 )) ms"
}

# stop_app: SIGTERM, which must end it with status 0 within seconds.
stop_app() {
    kill -TERM "$app_pid"
    local status=0
    wait_for_exit "$app_pid" 10 || status=$?
    app_pid=""
    cat app.err
    [ "$status" -eq 0 ] || fail "tessavore ended with status $status on SIGTERM"
}

# wait_for_exit PID SECONDS: the process's exit status, or failure if it is still running then.
wait_for_exit() {
    local pid="$1" deadline=$(( $(date +%s) + $2 ))
    while kill -0 "$pid" 2> /dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "process $pid still runs after $2 s"
        sleep 0.1
    done
    local status=0
    wait "$pid" || status=$?
    return "$status"
}

# play_against_render PORTS_IN PORTS_OUT LABEL [RENDER OPTION...]: plays the stimulus (stereo or
# mono, as $stimulus says) through the ports, and holds the recording against the renderer's
# render at the server's period.
play_against_render() {
    local to="$1" from="$2" label="$3"
    shift 3
    "${launcher[@]}" "$rig" play-record "$stimulus.raw" recording.raw --to "$to" --from "$from"
    "$render" "$stimulus.wav" render.wav --block "$period" --bit-depth 32f --overwrite "$@" > /dev/null
    echo -n "$label: "
    python3 "$here/live.py" compare recording.raw render.wav || fail "$label: the recording is not the render"
}

# jalv_against_render PLUGIN RUN: the LV2 PLUGIN (tessavore or tessavore-mono) in console jalv,
# with its controls set by -c (RUN controls) or a factory preset loaded on its prompt (RUN
# preset), held against the renderer at the server's period.
jalv_against_render() {
    local plugin="$1" run="$2" to from
    if [ "$plugin" = tessavore ]; then
        stimulus=stereo to=lv2:audio_in_1,lv2:audio_in_2 from=lv2:audio_out_1,lv2:audio_out_2
    else
        stimulus=mono to=lv2:audio_in_1 from=lv2:audio_out_1
    fi

    # jalv's prompt reads commands from a pipe kept open until the run ends; at its end of input,
    # jalv quits.
    rm -f prompt
    mkfifo prompt
    if [ "$run" = controls ]; then
        "${launcher[@]}" jalv -n lv2 -x -c frequency=3000 -c q=4 -c parallelAmount=70 -c saturation=25 \
            "urn:quillastro:$plugin" < prompt > jalv.out 2>&1 &
    else
        "${launcher[@]}" jalv -n lv2 -x "urn:quillastro:$plugin" < prompt > jalv.out 2>&1 &
    fi
    app_pid=$!
    exec 3> prompt
    "${launcher[@]}" "$rig" wait lv2:audio_out_1 20 || { cat jalv.out >&2; fail "jalv's ports did not appear"; }

    if [ "$run" = controls ]; then
        play_against_render "$to" "$from" "jalv $plugin -c" --frequency 3000 --q 4 --parallel 70 --saturation 25
    else
        # jalv 1.6.6 applies a preset on its prompt only once "presets" has loaded them.
        echo "presets" >&3
        echo "preset urn:quillastro:$plugin:preset:bass-growl" >&3
        # The preset's values glide in over the parameters' ramps (tens of ms).
        sleep 1
        play_against_render "$to" "$from" "jalv $plugin, preset Bass Growl" --preset "Bass Growl"
    fi

    exec 3>&-
    local status=0
    wait_for_exit "$app_pid" 10 || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { cat jalv.out >&2; fail "jalv ended with status $status"; }
}

# both_lv2s_in_jalv LV2_FOLDER: the stereo and the mono LV2 from LV2_FOLDER, each with -c and with
# a preset (jalv_against_render), on the server running.
both_lv2s_in_jalv() {
    require_program jalv "scripts/setup.sh --with-test-tools installs it"
    export LV2_PATH="$1"
    python3 "$here/live.py" stimulus 2 1 mono.wav mono.raw
    local plugin run
    for plugin in tessavore tessavore-mono; do
        for run in controls preset; do
            jalv_against_render "$plugin" "$run"
        done
    done
}

app_ports_in() { echo "$1:in_left,$1:in_right"; }
app_ports_out() { echo "$1:out_left,$1:out_right"; }

case "$mode" in
    app-render)
        app="$1" render="$2" rig="$3"
        python3 "$here/live.py" stimulus 2 2 stereo.wav stereo.raw
        start_server 64
        start_app live
        # Connected to nothing unless asked.
        for port in in_left in_right out_left out_right; do
            [ -z "$("$rig" connections "live:$port")" ] || fail "live:$port is connected by default"
        done
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "tessavore at 64 frames, defaults"

        # A new period while it runs: the processor is prepared for it.
        "$rig" period 256 || fail "the server refused a period of 256"
        period=256
        for _ in $(seq 100); do
            grep -q "period is now 256" app.out && break
            sleep 0.1
        done
        grep -q "period is now 256" app.out || fail "tessavore did not take up the new period: $(cat app.out app.err)"
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "tessavore at 256 frames, set while running"
        stop_app
        stop_server
        ;;

    app-state)
        app="$1" render="$2" rig="$3"
        python3 "$here/live.py" stimulus 2 2 stereo.wav stereo.raw
        start_server 64

        start_app live --preset "kick weight"
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "--preset 'kick weight'" --preset "Kick Weight"
        stop_app

        # Nothing on the command line: the values of the last run come back.
        start_app live
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "restarted after --preset" --preset "Kick Weight"
        stop_app

        # A state file, as the renderer saves one, replaces the values remembered.
        "$render" stereo.wav scratch.wav --frequency 450 --q 3.5 --parallel 80 --saturation 35 --save-state other.state > /dev/null
        start_app live --state other.state
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "--state" --state other.state
        stop_app

        # A bad one is refused before anything runs, as the renderer refuses it.
        status=0
        "$app" --headless --preset "No Such Preset" 2> refused.err || status=$?
        [ "$status" -eq 6 ] || fail "an unknown preset ended with status $status, not 6"
        grep -q "Kick Weight" refused.err || fail "the message does not list the factory presets: $(cat refused.err)"
        stop_server
        ;;

    app-server-loss)
        app="$1" rig="$2"
        start_server 64
        start_app live --connect-in system:capture_1 --connect-out system:playback_1,system:playback_2
        # Asked to connect: one port feeds both inputs, each output has its own.
        [ "$("$rig" connections live:in_left)$("$rig" connections live:in_right)" = "system:capture_1system:capture_1" ] \
            || fail "--connect-in did not connect system:capture_1 to both inputs"
        [ "$("$rig" connections live:out_left) $("$rig" connections live:out_right)" = "system:playback_1 system:playback_2" ] \
            || fail "--connect-out did not connect the outputs to system:playback_1 and 2"
        stop_server
        status=0
        wait_for_exit "$app_pid" 10 || status=$?
        app_pid=""
        [ "$status" -eq 11 ] || fail "tessavore ended with status $status when the server stopped, not 11"
        grep -q "the JACK server stopped" app.err || fail "no message when the server stopped: $(cat app.err)"
        echo "server stopped: $(cat app.err)"

        # No server at all: one line, and the documented status, within seconds.
        unset JACK_DEFAULT_SERVER
        export JACK_DEFAULT_SERVER="tessavore-test-none"
        "$app" --headless --driver jack > app.out 2> app.err &
        status=0
        wait_for_exit $! 10 || status=$?
        [ "$status" -eq 10 ] || fail "without a server tessavore ended with status $status, not 10"
        [ "$(wc -l < app.err)" -eq 1 ] || fail "without a server tessavore said more than one line: $(cat app.err)"
        echo "no server: $(cat app.err)"
        ;;

    jalv)
        lv2_folder="$1" render="$2" rig="$3"
        python3 "$here/live.py" stimulus 2 2 stereo.wav stereo.raw
        start_server 64
        both_lv2s_in_jalv "$lv2_folder"
        stop_server
        ;;

    window)
        app="$1" rig="$2" check="$3" lv2_folder="${4:-}"
        [ -n "${DISPLAY:-}" ] || fail "no X display: run under xvfb-run"
        start_server 64
        app_mode=()
        start_app live
        # window-check waits for the window and its painting.
        "$check" app shots/app || fail "the application's window is not the editor"
        stop_app

        if [ -n "$lv2_folder" ] && command -v jalv.gtk3 > /dev/null; then
            LV2_PATH="$lv2_folder" jalv.gtk3 -s -n lv2 -x urn:quillastro:tessavore > jalv.out 2>&1 &
            app_pid=$!
            "$rig" wait lv2:audio_out_1 20 || { cat jalv.out >&2; fail "jalv.gtk3's ports did not appear"; }
            "$check" embedded shots/jalv || { cat jalv.out >&2; fail "jalv.gtk3 does not show the editor"; }
            kill -TERM "$app_pid"
            wait_for_exit "$app_pid" 10 || true
            app_pid=""
        fi
        stop_server
        ;;

    pipewire)
        app="$1" render="$2" rig="$3" lv2_folder="${4:-}"
        # Run by hand only, so the set-up installs neither.
        require_program pipewire "Debian's pipewire"
        require_program pw-jack "Debian's pipewire-jack"
        python3 "$here/live.py" stimulus 2 2 stereo.wav stereo.raw

        # A daemon of its own: no session, no devices, its dummy driver running the graph. Its
        # complaints about the missing session bus go to its log.
        unset JACK_DEFAULT_SERVER
        export XDG_RUNTIME_DIR="$work/run"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        pipewire > pipewire.log 2>&1 &
        server_pid=$!
        launcher=(pw-jack)

        start_app live
        # The graph's period is PipeWire's quantum, which the application reports.
        period="$(sed -n 's/.* Hz, \([0-9]*\) samples a block$/\1/p' app.out)"
        [ -n "$period" ] || fail "tessavore did not say its block size: $(cat app.out)"
        play_against_render "$(app_ports_in live)" "$(app_ports_out live)" "tessavore in PipeWire at $period frames"
        stop_app

        if [ -n "$lv2_folder" ]; then both_lv2s_in_jalv "$lv2_folder"; fi
        stop_server
        ;;

    xruns)
        app="$1" rig="$2" seconds="${3:-30}"
        python3 "$here/live.py" stimulus "$seconds" 2 stereo.wav stereo.raw
        # Realtime scheduling where this user may have it (root, or an rtprio limit such as the
        # audio group's), as a live rig has it. The server logs the client of each late cycle.
        priority="$(ulimit -r)"
        if [ "$(id -u)" -eq 0 ] || [ "$priority" = unlimited ] || [ "$priority" -gt 70 ]; then priority=70; fi
        realtime=(-r)
        scheduling="without realtime scheduling"
        if [ "$priority" -ge 10 ]; then
            realtime=(-R -P "$priority")
            scheduling="with realtime scheduling (${realtime[*]})"
        fi
        export JACK_DEFAULT_SERVER="$server_name"
        jackd -n "$JACK_DEFAULT_SERVER" "${realtime[@]}" -d dummy -r 48000 -p 64 > jackd.log 2>&1 &
        server_pid=$!
        "$rig" wait system:playback_1 10 || server_failed
        start_app live
        # Cycles from here on are the ones counted: the application's start is behind it.
        counted_from=$(wc -l < jackd.log)
        "$rig" play-record stereo.raw recording.raw --to "$(app_ports_in live)" --from "$(app_ports_out live)"
        stop_app
        stop_server
        late="$(tail -n +"$((counted_from + 1))" jackd.log | sed -n 's/.*XRun: client = \([^ ,]*\) was not finished.*/\1/p' | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')"
        driver_late="$(tail -n +"$((counted_from + 1))" jackd.log | grep -c 'TimedDriver::Process XRun' || true)"
        echo "$seconds s at 64 frames, 48 kHz, $scheduling, load $(cut -d' ' -f1-3 /proc/loadavg):"
        echo "  cycles left unfinished, by client: ${late:-none}"
        echo "  cycles the dummy driver itself started late: $driver_late"
        if grep -Eq '(^|, )live [0-9]' <<< "$late"; then
            fail "the application left cycles unfinished"
        fi
        ;;

    *)
        echo "usage: live-test.sh app-render|app-state|app-server-loss|jalv|pipewire|xruns WORK ..." >&2
        exit 2
        ;;
esac
