#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test:
#   1. gcc build, warnings as errors: unit, offscreen GUI and real-window (Xvfb)
#      tests, and the check that the layers stay apart (scripts/check-layers.py,
#      also a CTest test with label "layers" in every build with tests);
#   1b. the browser page (preset web, emscripten) and its tests in chromium,
#      against the gcc build's tallisk-convert;
#   2. the layers without Qt: converter, document and command-line converter alone;
#   3. clang build with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors;
#   4. clang build with ThreadSanitizer of the layers without Qt, which hold
#      the converter's threads;
#   5. the benchmarks' build (Release);
#   6. a time-bounded libFuzzer run on the converter (clang).
# Usage: scripts/test.sh            (FUZZ_SECONDS=60 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

"$root/scripts/deps.sh"

# Qt and the tests want a private runtime folder, and no inherited display for
# the offscreen tests (the Xvfb test starts its own server).
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export CTEST_PARALLEL_LEVEL=$jobs

step() { printf '\n==== %s\n' "$*"; }

step "gcc build and tests"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

step "layer rules"
"$root/scripts/check-layers.py" --source-dir "$root" --build-dir build/dev

step "browser page (emscripten) and its tests in chromium"
if command -v emcmake >/dev/null && [ -x /usr/bin/chromium ] && command -v npm >/dev/null; then
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
  TALLISK_CONVERT=$root/build/dev/cli/tallisk-convert tests/web/run.sh
else
  echo "SKIPPED: the browser page needs emscripten, chromium and npm (scripts/deps.sh installs them)"
fi

step "standard-library-only build and tests (no Qt)"
cmake --preset core >/dev/null
cmake --build --preset core -j "$jobs"
ctest --preset core -j "$jobs"

step "clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --preset asan -j "$jobs"

step "clang build with ThreadSanitizer (no Qt)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs"

step "benchmarks build (they are run by bench/ scripts, not here)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"

step "libFuzzer run on the converter (${fuzz_seconds} s)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
corpus=$(mktemp -d)
cp fuzz/corpus/* "$corpus"/
build/fuzz/fuzz/tallisk_fuzz_convert -max_total_time="$fuzz_seconds" -timeout=10 -dict=fuzz/midi.dict \
  -rss_limit_mb=4096 -print_final_stats=1 "$corpus" fuzz/corpus
rm -rf "$corpus"

step "all tests passed"
