#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in, its tools and every test program, and runs the
# whole suite through CTest; then the sanitizer builds run it again (scripts/sanitize.sh,
# scripts/tsan.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" --with-test-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON -DTESSAVORE_BUILD_TESTS=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 600

# The same suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with a
# replay of every fuzz target's corpus; then the concurrency test under ThreadSanitizer.
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/tsan.sh"
