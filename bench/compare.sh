#!/usr/bin/env bash
# Times whole processes side by side on the same generated files (the
# controller file, the mixed streams of a sequencer, the longest catch-up
# and a quarter note), in one run:
#   cat FILE > /dev/null             the floor: reading the file and nothing else
#   tallisk-convert FILE > /dev/null the converter
#   midicsv FILE > /dev/null         a peer MIDI parser (Debian package midicsv)
# and their peak resident memory (GNU time). Prints a Markdown table.
# The programs take turns within each round of runs, and the share of cat's
# throughput is taken round by round, so that a shared machine's changing
# load falls on all of them alike.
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
"$generate" "$work/mixed.mid" --mixed 100
"$generate" "$work/longest-catch-up.mid" --longest-catch-up
cp "$root/fuzz/corpus/quarter-note.mid" "$work/quarter-note.mid"

declare -A command=([cat]=cat [tallisk-convert]=$convert [midicsv]=midicsv)
programs=(cat tallisk-convert midicsv)

# Times RUNS rounds on one file, output thrown away. In every round each
# program runs once, in turn, so that a change in the machine's load meets
# them alike. Leaves the wall times in nanoseconds in $work/times.NAME.
time_rounds() {
  local file=$1 start end name
  rm -f "$work"/times.*
  for ((i = 0; i < runs; ++i)); do
    for name in "${programs[@]}"; do
      start=$(date +%s%N)
      "${command[$name]}" "$file" > /dev/null
      end=$(date +%s%N)
      echo $((end - start)) >> "$work/times.$name"
    done
  done
}

median_seconds() {
  sort -n "$work/times.$1" | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'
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
  local file=$1 name=$2
  local input output seconds rss
  input=$(size_of "$file")
  output=$("${command[$name]}" "$file" | wc -c)
  seconds=$(median_seconds "$name")
  rss=$(peak_kib "${command[$name]}" "$file")
  # Rates only for amounts where the start of a process does not dominate.
  awk -v f="$(basename "$file")" -v n="$name" -v i="$input" -v o="$output" -v s="$seconds" -v r="$rss" 'BEGIN {
    ir = i >= 1e6 ? sprintf("%.0f", i / 1e6 / s) : "-"
    or = o >= 1e6 ? sprintf("%.0f", o / 1e6 / s) : "-"
    printf "| %s | %s | %d | %d | %.4f | %s | %s | %.1f |\n", f, n, i, o, s, ir, or, r / 1024 }'
}

shares=()
for file in "$work/controllers.mid" "$work/mixed.mid" "$work/longest-catch-up.mid" "$work/quarter-note.mid"; do
  time_rounds "$file"
  for name in "${programs[@]}"; do
    row "$file" "$name"
  done
  if [[ $file == */controllers.mid || $file == */mixed.mid ]]; then
    # The same rounds, each one's throughput against cat's.
    shares+=("$(basename "$file"): $(paste "$work/times.cat" "$work/times.tallisk-convert" | awk '{ print $1 / $2 }' |
      sort -n | awk '{ r[NR] = $1 } END { printf "median %.3f, from %.3f to %.3f", r[int((NR + 1) / 2)], r[1], r[NR] }')")
  fi
done
echo
echo "tallisk-convert's throughput as a share of cat's, per round:"
for share in "${shares[@]}"; do
  echo "- $share"
done
