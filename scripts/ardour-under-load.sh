#!/usr/bin/env bash
# Proves the Ardour tests steady on a busy machine: each of them runs ROUNDS times (20 by default),
# round by round, while a full parallel build of the plug-in, with ccache off, keeps every core
# busy; then it prints each test's pass count, and exits non-zero unless every run passed.
#
#   scripts/ardour-under-load.sh [ROUNDS]
#
# It sets up and builds the test tree as scripts/test.sh does (in ${TESSAVORE_BUILD_DIR:-build}),
# and the load in a tree of its own beside it (build-load/ there). The logs of every failed run are
# kept in build/ardour-under-load/, with the run's number in their folder's name. On two cores a
# round of the five tests took 3 to 6 minutes under load (1 to 2 hours for 20 rounds), most of it
# the automation test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"
rounds=${1:-20}
case "$rounds" in
    '' | *[!0-9]*) echo "usage: $(basename "$0") [ROUNDS]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh" --with-test-tools
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON > /dev/null
cmake --build "$build"

build="$(cd "$build" && pwd)"
load_tree="$build-load"
out="$build/ardour-under-load"
rm -rf "$out"
mkdir -p "$out"

mapfile -t tests < <(ctest --test-dir "$build" -N -R '^Ardour\.' | sed -n 's/^ *Test *#[0-9]*: \(Ardour\.[A-Za-z0-9]*\)$/\1/p')
[ "${#tests[@]}" -gt 0 ] || { echo "ardour-under-load: the build lists no Ardour tests" >&2; exit 1; }

# The load: the plug-in's whole build, from clean, again and again, on every core, compiled for
# real (no ccache), until the last round is over.
cores=$(nproc)
cmake -S "$root" -B "$load_tree" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
# In a session of its own, so that the whole build goes with it at the end.
CCACHE_DISABLE=1 setsid bash -c 'while true; do
    cmake --build "$0" --clean-first --parallel "$1" --target TESSAVORE_VST3 TESSAVORE_LV2 > /dev/null 2>&1 || sleep 1
done' "$load_tree" "$cores" &
load_pid=$!
stop_load() {
    kill -- -"$load_pid" 2> /dev/null || true
    wait "$load_pid" 2> /dev/null || true
}
trap stop_load EXIT
trap 'exit 130' INT TERM

# Every test starts only once the compilers are running.
for _ in $(seq 60); do
    pgrep -f "$load_tree/" > /dev/null && break
    sleep 1
done
pgrep -f "$load_tree/" > /dev/null || { echo "ardour-under-load: the load build did not start" >&2; exit 1; }
echo "ardour-under-load: ${#tests[@]} Ardour tests, $rounds rounds each, with a $cores-core build running ($(nproc) cores)"

# Round by round, every test once a round, so that a run cut short has given each test as many
# runs; a test's count is its streak of passes only if every run passed. On an interrupt the
# counts so far are printed.
declare -A passed runs retried
for test in "${tests[@]}"; do passed[$test]=0 runs[$test]=0 retried[$test]=0; done
completed=0
summary() {
    echo
    echo "=== Ardour tests under load: $completed of $rounds rounds, $(ls -d /usr/lib/ardour[0-9]* | sort -V | tail -n 1 | xargs basename), $(. /etc/os-release && echo "$PRETTY_NAME")"
    for test in "${tests[@]}"; do
        note=""
        [ "${retried[$test]}" -eq 0 ] || note=", ${retried[$test]} of them after a retried step"
        echo "$test: ${passed[$test]} of ${runs[$test]} passed$note"
    done
}
# Each test run is a session of its own, so that an interrupt ends it whole, Ardour included.
test_pid=""
stop_test() {
    [ -n "$test_pid" ] || return 0
    kill -- -"$test_pid" 2> /dev/null
    wait "$test_pid" 2> /dev/null || true
}
trap 'stop_test; stop_load; summary; exit 130' INT TERM

for round in $(seq "$rounds"); do
    for test in "${tests[@]}"; do
        log="$out/$test-$round.log"
        start=$(date +%s)
        setsid ctest --test-dir "$build" -R "^${test//./\\.}\$" --verbose --timeout 600 > "$log" 2>&1 &
        test_pid=$!
        wait "$test_pid" || true
        test_pid=""
        seconds=$(($(date +%s) - start))
        runs[$test]=$((runs[$test] + 1))
        load="$(cut -d' ' -f1 /proc/loadavg)"
        if grep -Eq "Test +#[0-9]+: $test \.+ +Passed" "$log"; then
            passed[$test]=$((passed[$test] + 1))
            if grep -q 'RETRY:' "$log"; then
                retried[$test]=$((retried[$test] + 1))
                echo "  round $round $test: passed in ${seconds}s (load $load), after $(grep -m 1 -o 'RETRY: .*' "$log")"
            else
                echo "  round $round $test: passed in ${seconds}s (load $load)"
                rm -f "$log"
            fi
        else
            echo "  round $round $test: FAILED in ${seconds}s (load $load): $(grep -m 1 '^FAIL' "$log" || tail -n 1 "$log")"
            # The test's own work folder holds Ardour's logs of each step.
            folder="$(grep -o "$build/tests/daw/ardour-[a-z-]*" "$log" | head -n 1 || true)"
            [ -n "$folder" ] && [ -d "$folder" ] && cp -R "$folder" "$out/$test-$round"
        fi
    done
    completed=$round
done

stop_load
trap - EXIT INT TERM
summary
failed=0
for test in "${tests[@]}"; do
    [ "${passed[$test]}" -eq "$rounds" ] || failed=1
done
exit "$failed"
