#!/usr/bin/env bash
# Builds the benchmarks and prints, side by side from one run:
#   - instructions per stereo frame, counted by callgrind (scripts/instruction-counts.sh): the
#     bundle at host level in every case, the LV2 and both Debian peers in lv2bench, with the
#     ratios, and the same ratios timed at host level beside them;
#   - the engine against the frozen sample-by-sample reference chain, ns per frame, mono and
#     stereo, steady / saturated / moving / silence, with the speed-up and moving / steady;
#   - the editor's meter tick and full paint beside the plain fill of the analysis area;
#   - the renderer's real-time factor on a generated 10-minute stereo 44.1 kHz 24-bit file;
#   - the built bundle through the raw VST3 interfaces at 64- and 512-frame blocks, beside
#     LSP Compressor Stereo (Debian's lsp-plugins-lv2) and x42 darc stereo (x42-plugins)
#     measured with lv2bench in the same run, with moving / steady;
#   - what the VST3 wrapper costs on its own per 64-frame block, with no parameter change and
#     with two, from a pass-through plug-in with the same parameters, beside the bundle's blocks;
#   - the bundle's 64-frame block with four parameter points inside it (processed in five
#     pieces) beside the same four changes at the block's start;
#   - the built LV2 bundle and LSP Compressor Stereo, both in lv2bench, at the same blocks.
# Only ratios carry from one machine to another; run it on a quiet machine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$root/scripts/setup.sh" --with-test-tools

# The peers, their bench runner and the instruction counter.
missing=()
for p in lsp-plugins-lv2 x42-plugins lilv-utils valgrind; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" --target tessavore_benchmarks tessavore_host_benchmarks tessavore_host_level_run tessavore-render TESSAVORE_LV2

# Instructions first: callgrind's counts do not depend on what else the machine runs.
bash "$root/scripts/instruction-counts.sh" --json "$work/instructions.json" "$build" > "$work/instructions.txt"

# Every figure is the best of its repetitions, as lv2bench's are below: on a shared machine the
# fastest run is the one least disturbed.
"$build/benchmarks/tessavore_benchmarks" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
    --benchmark_format=json --benchmark_out="$work/program.json" > /dev/null
"$build/benchmarks/tessavore_host_benchmarks" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
    --benchmark_format=json --benchmark_out="$work/host.json" > /dev/null

# lv2bench finds the built LV2 bundle first and the system's plug-ins (the peers) after it. The
# three plug-ins take turns, best of three each.
mkdir "$work/lv2"
ln -s "$build/TESSAVORE_artefacts/Release/LV2/TESSAVORE.lv2" "$work/lv2/TESSAVORE.lv2"
export LV2_PATH="$work/lv2:/usr/lib/lv2"
peer=http://lsp-plug.in/plugins/lv2/compressor_stereo
x42="http://gareus.org/oss/lv2/darc#stereo"
ours=urn:quillastro:tessavore
frames=2400000
for block in 64 512; do
    declare -A best=()
    for _ in 1 2 3; do
        for plugin in "$peer" "$x42" "$ours"; do
            seconds="$(lv2bench -b "$block" -n "$frames" "$plugin" | awk -v uri="$plugin" '$2 == uri { print $1 }')"
            [ -n "$seconds" ] || { echo "bench: lv2bench did not run $plugin" >&2; exit 1; }
            best[$plugin]="$(python3 -c "import sys; a, b = sys.argv[1:]; print(min(float(a), float(b)) if a else b)" "${best[$plugin]:-}" "$seconds")"
        done
    done
    echo "$block ${best[$peer]}" >> "$work/peer.txt"
    echo "$block ${best[$x42]}" >> "$work/x42.txt"
    echo "$block ${best[$ours]}" >> "$work/lv2.txt"
done

# The renderer on ten minutes of pink noise under a slow tremolo.
sox -n -r 44100 -b 24 -c 2 "$work/long.wav" synth 600 pinknoise tremolo 3 90 vol 0.4
render_seconds="$(python3 - "$build/render/tessavore-render" "$work/long.wav" "$work/long-out.wav" <<'EOF'
import subprocess, sys, time
best = None
for _ in range(3):
    start = time.perf_counter()
    subprocess.run([sys.argv[1], sys.argv[2], sys.argv[3], "--overwrite"], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best)
EOF
)"

cat "$work/instructions.txt"
echo

python3 - "$work" "$frames" "$render_seconds" <<'EOF'
import json, sys, pathlib
work, frames, render_seconds = pathlib.Path(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])

def fastest(path):
    """Each benchmark's fastest repetition, by name."""
    best = {}
    for b in json.loads(path.read_text())["benchmarks"]:
        if b.get("run_type") == "iteration" and (b["run_name"] not in best or b["real_time"] < best[b["run_name"]]["real_time"]):
            best[b["run_name"]] = b
    return best

def ns_per_frame(entries, name):
    # The counter is a rate inverted: seconds per frame.
    return entries[name]["ns_per_frame"] * 1e9 if name in entries else None

def microseconds(entries, name):
    return entries[name]["real_time"] if name in entries else None

program = fastest(work / "program.json")
host = fastest(work / "host.json")

print("Engine, ns per frame (best of 3), 48 kHz, 512-frame blocks")
print(f"{'case':<22}{'reference':>12}{'engine':>10}{'speed-up':>10}")
for layout in ("mono", "stereo"):
    for case in ("steady", "saturated", "moving", "silence"):
        r = ns_per_frame(program, f"BM_Reference/{layout}/{case}")
        e = ns_per_frame(program, f"BM_Engine/{layout}/{case}")
        if r and e:
            print(f"{layout + ' ' + case:<22}{r:>12.1f}{e:>10.1f}{r / e:>9.1f}x")
    steady, moving = ns_per_frame(program, f"BM_Engine/{layout}/steady"), ns_per_frame(program, f"BM_Engine/{layout}/moving")
    if steady and moving:
        print(f"{layout + ' moving / steady':<22}{'':>12}{moving / steady:>9.2f}x")

print()
print("Editor, microseconds per call (best of 3)")
tick = microseconds(program, "BM_AnalysisPanelRepaint")
fill = microseconds(program, "BM_AnalysisPanelFillReference")
full = microseconds(program, "BM_FullEditorPaint")
if tick and fill:
    print(f"  meter tick (BM_AnalysisPanelRepaint)          {tick:10.1f}   {tick / fill:5.2f}x the fill")
    print(f"  fill of the analysis area (reference)         {fill:10.1f}")
if full:
    print(f"  full paint (BM_FullEditorPaint)               {full:10.1f}")

print()
print(f"Renderer: 600 s of stereo 44.1 kHz 24-bit in {render_seconds:.2f} s, {600.0 / render_seconds:.0f}x real time")

print()
print("Host level, ns per stereo frame at 48 kHz (best of 5), against LSP Compressor Stereo (best of 3)")
peer = dict(line.split() for line in (work / "peer.txt").read_text().splitlines())
x42 = dict(line.split() for line in (work / "x42.txt").read_text().splitlines())
counted = json.loads((work / "instructions.json").read_text())["figures"]
timed = {}
for block in ("64", "512"):
    peer_ns = float(peer[block]) / frames * 1e9
    cases = {case: ns_per_frame(host, f"BM_HostLevel/stereo/{case}/{block}") for case in ("steady", "saturated", "moving", "nan", "subnormal")}
    for case, v in cases.items():
        if v:
            print(f"  {block:>3}-frame blocks, {case:<10} {v:8.1f}   {v / peer_ns:5.2f}x the peer")
    worst = max((v for c, v in cases.items() if v and c != "nan"), default=0.0)
    print(f"  {block:>3}-frame blocks, peer       {peer_ns:8.1f}   worst case (NaN aside) {worst / peer_ns:5.2f}x the peer")
    if cases["steady"] and cases["moving"]:
        print(f"  {block:>3}-frame blocks, moving / steady            {cases['moving'] / cases['steady']:5.2f}x")
    timed[block] = dict(cases, lsp=peer_ns, x42=float(x42[block]) / frames * 1e9, worst=worst)

print()
print("Counted beside timed, from this run (host level; the peers in lv2bench)")
print(f"  {'':<34}{'instructions':>14}{'time':>10}{'instructions':>14}{'time':>10}")
print(f"  {'':<34}{'64-frame blocks':>24}{'512-frame blocks':>24}")
def counted_worst(block):
    values = [counted.get(f"{c}/{block}") for c in ("steady", "saturated", "moving", "subnormal")]
    return max(v for v in values if v is not None)
rows = [("moving / steady", lambda b: counted[f"moving/{b}"] / counted[f"steady/{b}"], lambda b: timed[b]["moving"] / timed[b]["steady"]),
        ("NaN / steady", lambda b: counted[f"nan/{b}"] / counted[f"steady/{b}"], lambda b: timed[b]["nan"] / timed[b]["steady"]),
        ("subnormal / steady", lambda b: counted[f"subnormal/{b}"] / counted[f"steady/{b}"], lambda b: timed[b]["subnormal"] / timed[b]["steady"]),
        ("worst (NaN aside) / LSP", lambda b: counted_worst(b) / counted[f"lsp/{b}"], lambda b: timed[b]["worst"] / timed[b]["lsp"]),
        ("worst (NaN aside) / x42 darc", lambda b: counted_worst(b) / counted[f"x42/{b}"], lambda b: timed[b]["worst"] / timed[b]["x42"])]
for label, by_count, by_time in rows:
    cells = []
    for b in ("64", "512"):
        for f in (by_count, by_time):
            try:
                cells.append(f"{f(b):.2f}")
            except (KeyError, TypeError, ZeroDivisionError, ValueError):
                cells.append("-")
    print(f"  {label:<34}{cells[0]:>14}{cells[1]:>10}{cells[2]:>14}{cells[3]:>10}")
print(f"  {'steady 64 / steady 512':<34}{counted['steady/64'] / counted['steady/512']:>14.2f}{timed['64']['steady'] / timed['512']['steady']:>10.2f}")

print()
print("VST3 wrapper alone (pass-through plug-in, same parameters), ns per 64-frame stereo block, from the host-level runs")
for case, label in (("steady", "no parameter change"), ("moving", "two parameter changes")):
    wrapper = host.get(f"BM_Yardstick/stereo/{case}/64")
    bundle = host.get(f"BM_HostLevel/stereo/{case}/64")
    if wrapper and bundle:
        w, b = wrapper["ns_per_block"] * 1e9, bundle["ns_per_block"] * 1e9
        print(f"  {label:<22} wrapper {w:7.0f}   the bundle {b:7.0f}   {w / b:4.0%} of the bundle's block")

print()
print("Sample-accurate automation, ns per 64-frame stereo block of the bundle, from the host-level runs")
at_start, inside = host.get("BM_HostLevel/stereo/four-at-start/64"), host.get("BM_HostLevel/stereo/four-inside/64")
if at_start and inside:
    a, i = at_start["ns_per_block"] * 1e9, inside["ns_per_block"] * 1e9
    print(f"  four parameter changes at the block's start        {a:7.0f}")
    print(f"  the same four at samples 8, 24, 40, 56 (five pieces) {i:7.0f}   {i / a:4.2f}x")

print()
print("LV2 plug-ins in lv2bench (silence in, default values, no options), ns per stereo frame (best of 3)")
ours = dict(line.split() for line in (work / "lv2.txt").read_text().splitlines())
for block in ("64", "512"):
    peer_ns = float(peer[block]) / frames * 1e9
    x42_ns = float(x42[block]) / frames * 1e9
    ours_ns = float(ours[block]) / frames * 1e9
    print(f"  {block:>3}-frame blocks: TESSAVORE {ours_ns:8.1f}   LSP Compressor Stereo {peer_ns:8.1f}   {ours_ns / peer_ns:5.2f}x the peer"
          f"   x42 darc stereo {x42_ns:8.1f}")
EOF
