#!/usr/bin/env bash
# TESSAVORE for 64-bit ARM Linux, cross-built on an x86-64 Debian machine from the same CMake tree
# (toolchain cmake/aarch64-linux-gnu.cmake) and tested there under qemu-user:
#
#   scripts/arm64.sh setup    installs the cross compiler, Debian's arm64 libraries beside the
#                             machine's own (multiarch), qemu-user with the kernel's binfmt
#                             registration, and lilv's tools and jackd for arm64 (unpacked into
#                             .deps/)
#   scripts/arm64.sh build    sets up and builds everything into build-arm64/: TESSAVORE.vst3
#                             (Contents/aarch64-linux/), TESSAVORE.lv2, the factory presets,
#                             tessavore-render and every test program
#   scripts/arm64.sh engine   sets up, builds only the engine's tests and render probes and runs
#                             them under qemu: the NEON kernels against the reference chain, and
#                             against the x86-64 build's kernels where that build has its probe
#   scripts/arm64.sh          the full run: sets up, builds, runs the whole suite through CTest
#                             under qemu (the Ardour tests left out: Ardour here is an x86-64
#                             program and cannot load an aarch64 bundle), and makes the package
#                             build-arm64/tessavore_<version>_arm64.deb
#
# The suite includes a comparison with the machine's own build: the engine's render probe, and
# tessavore-render on the demo loop and on pink noise, agree within 1e-5 on both. The full run
# first builds what that needs in the x86-64 build (build/, or TESSAVORE_BUILD_DIR). The arm64
# build goes into build-arm64/ (or TESSAVORE_ARM64_BUILD_DIR).
#
# Nothing here measures speed: under emulation the figures would mean nothing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/debian-release.sh"
build="${TESSAVORE_ARM64_BUILD_DIR:-$root/build-arm64}"
native="${TESSAVORE_BUILD_DIR:-$root/build}"
tools="$root/.deps/arm64-tools"

mode="${1:-all}"
case "$mode" in
    setup | build | engine | all) ;;
    *) echo "usage: scripts/arm64.sh [setup|build|engine]" >&2; exit 2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The arm64 counterparts of the libraries scripts/setup.sh installs for the build and the tests
# (each co-installs with the machine's own), lilv's tools' sound-file library, the cross
# compiler and qemu.
arm64_libraries=(libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
                 libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
                 libgtest-dev libflac-dev libvorbis-dev libogg-dev liblilv-dev libxtst-dev
                 libjack-jackd2-dev libasound2-dev libsndfile1 libstdc++6)

setup() {
    # JUCE, the machine's own tools and what the tests drive (sox, lame, lv2_validate, lintian,
    # xvfb-run), exactly as for the x86-64 build.
    bash "$root/scripts/setup.sh" --with-test-tools

    local updated=0
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        echo "arm64: adding the arm64 architecture to dpkg"
        "${sudo_cmd[@]}" dpkg --add-architecture arm64
        "${sudo_cmd[@]}" apt-get update -qq
        updated=1
    fi

    # The libraries the arm64 jackd unpacked below needs (the release's names: Debian 13's
    # libasound2t64, for one), read from its package's dependencies.
    local jackd_libraries
    mapfile -t jackd_libraries < <(apt-cache show jackd2:arm64 | sed -n '0,/^Depends: /s/^Depends: //p' \
        | tr ',' '\n' | sed -n 's/^ *\(lib[^ ]*\).*/\1/p')

    local packages=(crossbuild-essential-arm64 qemu-user-static binfmt-support) missing p
    for p in "${arm64_libraries[@]}" "${jackd_libraries[@]}"; do packages+=("$p:arm64"); done
    mapfile -t missing < <(missing_packages "${packages[@]}")
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "arm64: installing ${missing[*]}"
        if [ "$updated" -eq 0 ]; then "${sudo_cmd[@]}" apt-get update -qq; fi
        # An arm64 library must be the very version of the machine's own copy, so apt may
        # upgrade that one alongside.
        "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi

    # lilv's tools (lv2apply, lv2bench, lv2info, lv2ls) for arm64, to load the aarch64 bundle in
    # the tests, and jackd with its drivers, for the application's live tests: a program under
    # qemu-user cannot join the machine's own JACK server (libjack crashes in jack_client_open),
    # but joins a server run under qemu too. Neither package installs beside the machine's own,
    # so they are unpacked here, keyed to their versions, and the cross build puts them first on
    # the tests' PATH.
    local wanted=() package version
    for package in lilv-utils jackd2; do
        version="$(apt-cache policy "$package:arm64" | awk '$1 == "Candidate:" { print $2 }')"
        wanted+=("$package:arm64=$version")
    done
    if [ ! -f "$tools/.complete" ] || [ "$(cat "$tools/.complete")" != "${wanted[*]}" ]; then
        echo "arm64: unpacking ${wanted[*]} into $tools"
        rm -rf "$tools"
        mkdir -p "$tools/download"
        (cd "$tools/download" && apt-get download -qq -o "APT::Sandbox::User=$(id -un)" "${wanted[@]}")
        for package in "$tools"/download/*.deb; do dpkg -x "$package" "$tools"; done
        rm -rf "$tools/download"
        echo "${wanted[*]}" > "$tools/.complete"
    fi

    # The kernel runs aarch64 programs through qemu, so that a program that starts another (the
    # render tests start tessavore-render, a shell test starts the renderer and lilv's tools)
    # works as on an ARM machine.
    if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
        "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    fi
    if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
        "${sudo_cmd[@]}" update-binfmts --enable qemu-aarch64
    fi
    if ! "$tools/usr/bin/lv2ls" > /dev/null; then
        echo "arm64: this machine does not run aarch64 programs through qemu (binfmt_misc)" >&2
        exit 1
    fi
}

configure() {
    cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON \
        "-DTESSAVORE_TARGET_TOOLS_DIR=$tools/usr/bin" "$@"
}

setup

case "$mode" in
setup)
    ;;

build)
    configure
    cmake --build "$build"
    ;;

engine)
    native_options=()
    if [ -x "$native/tests/tessavore_engine_probe" ]; then
        native_options=("-DTESSAVORE_NATIVE_BUILD_DIR=$native")
    fi
    configure "${native_options[@]}"
    cmake --build "$build" --target engine_tests tessavore_engine_probe tessavore_engine_xsimd_guard_probe
    ctest --test-dir "$build" --output-on-failure --timeout 600 \
        -R '^((BlockFrame|Dynamics|EngineEquivalence|OutputStage|StageFormulas|Engine)\.|Cross\.Engine)'
    ;;

all)
    # The x86-64 build's renderer, demo loop and engine probe, against which the arm64 build's
    # are compared.
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON
    cmake --build "$native" --target tessavore-render tessavore-demo-signal tessavore_engine_probe

    configure "-DTESSAVORE_NATIVE_BUILD_DIR=$native"
    cmake --build "$build"
    ctest --test-dir "$build" --output-on-failure --timeout 1800
    (cd "$build" && cpack --config CPackConfig.cmake)
    echo "arm64: $(ls "$build"/tessavore_*_arm64.deb)"
    ;;
esac
