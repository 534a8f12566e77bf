#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and unpacks JUCE 8 into .deps/ (once), with the
# project's own patches from patches/juce-<version>/ applied. lilv is part of the build: the LV2
# factory presets are generated through it.
#
# --with-test-tools also installs what the test suite drives besides the build: clang with the
# sanitizer and libFuzzer runtimes, a real DAW (Ardour 7, headless), sox and lame (the
# renderer's tests encode and decode FLAC, Ogg Vorbis and MP3 with them), the LV2 tools that
# read and check the LV2 bundle (lilv's, and lv2_validate), lintian for the Debian package, and
# the X11 test extension with which the LV2 window test turns a knob as a user does.
#
# Debian 12 ships only JUCE 7, so JUCE 8 comes from Debian 13's source-module packages.
# They are fetched with a private apt configuration (nothing is added to the system's
# sources) and unpacked with dpkg -x; nothing from them is installed system-wide.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce-$juce_version"

packages=(build-essential cmake ninja-build pkg-config ccache
          libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
          libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
          fonts-dejavu-core libgtest-dev libbenchmark-dev xvfb xauth libxsimd-dev
          libflac-dev libvorbis-dev libogg-dev liblilv-dev)

test_packages=(clang-14 libclang-rt-14-dev llvm-14 lld-14 ardour sox lame lilv-utils lv2-dev sordi lintian libxtst-dev)

with_test_tools=0
for arg in "$@"; do
    case "$arg" in
        --with-test-tools) with_test_tools=1 ;;
        *) echo "setup: unknown option $arg" >&2; exit 2 ;;
    esac
done
if [ "$with_test_tools" -eq 1 ]; then
    packages+=("${test_packages[@]}")
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

# The Debian mirror this machine already uses, read from its own apt configuration.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror="$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")"
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror="$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)"
fi
if [ -z "$mirror" ]; then
    echo "setup: no Debian mirror found in the apt configuration" >&2
    exit 1
fi

apt_root="$deps/apt"
rm -rf "$apt_root"
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d" "$apt_root/download"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb [signed-by=$keyring] ${mirror%/} trixie main" > "$apt_root/sources.list"

apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list"
          -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
          -o "Dir::State::Lists=$apt_root/lists"
          -o "Dir::Cache=$apt_root/cache"
          -o "Dir::State::Status=/dev/null"
          -o "APT::Get::List-Cleanup=0"
          -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=$(id -un)")

echo "setup: fetching JUCE $juce_version"
apt-get "${apt_opts[@]}" -qq update
(cd "$apt_root/download" && apt-get "${apt_opts[@]}" -qq download \
    "juce-modules-source=$juce_version" "juce-modules-source-data=$juce_version")

rm -rf "$juce_dir"
mkdir -p "$juce_dir"
for deb in "$apt_root"/download/*.deb; do
    dpkg -x "$deb" "$juce_dir"
done
rm -rf "$apt_root"

for f in "${patch_files[@]}"; do
    if ! patch -d "$juce_dir" -p1 --forward --batch --silent < "$f"; then
        echo "setup: the JUCE patch $(basename "$f") does not apply to JUCE $juce_version" >&2
        exit 1
    fi
    echo "setup: applied $(basename "$f")"
done

echo "$tree_key" > "$juce_dir/.complete"
echo "setup: JUCE unpacked in $juce_dir"
