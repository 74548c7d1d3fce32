#!/usr/bin/env bash
# Times whole processes side by side on the same generated files, in one run:
#   cat FILE > /dev/null             the floor: reading the file and nothing else
#   tallisk-convert FILE > /dev/null the converter
#   midicsv FILE > /dev/null         a peer MIDI parser (Debian package midicsv)
# and their peak resident memory (GNU time). Prints a Markdown table.
# Usage: bench/compare.sh [RUNS]   (5 runs each unless told; the median counts)
# Builds the bench preset first when its programs are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-5}
build=${TALLISK_BENCH_BUILD:-$root/build/bench}
convert=$build/cli/tallisk-convert
generate=$build/bench/tallisk-make-bench-midi

if [[ ! -x $convert || ! -x $generate ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tallisk-convert tallisk-make-bench-midi >/dev/null
fi
for tool in midicsv /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh needs $tool (apt-get install -y midicsv time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" "$work/controllers.mid" 100
"$generate" "$work/longest-catch-up.mid" --longest-catch-up
cp "$root/fuzz/corpus/quarter-note.mid" "$work/quarter-note.mid"

# Median wall time in seconds of RUNS runs of a command, output thrown away.
median_seconds() {
  local times=() start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'
}

# Peak resident set size in KiB of one run.
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null
  cat "$work/rss"
}

size_of() { stat -c %s "$1"; }

printf '| file | program | input bytes | output bytes | median s | input MB/s | output MB/s | peak RSS MiB |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|\n'
row() {
  local file=$1 name=$2; shift 2
  local input output seconds rss
  input=$(size_of "$file")
  output=$("$@" | wc -c)
  seconds=$(median_seconds "$@")
  rss=$(peak_kib "$@")
  # Rates only for amounts where the start of a process does not dominate.
  awk -v f="$(basename "$file")" -v n="$name" -v i="$input" -v o="$output" -v s="$seconds" -v r="$rss" 'BEGIN {
    ir = i >= 1e6 ? sprintf("%.0f", i / 1e6 / s) : "-"
    or = o >= 1e6 ? sprintf("%.0f", o / 1e6 / s) : "-"
    printf "| %s | %s | %d | %d | %.4f | %s | %s | %.1f |\n", f, n, i, o, s, ir, or, r / 1024 }'
}

for file in "$work/controllers.mid" "$work/longest-catch-up.mid" "$work/quarter-note.mid"; do
  row "$file" cat cat "$file"
  row "$file" tallisk-convert "$convert" "$file"
  row "$file" midicsv midicsv "$file"
done
