#!/bin/bash
# Inputs per second of each fuzz target, one process each, from a fresh copy
# of its seed corpora with the flags of scripts/test.sh and a fixed seed, so
# that two builds can be compared run against run.
# Usage: bench/fuzz-rate.sh BINDIR RUNS [TARGET...] [-- EXTRA FLAGS]
#   BINDIR holds tallisk_fuzz_NAME (build/fuzz/fuzz); prints NAME RATE UNITS,
#   RATE the inputs per second of wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bindir=$1 runs=$2
shift 2
names=() extra=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ $# -gt 0 ] && shift && extra=("$@")
[ ${#names[@]} -gt 0 ] || mapfile -t names < <(grep '^[a-z]' "$root/fuzz/targets.txt" | cut -d' ' -f1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "${names[@]}"; do
  read -r _ dicts corpora _ < <(grep "^$name " "$root/fuzz/targets.txt")
  mkdir -p "$work/$name"
  for d in ${dicts//,/ }; do cat "$root/fuzz/$d"; done >"$work/$name.dict"
  for c in ${corpora//,/ }; do cp "$root/fuzz/$c"/* "$work/$name"/; done
  start=$(date +%s.%N)
  "$bindir/tallisk_fuzz_$name" -runs="$runs" -seed=1 -timeout=10 -dict="$work/$name.dict" \
    -rss_limit_mb=4096 -print_final_stats=1 "${extra[@]}" "$work/$name" >"$work/$name.log" 2>&1 || true
  end=$(date +%s.%N)
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  # Over the whole run, start-up and the seeds included, to the input
  # (libFuzzer's own figure divides by whole seconds).
  printf '%-11s %6s %8s\n' "$name" "$(awk -v u="${units:-0}" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.0f", u / (e - s) }')" "$units"
done
