#!/usr/bin/env bash
# The built LV2 bundle as LV2 hosts read it, through lilv: lv2ls finds the stereo and the mono
# plug-in, lv2info gives their names, audio ports and the four parameters' control ports with
# their ranges and defaults, lv2-parameters (lilv, as hosts query ports) their units and range
# hints, and that no parameter is also declared as a patch property.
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

# Only this bundle: a folder holding nothing else.
search="$(mktemp -d)"
trap 'rm -rf "$search"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$search/TESSAVORE.lv2"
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
    grep -q $'\tExtension Data:.*state#interface' <<< "$info" || fail "$plugin keeps no state"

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
    echo "$declared" | sed 's/^/   parameter /'
    # symbol, name, minimum, maximum, default, unit, port properties; then the patch properties
    local expected_parameters
    expected_parameters="$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        frequency Frequency 20 20000 1200 hz logarithmic \
        q Q 0.2 12 1.2 - logarithmic \
        parallelAmount "Parallel Amount" 0 100 35 pc - \
        saturation Saturation 0 100 0 pc -)
patch:writable	0"
    [ "$declared" = "$expected_parameters" ] || fail "$plugin declares other parameters"
}

check_plugin urn:quillastro:tessavore TESSAVORE "in audio_in_1 left
in audio_in_2 right
out audio_out_1 left
out audio_out_2 right"

check_plugin urn:quillastro:tessavore-mono "TESSAVORE Mono" "in audio_in_1 center
out audio_out_1 center"

echo "PASS: the LV2 bundle reads as expected"
