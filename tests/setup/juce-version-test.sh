#!/usr/bin/env bash
# The set-up's choice of JUCE among the revisions Debian's archive offers, on fixture package
# indexes instead of the network: the newest 8.0.6+ds-N that both source packages have, whichever
# suite (release, updates, security) it comes from; nothing when no 8.0.6 is offered.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/test-common.sh"
source "$here/../../scripts/juce-version.sh"

# records PACKAGE=VERSION...: Packages index records, as apt-cache show prints them.
records() {
    local entry
    for entry in "$@"; do
        printf 'Package: %s\nVersion: %s\nArchitecture: all\nDescription: fixture\n\n' "${entry%%=*}" "${entry#*=}"
    done
}

# both VERSION: the two source packages at VERSION.
both() { records "juce-modules-source=$1" "juce-modules-source-data=$1"; }

# expect NAME WANTED INDEX...: the choice from the indexes (each a file) is WANTED.
failures=0
expect() {
    local name=$1 wanted=$2 got
    shift 2
    got="$(cat "$@" | pick_juce_version)"
    if [ "$got" = "$wanted" ]; then
        echo "ok   $name: '${got}'"
    else
        echo "FAIL $name: chose '$got', expected '$wanted'"
        failures=$((failures + 1))
    fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
both 8.0.6+ds-2 > "$work/release"
both 8.0.6+ds-3 > "$work/security"
records juce-modules-source=8.0.6+ds-4 juce-modules-source-data=8.0.6+ds-3 > "$work/half-updated"
{ both 8.0.6+ds-9; both 8.0.6+ds-10; both 8.0.7+ds-1; both 8.0.6~rc1+ds-1; } > "$work/mixed"
records libjuce-dev=8.0.6+ds-5 juce-tools=8.0.6+ds-5 > "$work/others"
{ both 7.0.12+ds-1; both 8.0.8+ds-1; } > "$work/no-8.0.6"

expect "the release alone"                      8.0.6+ds-2  "$work/release"
expect "a security update over the release"     8.0.6+ds-3  "$work/release" "$work/security"
expect "the same, the suites in the other order" 8.0.6+ds-3 "$work/security" "$work/release"
expect "only one package has the newest"        8.0.6+ds-3  "$work/release" "$work/security" "$work/half-updated"
expect "revisions in numeric order, other upstreams ignored" 8.0.6+ds-10 "$work/mixed"
expect "other binary packages do not count"     8.0.6+ds-2  "$work/release" "$work/others"
expect "no 8.0.6 at all"                        ""          "$work/no-8.0.6"

[ "$failures" -eq 0 ] || fail "$failures choice(s) wrong"
echo "PASS: the newest 8.0.6+ds-N that both packages have, from any suite"
