# Sourced by the scripts that fetch from Debian's archive themselves (scripts/setup.sh for JUCE,
# scripts/debian13.sh for a whole Debian root): debian_mirror prints the Debian mirror this
# machine already uses, read from its own apt configuration, without a trailing slash; it fails
# when the configuration names none.
debian_mirror() {
    local mirror="" f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        mirror="$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")"
        [ -n "$mirror" ] && break
    done
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror="$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)"
    fi
    if [ -z "$mirror" ]; then
        echo "no Debian mirror found in the apt configuration (/etc/apt/sources.list.d/*.sources, /etc/apt/sources.list)" >&2
        return 1
    fi
    echo "${mirror%/}"
}
