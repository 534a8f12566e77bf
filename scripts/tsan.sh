#!/usr/bin/env bash
# ThreadSanitizer over the concurrency test: one processor driven by an audio thread, an
# automation thread and the message thread with the editor, all at once. Builds only what that
# test needs, with clang 14, into build-tsan/ (override with TESSAVORE_TSAN_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_TSAN_BUILD_DIR:-$root/build-tsan}"

bash "$root/scripts/setup.sh" --with-test-tools

source "$root/scripts/clang-build.sh"
configure_clang "$build" -DTESSAVORE_BUILD_TOOLS=OFF -DTESSAVORE_BUILD_TESTS=ON -DTESSAVORE_SANITIZE=thread
cmake --build "$build" --target concurrency_tests
ctest --test-dir "$build" --output-on-failure --timeout 600 -R '^Concurrency\.'
