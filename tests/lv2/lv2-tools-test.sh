#!/usr/bin/env bash
# The built LV2 bundle through the LV2 project's own tools, as a plain host without options or
# bounded block lengths sees it:
#
#   lv2-tools-test.sh validate LV2_BUNDLE           lv2_validate finds no error in any .ttl,
#                                                   which holds no empty IRI
#   lv2-tools-test.sh presets  LV2_BUNDLE           lv2info lists the seven factory presets
#   lv2-tools-test.sh bench    LV2_BUNDLE           lv2bench runs both plug-ins
#   lv2-tools-test.sh apply    LV2_BUNDLE RENDER    lv2apply renders a file as tessavore-render does,
#                                                   at the defaults and with the four parameters
#                                                   set on the command line (-c SYMBOL VALUE)
#
# Exits 77 (skipped) when the tool is not installed (Debian packages lv2-dev and sordi for
# lv2_validate, lilv-utils for the others, sox to make the test file).
set -uo pipefail

mode=$1
bundle=$2
plugins=(urn:quillastro:tessavore urn:quillastro:tessavore-mono)

source "$(dirname "${BASH_SOURCE[0]}")/../support/test-common.sh"

need() {
    for tool in "$@"; do
        require_program "$tool"
    done
}

[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"
bundle="$(cd "$bundle" && pwd)"

# Only this bundle: a folder holding nothing else.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/TESSAVORE.lv2"
export LV2_PATH="$work/lv2"

case "$mode" in
validate)
    need lv2_validate sord_validate sordi
    ttl=("$bundle"/*.ttl)
    # Hosts read each file on its own: each must parse alone, with its own prefixes.
    for file in "${ttl[@]}"; do
        sordi "$file" > /dev/null || fail "${file##*/} is not valid Turtle on its own"
    done
    echo "validating ${ttl[*]##*/}"
    lv2_validate "${ttl[@]}" > "$work/out" 2>&1
    status=$?
    cat "$work/out"
    errors="$(grep -c 'error:' "$work/out")"
    [ "$status" -eq 0 ] && [ "$errors" -eq 0 ] || fail "lv2_validate: $errors errors (exit $status)"
    # The factory presets are among the files checked.
    [ -f "$bundle/presets.ttl" ] || fail "the bundle holds no presets.ttl"
    # An empty IRI is valid Turtle but names the file it is in: no value is written that way.
    empty="$(grep -n '<>' "${ttl[@]}")" && fail "empty IRIs, which name their own file:
$empty"
    ;;

presets)
    need lv2info
    expected="$(printf '%s\n' "Air" "Bass Growl" "Gentle Band Glue" "Kick Weight" "Low-Mid Body" "Snare Crack" "Vocal Presence")"
    for plugin in "${plugins[@]}"; do
        info="$(lv2info "$plugin")" || fail "lv2info cannot read $plugin"
        # The labels under "Presets:", one per indented line, up to the next blank line: the
        # seven and nothing else (no preset of JUCE's lone "Default" program, which would set
        # nothing).
        listed="$(awk '/^\tPresets:/ { on = 1; next } on && !/^\t  +[^ ]/ { on = 0 } on { sub(/^[ \t]+/, ""); print }' <<< "$info" | sort)"
        echo "== $plugin"
        echo "$listed" | sed 's/^/   /'
        [ "$listed" = "$expected" ] || fail "$plugin lists other presets than the seven factory presets"
    done
    ;;

bench)
    need lv2bench
    for plugin in "${plugins[@]}"; do
        # 64 blocks of 512 frames, and blocks far longer than the default maximum, which the
        # plug-in processes in pieces.
        for block in 512 10000; do
            out="$(lv2bench -b "$block" -n $((block * 64)) "$plugin" 2>&1)" || fail "lv2bench -b $block $plugin failed: $out"
            echo "   -b $block: $out"
            line="$(grep -F "$plugin" <<< "$out")"
            [ -n "$line" ] || fail "lv2bench -b $block did not run $plugin: $out"
            seconds="$(awk '{ print $1 }' <<< "$line")"
            awk -v s="$seconds" 'BEGIN { exit !(s + 0 > 0 && s + 0 < 10) }' || fail "lv2bench -b $block $plugin took '$seconds' s"
        done
    done
    ;;

apply)
    need lv2apply sox python3
    render=$3
    # The same settings in each tool's words: none (the defaults), all four parameters, and the
    # defaults named. A value the parameter already holds must leave it as it is, in the
    # renderer as in the plug-in's ports: Q's untouched default is 1.19999993, the value it
    # snaps to 1.20000005, and that one step of a float moves this output by 1e-6. The plug-in
    # and the renderer run the same code on the same samples, so their outputs must be equal to
    # the bit.
    settings=("" "frequency 3000 q 4 parallelAmount 100 saturation 40" "frequency 1200 q 1.2 parallelAmount 35 saturation 0")
    render_options=("" "--frequency 3000 --q 4 --parallel 100 --saturation 40" "--frequency 1200 --q 1.2 --parallel 35 --saturation 0")
    for channels in 2 1; do
      for setting in 0 1 2; do
        plugin=${plugins[0]}
        [ "$channels" -eq 1 ] && plugin=${plugins[1]}
        controls=()
        read -r -a words <<< "${settings[$setting]}"
        for ((i = 0; i < ${#words[@]}; i += 2)); do controls+=(-c "${words[i]}" "${words[i + 1]}"); done
        read -r -a options <<< "${render_options[$setting]}"
        echo "== $plugin ${controls[*]:-at the defaults}"
        # A 1 kHz sine that swells in: the band at its default centre, 1.2 kHz, and its
        # compression both take part. 32-bit float, so that neither output is quantised.
        sox -n -r 48000 -b 32 -e floating-point -c "$channels" "$work/in.wav" \
            synth 2 sine 1000 fade t 1 vol 0.7 || fail "sox cannot make the test file"
        lv2apply -i "$work/in.wav" -o "$work/lv2apply.wav" "${controls[@]}" "$plugin" > "$work/log" 2>&1 \
            || fail "lv2apply $plugin failed: $(cat "$work/log")"
        "$render" "$work/in.wav" "$work/render.wav" "${options[@]}" --overwrite > /dev/null || fail "tessavore-render failed"
        python3 - "$work/in.wav" "$work/lv2apply.wav" "$work/render.wav" "$channels" <<'EOF' || fail "lv2apply's render of $plugin differs from tessavore-render's"
import struct, sys, wave

def read_float_wav(path):
    """Samples of a 32-bit float WAV (the wave module reads only integer PCM)."""
    data = open(path, "rb").read()
    pos, channels, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            assert tag == 3 and bits == 32, f"{path}: not 32-bit float"
        elif chunk == b"data":
            samples = struct.unpack(f"<{size // 4}f", body[:size // 4 * 4])
        pos += 8 + size + (size & 1)
    return channels, samples

inp, got, want, channels = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
ci, x = read_float_wav(inp)
cg, g = read_float_wav(got)
cw, w = read_float_wav(want)
assert ci == cg == cw == channels, (ci, cg, cw)
assert len(g) == len(w) == len(x), (len(g), len(w), len(x))
worst = max(abs(a - b) for a, b in zip(g, w))
changed = max(abs(a - b) for a, b in zip(g, x))
print(f"   {channels} channel(s), {len(g) // channels} frames: largest difference {worst:.3g}, "
      f"largest change from the input {changed:.3g}")
# The plug-in must have done something for the comparison to mean anything.
sys.exit(0 if worst == 0 and changed > 1e-3 else 1)
EOF
      done
    done
    ;;

*)
    echo "usage: lv2-tools-test.sh validate|presets|bench|apply LV2_BUNDLE [RENDER]" >&2
    exit 2
    ;;
esac

echo "PASS: $mode"
