#!/usr/bin/env bash
# ThreadSanitizer over the concurrency test: one processor driven by an audio thread, an
# automation thread and the message thread with the editor, all at once. Builds only what that
# test needs, with clang 14, into build-tsan/ (override with TESSAVORE_TSAN_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_TSAN_BUILD_DIR:-$root/build-tsan}"

bash "$root/scripts/setup.sh" --with-test-tools

# -O1 and line tables only: the sanitizers' own advice for speed, readable reports, and half
# the compile time of -O2 -g.
flags="-O1 -gline-tables-only -DNDEBUG"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
    -DTESSAVORE_BUILD_TOOLS=OFF -DTESSAVORE_BUILD_TESTS=ON \
    -DTESSAVORE_SANITIZE=thread
cmake --build "$build" --target concurrency_tests
ctest --test-dir "$build" --output-on-failure --timeout 600 -R '^Concurrency\.'
