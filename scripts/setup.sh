#!/usr/bin/env bash
# Installs what the build needs on Debian 12 or 13 and unpacks JUCE 8 into .deps/ (once), with the
# project's own patches from patches/juce-<version>/ applied. lilv is part of the build: the LV2
# factory presets are generated through it.
#
# --with-test-tools also installs what the test suite drives besides the build: the release's own
# clang with the sanitizer and libFuzzer runtimes, a real DAW (the release's Ardour, headless: 7 on
# Debian 12, 8 on Debian 13), Python 3 (the tests' audio checks), sox and lame (the renderer's
# tests encode and decode FLAC, Ogg Vorbis and MP3 with them), the LV2 tools that read and check
# the LV2 bundle (lilv's, and lv2_validate), lintian for the Debian package, and the X11 test
# extension with which the LV2 window test turns a knob as a user does. It also unpacks the other
# release's xsimd headers into .deps/, against which the tests compile the engine a second time.
#
# JUCE 8 comes from Debian 13's source-module packages on both releases (Debian 12 ships only
# JUCE 7). They are fetched with a private apt configuration (nothing is added to the system's
# sources) and unpacked with dpkg -x; nothing from them is installed system-wide.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"

source "$root/scripts/debian-release.sh"
source "$root/scripts/debian-mirror.sh"
source "$root/scripts/juce-version.sh"

packages=(build-essential cmake ninja-build pkg-config ccache
          libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
          libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
          fonts-dejavu-core libgtest-dev libbenchmark-dev xvfb xauth libxsimd-dev
          libflac-dev libvorbis-dev libogg-dev liblilv-dev libjack-jackd2-dev libasound2-dev)

test_packages=(ardour python3 sox lame lilv-utils lv2-dev sordi lintian libxtst-dev valgrind jackd2 jalv desktop-file-utils)

with_test_tools=0
for arg in "$@"; do
    case "$arg" in
        --with-test-tools) with_test_tools=1 ;;
        *) echo "setup: unknown option $arg" >&2; exit 2 ;;
    esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

apt_updated=0
apt_update() {
    if [ "$apt_updated" -eq 0 ]; then
        "${sudo_cmd[@]}" apt-get update -qq
        apt_updated=1
    fi
}

if [ "$with_test_tools" -eq 1 ]; then
    # The release's own clang (its "clang" package names the version), whose sanitizer runtimes
    # match it; a fresh machine's apt knows no packages before its first update.
    clang_version="$(release_clang_version)"
    if [ -z "$clang_version" ]; then
        apt_update
        clang_version="$(release_clang_version)"
    fi
    if [ -z "$clang_version" ]; then
        echo "setup: apt offers no clang on this machine" >&2
        exit 1
    fi
    packages+=("clang-$clang_version" "libclang-rt-$clang_version-dev" "llvm-$clang_version" "lld-$clang_version"
               "${test_packages[@]}")
fi

mapfile -t missing < <(missing_packages "${packages[@]}")
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt_update
    # Through env, since sudo resets the environment.
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# private_apt SUITE...: a private apt configuration in $deps/apt (set as apt_opts) whose sources
# are the main component of each SUITE, a -security suite from Debian's security archive and the
# others from the main archive, with their lists fetched. A suite whose lists cannot be fetched is
# left out with a warning; what it lacks shows when a package is not found.
private_apt() {
    local mirror security_mirror suite
    mirror="$(debian_mirror)"
    security_mirror="$(debian_security_mirror)"
    apt_root="$deps/apt"
    rm -rf "$apt_root"
    mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d" "$apt_root/download"
    for suite in "$@"; do
        case "$suite" in
            *-security) echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $security_mirror $suite main" ;;
            *) echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" ;;
        esac
    done > "$apt_root/sources.list"

    apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list"
              -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
              -o "Dir::State::Lists=$apt_root/lists"
              -o "Dir::Cache=$apt_root/cache"
              -o "Dir::State::Status=/dev/null"
              -o "APT::Get::List-Cleanup=0"
              -o "Debug::NoLocking=1"
              -o "APT::Sandbox::User=$(id -un)")
    apt-get "${apt_opts[@]}" -qq update || echo "setup: warning: not every index of $* could be fetched" >&2
}

# unpack_debs DESTINATION PACKAGE...: downloads the packages through the private apt configuration
# and unpacks them into DESTINATION (emptied first); the configuration goes with it.
unpack_debs() {
    local destination=$1
    shift
    (cd "$apt_root/download" && apt-get "${apt_opts[@]}" -qq download "$@")

    rm -rf "$destination"
    mkdir -p "$destination"
    local deb
    for deb in "$apt_root"/download/*.deb; do
        dpkg -x "$deb" "$destination"
    done
    rm -rf "$apt_root"
}

# The other release's xsimd, for the tests' second compile of the vector kernels: xsimd renamed
# calls between Debian 12's 8.1 and Debian 13's 13.x, and a build must not pass on one alone.
if [ "$with_test_tools" -eq 1 ]; then
    guard_suite=trixie
    if [ "$(release_codename)" = trixie ]; then guard_suite=bookworm; fi
    guard_dir="$deps/xsimd-$guard_suite"
    if [ ! -f "$guard_dir/.complete" ]; then
        echo "setup: fetching $guard_suite's xsimd headers"
        private_apt "$guard_suite"
        unpack_debs "$guard_dir" libxsimd-dev
        touch "$guard_dir/.complete"
    fi
fi

# The tree is keyed to the JUCE package revision and to the exact patches applied to it: a changed
# patch set unpacks a pristine tree again rather than patching a patched one. A complete tree of
# any revision is kept; the archive is asked only when there is none.
patch_dir="$root/patches/juce-$juce_upstream_version"
patch_files=()
if [ -d "$patch_dir" ]; then
    while IFS= read -r -d '' f; do patch_files+=("$f"); done < <(find "$patch_dir" -name '*.patch' -print0 | sort -z)
fi
patch_key=""
if [ "${#patch_files[@]}" -gt 0 ]; then
    patch_key=" $(cat "${patch_files[@]}" | sha256sum | cut -d' ' -f1)"
fi

for tree in "$deps"/juce-"$juce_upstream_version"+ds-*; do
    [ -f "$tree/.complete" ] || continue
    key="$(cat "$tree/.complete")"
    if [ "$key" = "${key%% *}$patch_key" ] && [ "$tree" = "$deps/juce-${key%% *}" ]; then
        echo "setup: JUCE ${key%% *} with ${#patch_files[@]} patches, in $tree"
        exit 0
    fi
done

# The newest 8.0.6 revision of the release's archive, its updates or its security archive.
private_apt trixie trixie-updates trixie-security
juce_version="$({ apt-cache "${apt_opts[@]}" show "${juce_packages[@]}" 2> /dev/null || true; } | pick_juce_version)"
if [ -z "$juce_version" ]; then
    echo "setup: Debian 13's archive offers no JUCE $juce_upstream_version (${juce_packages[*]} $juce_upstream_version+ds-N, both); the patches in $patch_dir are made for that version" >&2
    exit 1
fi
juce_dir="$deps/juce-$juce_version"
echo "setup: fetching JUCE $juce_version"
unpack_debs "$juce_dir" "${juce_packages[@]/%/=$juce_version}"

for f in "${patch_files[@]}"; do
    if ! patch -d "$juce_dir" -p1 --forward --batch --silent < "$f"; then
        echo "setup: the JUCE patch $(basename "$f") does not apply to JUCE $juce_version; patches/juce-$juce_upstream_version/ needs updating for Debian's revision" >&2
        rm -rf "$juce_dir"
        exit 1
    fi
    echo "setup: applied $(basename "$f")"
done

# Only the tree just made is left for the build to find.
for tree in "$deps"/juce-8.*; do
    [ "$tree" = "$juce_dir" ] || rm -rf "$tree"
done
echo "$juce_version$patch_key" > "$juce_dir/.complete"
echo "setup: JUCE $juce_version with ${#patch_files[@]} patches, in $juce_dir"
