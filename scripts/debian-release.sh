# Sourced by the set-up and the clang builds: what differs between the Debian releases the project
# builds on (12 "bookworm" and 13 "trixie"), read off the machine rather than kept in a table.

# The release's codename, e.g. bookworm or trixie.
release_codename() {
    . /etc/os-release
    echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
}

# The major version of the release's own clang: the one its "clang" package stands for
# (14 on Debian 12, 19 on Debian 13). Empty when apt's lists do not know the package yet.
release_clang_version() {
    apt-cache depends clang 2>/dev/null | awk '$1 ~ /Depends:$/ && $2 ~ /^clang-[0-9]+$/ { sub(/^clang-/, "", $2); print $2; exit }'
}

# missing_packages PACKAGE...: those of the packages that are not installed, one a line.
missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || echo "$p"
    done
}
