#!/usr/bin/env bash
# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over the whole test suite:
# every test program, the renderer and the VST3 bundle that the host tests load are built with
# clang 14 and both sanitizers. The same build carries libFuzzer coverage and holds the fuzz
# targets; CTest replays each fuzz target's corpus as a test of its own.
#
# Builds into build-sanitize/ (override with TESSAVORE_SANITIZE_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"

bash "$root/scripts/setup.sh" --with-test-tools

source "$root/scripts/clang-build.sh"
configure_clang "$build" -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON \
    "-DTESSAVORE_SANITIZE=address;undefined" -DTESSAVORE_FUZZ=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 900
