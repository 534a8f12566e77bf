#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in, its tools and every test program, and runs the
# whole suite through CTest; then the same suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz corpora replayed (scripts/sanitize.sh). The
# ThreadSanitizer run is a command of its own (scripts/tsan.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" --with-test-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 600

bash "$root/scripts/sanitize.sh"
