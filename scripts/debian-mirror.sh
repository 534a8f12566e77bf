# Sourced by the scripts that fetch from Debian's archive themselves (scripts/setup.sh for JUCE,
# scripts/debian13.sh for a whole Debian root): debian_mirror prints the Debian mirror this
# machine already uses, read from its own apt configuration, without a trailing slash; it fails
# when the configuration names none.
debian_mirror() {
    configured_archive debian
}

# debian_security_mirror: the same for Debian's security archive; a machine whose configuration
# names none (a fresh minimal root lists only the main archive) gets the main mirror's sibling
# folder, as Debian's mirrors lay it out.
debian_security_mirror() {
    configured_archive debian-security 2> /dev/null || echo "$(debian_mirror)-security"
}

# configured_archive FOLDER: the first URI of the apt configuration whose path ends in /FOLDER.
configured_archive() {
    local folder=$1 mirror="" f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        mirror="$(awk -v folder="$folder" '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i ~ ("/" folder "/?$")) { print $i; exit } }' "$f")"
        [ -n "$mirror" ] && break
    done
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror="$(awk -v folder="$folder" '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ ("^[a-z]+://.*/" folder "/?$")) { print $i; exit } }' /etc/apt/sources.list)"
    fi
    if [ -z "$mirror" ]; then
        echo "no $folder archive found in the apt configuration (/etc/apt/sources.list.d/*.sources, /etc/apt/sources.list)" >&2
        return 1
    fi
    echo "${mirror%/}"
}
