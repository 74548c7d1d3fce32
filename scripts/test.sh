#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test:
#   1. gcc build, warnings as errors: unit, offscreen GUI and real-window (Xvfb)
#      tests, and the check that the layers stay apart (scripts/check-layers.py,
#      the CTest test with label "layers");
#   1b. the browser page (preset web, emscripten) and its tests in chromium,
#      against the gcc build's tallisk-convert;
#   2. the layers without Qt: converter, document and command-line converter alone;
#   3. clang build with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors;
#   4. clang build with ThreadSanitizer of the layers without Qt, which hold
#      the converter's threads;
#   5. the benchmarks' build (Release);
#   6. a libFuzzer run of every fuzz target (clang) on every processor at
#      once: FUZZ_INPUTS inputs in all, shared out among them, each process
#      stopping after FUZZ_SECONDS at most.
# The layer check runs once, in the gcc build's tests.
# Usage: scripts/test.sh      (FUZZ_INPUTS=1000000 and FUZZ_SECONDS=300 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_inputs=${FUZZ_INPUTS:-1000000}
fuzz_seconds=${FUZZ_SECONDS:-300}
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
ctest --preset core -j "$jobs" -LE layers

step "clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --preset asan -j "$jobs" -LE layers

step "clang build with ThreadSanitizer (no Qt)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs" -LE layers

step "benchmarks build (they are run by bench/ scripts, not here)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"

step "libFuzzer run of every fuzz target: ${fuzz_inputs} inputs in all, ${fuzz_seconds} s at most"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Each target of fuzz/targets.txt with its dictionaries and seed corpora
# (folders of fuzz/), on every processor at once: the processes are shared
# out among the targets, and the inputs among the processes. New inputs go
# to a scratch copy of the seeds that the processes of a target share; an
# input that fails is kept in build/fuzz/artifacts/.
mapfile -t fuzz_targets < <(grep '^[a-z]' fuzz/targets.txt)
processes=$((jobs > ${#fuzz_targets[@]} ? jobs : ${#fuzz_targets[@]}))
runs=$(((fuzz_inputs + processes - 1) / processes))
mkdir -p build/fuzz/artifacts
work=$(mktemp -d)
pids=()
for ((p = 0; p < processes; ++p)); do
  read -r name dicts corpora _ <<<"${fuzz_targets[p % ${#fuzz_targets[@]}]}"
  if [ ! -d "$work/$name" ]; then
    mkdir -p "$work/$name/corpus"
    for d in ${dicts//,/ }; do cat "fuzz/$d"; done >"$work/$name/dict"
    for c in ${corpora//,/ }; do cp "fuzz/$c"/* "$work/$name/corpus"/; done
  fi
  build/fuzz/fuzz/tallisk_fuzz_"$name" -runs="$runs" -max_total_time="$fuzz_seconds" -seed=$((p + 1)) \
    -timeout=10 -dict="$work/$name/dict" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/"$name"- "$work/$name/corpus" >"$work/$name.$p.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
printf '\n-- fuzz targets, %s processes on %s processors\n' "$processes" "$jobs"
total=0
for entry in "${fuzz_targets[@]}"; do
  read -r name _ <<<"$entry"
  units=$(cat "$work/$name".*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ s += $1 } END { print s + 0 }')
  rate=$(cat "$work/$name".*.log | sed -n 's/^stat::average_exec_per_sec: *//p' | awk '{ s += $1 } END { print s + 0 }')
  total=$((total + units))
  printf '%-12s %10s inputs %8s per second\n' "$name" "$units" "$rate"
done
printf '%-12s %10s inputs\n' "in all" "$total"
if ((failed)); then
  for log in "$work"/*.log; do grep -q '^stat::number_of_executed_units' "$log" || cat "$log"; done
  echo "a fuzz target failed: its input is in build/fuzz/artifacts/"
  exit 1
fi
rm -rf "$work"

step "all tests passed"
