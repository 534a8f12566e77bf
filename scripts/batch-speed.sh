#!/usr/bin/env bash
# Measures what a batch gains from rendering files side by side: eight one-minute stereo files
# (the demo loop, 48 kHz, 24-bit) rendered one after another by eight runs of tessavore-render,
# against one batch run with --jobs 2. Each round times both, in alternating order so that a
# change in the machine's load between them does not favour one; the script prints every
# round's ratio (batch time / one-after-another time) and their median, and how many cores the
# batch kept busy on average (its CPU time over its wall-clock time).
#
# Usage: scripts/batch-speed.sh [ROUNDS]      (default 5)
# The programs come from $TESSAVORE_BIN_DIR if set, else from build/render/. The files go to a
# temporary folder that is removed afterwards.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TESSAVORE_BIN_DIR:-$root/build/render}"
rounds="${1:-5}"

for program in tessavore-render tessavore-demo-signal; do
    if [ ! -x "$bin/$program" ]; then
        echo "batch-speed: $bin/$program not found; build it with" \
             "cmake --build build --target tessavore-render tessavore-demo-signal" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/one-by-one" "$work/batch"

"$bin/tessavore-demo-signal" --seconds 60 "$work/in/take-1.wav" > /dev/null
for i in 2 3 4 5 6 7 8; do cp "$work/in/take-1.wav" "$work/in/take-$i.wav"; done
inputs=("$work"/in/*.wav)

# Prints the wall-clock seconds and the CPU seconds (user and system) of a command's run.
measure() {
    local TIMEFORMAT='%R %U %S'
    { time "$@" > /dev/null; } 2>&1 | awk '{ printf "%.3f %.3f", $1, $2 + $3 }'
}

one_by_one() {
    for input in "${inputs[@]}"; do
        "$bin/tessavore-render" "$input" "$work/one-by-one/$(basename "$input")" --overwrite
    done
}

batch() {
    "$bin/tessavore-render" --out-dir "$work/batch" --jobs 2 --overwrite "${inputs[@]}"
}

echo "8 files of 60 s; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        read -r sequential sequential_cpu <<< "$(measure one_by_one)"; read -r parallel parallel_cpu <<< "$(measure batch)"
    else
        read -r parallel parallel_cpu <<< "$(measure batch)"; read -r sequential sequential_cpu <<< "$(measure one_by_one)"
    fi
    ratio="$(awk -v a="$parallel" -v b="$sequential" 'BEGIN { printf "%.3f", a / b }')"
    cores="$(awk -v cpu="$parallel_cpu" -v wall="$parallel" 'BEGIN { printf "%.2f", cpu / wall }')"
    ratios+=("$ratio")
    printf 'round %d: one after another %6.2f s, batch --jobs 2 %6.2f s (%s cores busy on average), ratio %s\n' \
        "$round" "$sequential" "$parallel" "$cores" "$ratio"
done

median="$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')"
echo "median ratio $median (the batch takes this fraction of the one-after-another time)"
echo "A batch can only gain where the second core is free: on a machine shared with other busy"
echo "sessions it gets its session's share of the cores, however many threads it runs."
