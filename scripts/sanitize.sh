#!/usr/bin/env bash
# Builds the libraries below the window and their tests with the address and
# undefined-behaviour sanitizers (SANITIZERS, address,undefined by default) in
# build-sanitize/ and runs the tests there. A finding stops the test that made it, so
# any fails the script; the report is in the test's output.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitizers=${SANITIZERS:-address,undefined}

# -O1 keeps the build and the tests quick enough for CI; -g1 gives the reports lines.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZDVOJKY_SANITIZE="$sanitizers" -DZDVOJKY_BUILD_APP=OFF -DZDVOJKY_BUILD_BENCH=OFF \
  -DZDVOJKY_BUILD_TESTS=ON >/dev/null
cmake --build build-sanitize --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Left to the main run: the source checks, which build nothing, and the exhaustive
# collation proofs, which walk every text of up to three characters through the
# collator (minutes under the sanitizers); their random long-text sibling runs here.
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" \
  -E '^source_(format|lists|includes)$|CollationShortcutProof\.EveryTextOfUpToThreePlainCharacters'
