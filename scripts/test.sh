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
#   6. a time-bounded libFuzzer run of every fuzz target (clang), FUZZ_SECONDS
#      shared out evenly among them.
# Usage: scripts/test.sh            (FUZZ_SECONDS=100 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${FUZZ_SECONDS:-100}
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

step "libFuzzer run of every fuzz target (${fuzz_seconds} s in all)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Each target with its dictionaries and seed corpora (folders of fuzz/), as
# fuzz/CMakeLists.txt lists them. New inputs go to a scratch copy of the
# seeds; an input that fails is kept in build/fuzz/artifacts/.
fuzz_targets=(
  "convert|midi.dict|corpus"
  "check|midi.dict check.dict|corpus corpus-check"
  "report|midi.dict|corpus"
  "descriptor|midi.dict|corpus"
  "options|midi.dict|corpus-options"
)
share=$((fuzz_seconds / ${#fuzz_targets[@]}))
((share > 0)) || share=1
mkdir -p build/fuzz/artifacts
summary=()
for entry in "${fuzz_targets[@]}"; do
  IFS='|' read -r name dicts corpora <<<"$entry"
  work=$(mktemp -d)
  mkdir "$work/corpus"
  for d in $dicts; do cat "fuzz/$d"; done >"$work/dict"
  for c in $corpora; do cp "fuzz/$c"/* "$work/corpus"/; done
  printf -- '-- fuzz target %s for %s s\n' "$name" "$share"
  build/fuzz/fuzz/tallisk_fuzz_"$name" -max_total_time="$share" -timeout=10 -dict="$work/dict" \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/"$name"- \
    "$work/corpus" 2>&1 | tee "$work/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
  summary+=("$(printf '%-12s %10s inputs %8s per second' "$name" "$runs" "$rate")")
  rm -rf "$work"
done
printf '\n-- fuzz targets, %s s each\n' "$share"
printf '%s\n' "${summary[@]}"

step "all tests passed"
