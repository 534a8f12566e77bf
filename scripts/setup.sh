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
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce-$juce_version"

source "$root/scripts/debian-release.sh"
source "$root/scripts/debian-mirror.sh"

packages=(build-essential cmake ninja-build pkg-config ccache
          libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
          libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
          fonts-dejavu-core libgtest-dev libbenchmark-dev xvfb xauth libxsimd-dev
          libflac-dev libvorbis-dev libogg-dev liblilv-dev libjack-jackd2-dev libasound2-dev)

test_packages=(ardour python3 sox lame lilv-utils lv2-dev sordi lintian libxtst-dev jackd2 jalv desktop-file-utils)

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

# unpack_debs SUITE DESTINATION PACKAGE...: downloads the packages from SUITE's main archive with
# a private apt configuration and unpacks them into DESTINATION (emptied first).
unpack_debs() {
    local suite=$1 destination=$2
    shift 2
    local mirror
    mirror="$(debian_mirror)"
    local apt_root="$deps/apt"
    rm -rf "$apt_root"
    mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d" "$apt_root/download"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" > "$apt_root/sources.list"

    local apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list"
                    -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
                    -o "Dir::State::Lists=$apt_root/lists"
                    -o "Dir::Cache=$apt_root/cache"
                    -o "Dir::State::Status=/dev/null"
                    -o "APT::Get::List-Cleanup=0"
                    -o "Debug::NoLocking=1"
                    -o "APT::Sandbox::User=$(id -un)")
    apt-get "${apt_opts[@]}" -qq update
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
        unpack_debs "$guard_suite" "$guard_dir" libxsimd-dev
        touch "$guard_dir/.complete"
    fi
fi

# The tree is keyed to the JUCE version and to the exact patches applied to it: a changed patch
# set unpacks a pristine tree again rather than patching a patched one.
patch_dir="$root/patches/juce-$juce_version"
patch_files=()
if [ -d "$patch_dir" ]; then
    while IFS= read -r -d '' f; do patch_files+=("$f"); done < <(find "$patch_dir" -name '*.patch' -print0 | sort -z)
fi
tree_key="$juce_version"
if [ "${#patch_files[@]}" -gt 0 ]; then
    tree_key="$juce_version $(cat "${patch_files[@]}" | sha256sum | cut -d' ' -f1)"
fi

if [ -f "$juce_dir/.complete" ] && [ "$(cat "$juce_dir/.complete")" = "$tree_key" ]; then
    exit 0
fi

echo "setup: fetching JUCE $juce_version"
unpack_debs trixie "$juce_dir" "juce-modules-source=$juce_version" "juce-modules-source-data=$juce_version"

for f in "${patch_files[@]}"; do
    if ! patch -d "$juce_dir" -p1 --forward --batch --silent < "$f"; then
        echo "setup: the JUCE patch $(basename "$f") does not apply to JUCE $juce_version" >&2
        exit 1
    fi
    echo "setup: applied $(basename "$f")"
done

echo "$tree_key" > "$juce_dir/.complete"
echo "setup: JUCE unpacked in $juce_dir"
