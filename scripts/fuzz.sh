#!/usr/bin/env bash
# Runs the libFuzzer targets of the sanitizer build (scripts/sanitize.sh sets it up).
#
#   scripts/fuzz.sh TARGET SECONDS [OPTION...]
#                                    fuzz TARGET for SECONDS, starting from fuzz/corpus/TARGET
#                                    (and fuzz/regressions/TARGET); new inputs go to
#                                    BUILD/fuzz/work/TARGET, crashes to BUILD/fuzz/artifacts/TARGET;
#                                    OPTIONs go to libFuzzer (e.g. -fork=1 -ignore_ooms=1 to go on
#                                    past a known out-of-memory)
#   scripts/fuzz.sh merge TARGET     minimises fuzz/corpus/TARGET together with the new inputs
#   scripts/fuzz.sh seeds            regenerates every seed corpus from real states and files
#                                    and merges it into fuzz/corpus/
#
# TARGET is one of fuzz_bundle_state, fuzz_processor_state, fuzz_render_state_file,
# fuzz_render_input. BUILD is build-sanitize/ (override with TESSAVORE_SANITIZE_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
targets=(fuzz_bundle_state fuzz_processor_state fuzz_render_state_file fuzz_render_input)

usage() {
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

check_target() {
    local t
    for t in "${targets[@]}"; do [ "$t" = "$1" ] && return 0; done
    echo "fuzz: unknown target $1 (one of ${targets[*]})" >&2
    exit 2
}

if [ ! -f "$build/sanitizer-environment.sh" ] || ! grep -q '^TESSAVORE_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "fuzz: $build is not a fuzzing build; run scripts/sanitize.sh first" >&2
    exit 2
fi

# The same sanitizer options and suppressions as the tests.
# shellcheck source=/dev/null
source "$build/sanitizer-environment.sh"

# Corpus folders for a target: the checked-in corpus, and the regressions once there are any.
corpus_folders() {
    echo "$root/fuzz/corpus/$1"
    if [ -d "$root/fuzz/regressions/$1" ]; then echo "$root/fuzz/regressions/$1"; fi
}

# Minimises the corpus of $1 together with the extra folders given after it.
merge_into_corpus() {
    local target="$1"; shift
    local merged
    merged="$(mktemp -d)"
    mkdir -p "$root/fuzz/corpus/$target"
    "$build/fuzz/$target" -merge=1 "$merged" "$root/fuzz/corpus/$target" "$@"
    find "$root/fuzz/corpus/$target" -maxdepth 1 -type f -delete
    cp "$merged"/* "$root/fuzz/corpus/$target/"
    rm -rf "$merged"
    echo "fuzz: fuzz/corpus/$target holds $(find "$root/fuzz/corpus/$target" -type f | wc -l) inputs"
}

case "${1:-}" in
    seeds)
        cmake --build "$build" --target "${targets[@]}" tessavore-fuzz-seeds tessavore-fuzz-bundle-seeds \
            tessavore-demo-signal tessavore-render
        scratch="$(mktemp -d)"
        trap 'rm -rf "$scratch"' EXIT
        # The renderer's own demo, and states saved by the renderer at its defaults and at
        # other settings.
        "$build/render/tessavore-demo-signal" "$scratch/demo.wav"
        "$build/render/tessavore-render" "$scratch/demo.wav" "$scratch/out1.wav" --save-state "$scratch/defaults.tsvstate" > /dev/null
        "$build/render/tessavore-render" "$scratch/demo.wav" "$scratch/out2.wav" --frequency 2500 --q 2 --parallel 60 \
            --saturation 40 --save-state "$scratch/presence.tsvstate" > /dev/null
        "$build/fuzz/tessavore-fuzz-seeds" "$scratch/seeds" "$scratch/demo.wav" "$scratch/defaults.tsvstate" "$scratch/presence.tsvstate"
        "$build/fuzz/tessavore-fuzz-bundle-seeds" "$scratch/seeds"
        for target in "${targets[@]}"; do
            merge_into_corpus "$target" "$scratch/seeds/$target"
        done
        ;;
    merge)
        [ $# -eq 2 ] || usage
        check_target "$2"
        cmake --build "$build" --target "$2"
        merge_into_corpus "$2" "$build/fuzz/work/$2"
        ;;
    fuzz_*)
        [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
        target="$1"
        seconds="$2"
        shift 2
        check_target "$target"
        cmake --build "$build" --target "$target"
        mkdir -p "$build/fuzz/work/$target" "$build/fuzz/artifacts/$target"
        mapfile -t folders < <(corpus_folders "$target")
        # -timeout: an input that takes this many seconds counts as a hang.
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$build/fuzz/artifacts/$target/" "$@" "$build/fuzz/work/$target" "${folders[@]}"
        ;;
    *)
        usage
        ;;
esac
