#!/usr/bin/env bash
# The built LV2 bundle as LV2 hosts read it, through lilv: lv2ls finds the stereo and the mono
# plug-in, lv2info gives their names, audio ports and the four parameters' control ports with
# their ranges and defaults, lv2-parameters (lilv, as hosts query plug-ins and ports) their class,
# their maintainer, the parameters' units and range hints, that no parameter is also declared as
# a patch property, and the properties of the host's own ports.
#
#   lv2-bundle-test.sh LV2_BUNDLE LV2_PARAMETERS_PROGRAM
#
# Exits 77 (skipped) when lilv-utils is not installed.
set -uo pipefail

bundle=$1
parameters_program=$2

source "$(dirname "${BASH_SOURCE[0]}")/../support/test-common.sh"
require_program lv2info "Debian package lilv-utils"

[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

# Only this bundle: a folder holding nothing else but lv2core's own bundle, which hosts
# have installed beside it (Debian's lv2-dev, which lilv's headers need). Hosts read the plug-in
# classes from it: without it lilv files every plug-in under lv2:Plugin alone.
search="$(mktemp -d)"
trap 'rm -rf "$search"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$search/TESSAVORE.lv2"
for folder in "$HOME/.lv2" /usr/local/lib/lv2 /usr/lib/lv2 /usr/lib/*/lv2; do
    if [ -f "$folder/core.lv2/lv2core.ttl" ]; then
        ln -s "$folder/core.lv2" "$search/core.lv2"
        break
    fi
done
[ -e "$search/core.lv2" ] || fail "lv2core's bundle (core.lv2) is not installed"
export LV2_PATH="$search"

listed="$(lv2ls)"
[ "$listed" = "$(printf 'urn:quillastro:tessavore\nurn:quillastro:tessavore-mono')" ] \
    || fail "lv2ls lists: $listed"

# audio_ports URI: "direction symbol designation" per audio port, in port order.
audio_ports() {
    lv2info "$1" | awk '
        /^\tPort [0-9]+:/ { if (audio) print direction, symbol, designation; audio = 0; direction = symbol = designation = "" }
        /AudioPort/ { audio = 1 }
        /#InputPort/ { direction = "in" }
        /#OutputPort/ { direction = "out" }
        /Symbol:/ { symbol = $2 }
        /Designation:/ { designation = $2; sub(/.*#/, "", designation) }
        END { if (audio) print direction, symbol, designation }'
}

# control_ports URI: "symbol|name|minimum|maximum|default" per input control port that lv2info
# lists, in port order (the host's own freeWheeling and enabled included).
control_ports() {
    lv2info "$1" | awk '
        function flush() { if (control && input) print symbol "|" name "|" minimum "|" maximum "|" def }
        /^\tPort [0-9]+:/ { flush(); control = input = 0; symbol = name = minimum = maximum = def = "" }
        /#ControlPort/ { control = 1 }
        /#InputPort/ { input = 1 }
        /Symbol:/ { symbol = $2 }
        /Name:/ { sub(/^[ \t]*Name:[ \t]*/, ""); name = $0 }
        /Minimum:/ { minimum = $2 }
        /Maximum:/ { maximum = $2 }
        /Default:/ { def = $2 }
        END { flush() }'
}

check_plugin() {
    local plugin=$1 name=$2 expected_ports=$3
    echo "== $plugin"
    local info
    info="$(lv2info "$plugin")" || fail "lv2info cannot read $plugin"
    grep -qx $'\tName:              '"$name" <<< "$info" || fail "$plugin is not named $name"
    # Among the extension data, which lv2info lists one a line in no set order.
    grep -qE $'^\t(Extension Data:)? +http://lv2plug.in/ns/ext/state#interface$' <<< "$info" || fail "$plugin keeps no state"

    local ports
    ports="$(audio_ports "$plugin")"
    echo "$ports" | sed 's/^/   audio /'
    [ "$ports" = "$expected_ports" ] || fail "$plugin has the audio ports
$ports
expected
$expected_ports"

    local controls
    controls="$(control_ports "$plugin")"
    echo "$controls" | sed 's/^/   control port /'
    local expected_controls="freeWheeling|Free Wheeling|0.000000|1.000000|0.000000
enabled|Enabled|0.000000|1.000000|1.000000
frequency|Frequency|20.000000|20000.000000|1200.000000
q|Q|0.200000|12.000000|1.200000
parallelAmount|Parallel Amount|0.000000|100.000000|35.000000
saturation|Saturation|0.000000|100.000000|0.000000"
    [ "$controls" = "$expected_controls" ] || fail "lv2info lists other control ports for $plugin; expected
$expected_controls"

    local declared
    declared="$("$parameters_program" "$plugin")" || fail "lilv cannot read the parameters of $plugin"
    echo "$declared" | sed 's/^/   /'
    # The class hosts file it under; the maintainer's name alone, as the vendor has no website or
    # address (an empty one would resolve to the bundle's own dsp.ttl). Then per parameter:
    # symbol, name, minimum, maximum, default, unit, port properties; the patch properties; and
    # the host's own ports: symbol, designation, port properties.
    local expected_parameters
    expected_parameters="class	CompressorPlugin
maintainer	quillastro	-	-
$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        frequency Frequency 20 20000 1200 hz logarithmic \
        q Q 0.2 12 1.2 - logarithmic \
        parallelAmount "Parallel Amount" 0 100 35 pc - \
        saturation Saturation 0 100 0 pc -)
patch:writable	0
host	latency	latency	connectionOptional,integer,notOnGUI,reportsLatency
host	freeWheeling	freeWheeling	connectionOptional,notOnGUI,toggled
host	enabled	enabled	connectionOptional,notOnGUI,toggled"
    [ "$declared" = "$expected_parameters" ] || fail "$plugin tells hosts otherwise; expected
$expected_parameters"
}

check_plugin urn:quillastro:tessavore TESSAVORE "in audio_in_1 left
in audio_in_2 right
out audio_out_1 left
out audio_out_2 right"

check_plugin urn:quillastro:tessavore-mono "TESSAVORE Mono" "in audio_in_1 center
out audio_out_1 center"

echo "PASS: the LV2 bundle reads as expected"
