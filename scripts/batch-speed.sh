#!/usr/bin/env bash
# Measures what a batch gains from rendering files side by side: eight one-minute stereo files
# (the demo loop, 48 kHz, 24-bit) rendered one after another by eight runs of tessavore-render,
# against one batch run with --jobs 2. Each round times both, in alternating order so that a
# change in the machine's load between them does not favour one; the script prints every
# round's ratio (batch time / one-after-another time) and their median.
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

now() { date +%s.%N; }
elapsed() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }

one_by_one() {
    local start; start="$(now)"
    for input in "${inputs[@]}"; do
        "$bin/tessavore-render" "$input" "$work/one-by-one/$(basename "$input")" --overwrite > /dev/null
    done
    elapsed "$start"
}

batch() {
    local start; start="$(now)"
    "$bin/tessavore-render" --out-dir "$work/batch" --jobs 2 --overwrite "${inputs[@]}" > /dev/null
    elapsed "$start"
}

echo "8 files of 60 s; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        sequential="$(one_by_one)"; parallel="$(batch)"
    else
        parallel="$(batch)"; sequential="$(one_by_one)"
    fi
    ratio="$(awk -v a="$parallel" -v b="$sequential" 'BEGIN { printf "%.3f", a / b }')"
    ratios+=("$ratio")
    printf 'round %d: one after another %6.2f s, batch --jobs 2 %6.2f s, ratio %s\n' "$round" "$sequential" "$parallel" "$ratio"
done

median="$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')"
echo "median ratio $median (the batch takes this fraction of the one-after-another time)"
