#!/usr/bin/env bash
# Instructions per stereo frame, counted by valgrind's callgrind, which gives the same figure
# however loaded the machine is:
#   - the built VST3 bundle at host level (benchmarks/HostLevelProgramme.h: steady, saturated
#     60 %, moving frequency and Q every block, a NaN in every 64 frames, subnormal input), at 64-
#     and 512-frame blocks;
#   - the built LV2 bundle in lv2bench (silence in, default values);
#   - the two Debian peers in lv2bench at their defaults, LSP Compressor Stereo (lsp-plugins-lv2)
#     and x42 darc stereo (x42-plugins), where installed;
# with the ratios between them.
#
# Each figure is taken differentially: the same program run twice, and the difference in the
# instructions of its main thread divided by the difference in frames processed. At host level
# the second run does everything but call process() (tessavore_host_level_run --dry); lv2bench
# runs twice with different frame counts. Loading, instantiating and the programme's making
# cancel out.
#
#   instruction-counts.sh [--quick] [--json FILE] [BUILD_DIR]
#
# --quick counts a few blocks of one case (that the script runs, for the test suite); --json also
# writes the figures to FILE. Exits 77 when valgrind or lv2bench is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tests/support/test-common.sh"

quick=0
json=""
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=1; shift ;;
    --json) json="$2"; shift 2 ;;
    *) break ;;
    esac
done
build="${1:-${TESSAVORE_BUILD_DIR:-$root/build}}"
[ -d "$build" ] || fail "no build folder $build"
build="$(cd "$build" && pwd)"

require_program valgrind "Debian package valgrind"
require_program lv2bench "Debian package lilv-utils"

runner="$build/benchmarks/tessavore_host_level_run"
[ -x "$runner" ] || fail "no $runner: build the target tessavore_host_level_run"
lv2_bundle="$(find "$build/TESSAVORE_artefacts" -maxdepth 3 -type d -name TESSAVORE.lv2 | head -n 1)"
[ -n "$lv2_bundle" ] && [ -f "$lv2_bundle/manifest.ttl" ] || fail "no LV2 bundle under $build/TESSAVORE_artefacts"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# lv2bench finds the built LV2 bundle first and the system's plug-ins after it.
mkdir "$work/lv2"
ln -s "$lv2_bundle" "$work/lv2/TESSAVORE.lv2"
export LV2_PATH="$work/lv2:/usr/lib/lv2"
ours=urn:quillastro:tessavore
lsp=http://lsp-plug.in/plugins/lv2/compressor_stereo
x42="http://gareus.org/oss/lv2/darc#stereo"

if [ "$quick" -eq 1 ]; then
    blocks=(64)
    cases=(steady)
    frames=1024
else
    blocks=(64 512)
    cases=(steady saturated moving nan subnormal)
    frames=96256 # 188 blocks of 512, about 2 s
fi

# instructions COMMAND...: what the command's main thread executed, under callgrind.
instructions() {
    local out="$work/callgrind.out"
    rm -f "$out"*
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out" "$@" > /dev/null 2> "$work/valgrind.log" \
        || { cat "$work/valgrind.log" >&2; fail "$* failed under valgrind"; }
    # One file per thread, the main thread's first.
    awk '/^summary:/ { print $2; exit }' "$out-01"
}

# per_frame LONGER SHORTER FRAMES: the difference per frame, to one decimal.
per_frame() {
    python3 -c "import sys; a, b, n = map(int, sys.argv[1:]); print(f'{(a - b) / n:.1f}')" "$1" "$2" "$3"
}

has_plugin() {
    lv2info "$1" > /dev/null 2>&1
}

declare -A figure
for block in "${blocks[@]}"; do
    for c in "${cases[@]}"; do
        processed="$(instructions "$runner" "$c" "$block" "$frames")"
        dry="$(instructions "$runner" "$c" "$block" "$frames" --dry)"
        figure["$c/$block"]="$(per_frame "$processed" "$dry" "$frames")"
    done

    for plugin in ours lsp x42; do
        uri="${!plugin}"
        if [ "$plugin" != ours ] && ! has_plugin "$uri"; then
            continue
        fi
        longer="$(instructions lv2bench -b "$block" -n $((2 * frames)) "$uri")"
        shorter="$(instructions lv2bench -b "$block" -n "$frames" "$uri")"
        figure["$plugin/$block"]="$(per_frame "$longer" "$shorter" "$frames")"
    done
done

# The engine's vector kernels follow the processor: AVX2 with FMA where it has both, SSE2
# otherwise. The peers choose their own code by the processor too.
flags="$(grep -m 1 '^flags' /proc/cpuinfo || true)"
if grep -qw avx2 <<< "$flags" && grep -qw fma <<< "$flags"; then
    kernels="AVX2+FMA"
else
    kernels="SSE2"
fi

for key in "${!figure[@]}"; do
    echo "$key ${figure[$key]}"
done | sort > "$work/figures.txt"

python3 - "$work/figures.txt" "$kernels" "$json" <<'EOF'
import json, sys
figures = {k: float(v) for k, v in (line.split() for line in open(sys.argv[1]))}
kernels, json_path = sys.argv[2], sys.argv[3]
blocks = sorted({int(k.split("/")[1]) for k in figures})
get = lambda name, block: figures.get(f"{name}/{block}")

rows = [("steady", "steady"), ("saturated", "saturated (60 %)"), ("moving", "moving"),
        ("nan", "NaN in every 64 frames"), ("subnormal", "subnormal input"),
        ("ours", "TESSAVORE LV2 in lv2bench"),
        ("lsp", "LSP Compressor Stereo"), ("x42", "x42 darc stereo")]

def cell(v, fmt="{:.1f}"):
    return fmt.format(v) if v is not None else "-"

print(f"Instructions per stereo frame (callgrind, differential), 48 kHz; host level through the VST3")
print(f"unless said otherwise; this processor runs the {kernels} kernels")
print(f"{'':<30}" + "".join(f"{str(b) + '-frame blocks':>18}" for b in blocks))
for name, label in rows:
    if any(get(name, b) is not None for b in blocks):
        print(f"{label:<30}" + "".join(f"{cell(get(name, b)):>18}" for b in blocks))

def ratio(a, b):
    return a / b if a is not None and b else None

print()
print(f"{'ratios':<30}" + "".join(f"{str(b) + '-frame blocks':>18}" for b in blocks))
ratio_rows = [("moving / steady", lambda b: ratio(get("moving", b), get("steady", b))),
              ("saturated / steady", lambda b: ratio(get("saturated", b), get("steady", b))),
              ("NaN / steady", lambda b: ratio(get("nan", b), get("steady", b))),
              ("subnormal / steady", lambda b: ratio(get("subnormal", b), get("steady", b)))]
def worst(b):
    values = [get(n, b) for n in ("steady", "saturated", "moving", "subnormal") if get(n, b) is not None]
    return max(values) if values else None
ratio_rows += [("worst (NaN aside) / x42 darc", lambda b: ratio(worst(b), get("x42", b))),
               ("worst (NaN aside) / LSP", lambda b: ratio(worst(b), get("lsp", b))),
               ("LV2 / LSP", lambda b: ratio(get("ours", b), get("lsp", b)))]
for label, f in ratio_rows:
    values = [f(b) for b in blocks]
    if any(v is not None for v in values):
        print(f"{label:<30}" + "".join(f"{cell(v, '{:.2f}'):>18}" for v in values))

if 64 in blocks and 512 in blocks and get("steady", 64) and get("steady", 512):
    s64, s512 = get("steady", 64), get("steady", 512)
    print(f"{'steady 64 / steady 512':<30}{s64 / s512:>18.2f}   (about {(s64 - s512) * 64 * 512 / 448:.0f} instructions a block)")

if json_path:
    json.dump({"kernels": kernels, "figures": figures}, open(json_path, "w"), indent=1)
EOF
