#!/usr/bin/env bash
# Times the conversion of many real MIDI files three ways, each into an empty
# folder of its own, every output written as -o writes it (replaced whole and
# flushed to disk):
#   loop   one tallisk-convert -o process per file, in a shell loop
#   xargs  the same processes, xargs -P $(nproc) at a time
#   -d     one tallisk-convert -d OUTDIR process for all of them
# The files are the MIDI files that Debian packages (openttd-openmsx and any
# other under /usr/share), copied under distinct names until there are FILES
# of them. Then checks that every output of -d is byte for byte that of its
# single-file conversion, and prints a Markdown table.
# Usage: bench/batch.sh [FILES] [ROUNDS]   (10000 files and 1 round unless told;
#        with several rounds the median counts)
# Builds the bench preset first when its tallisk-convert is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
files=${1:-10000}
rounds=${2:-1}
build=${TALLISK_BENCH_BUILD:-$root/build/bench}
convert=$build/cli/tallisk-convert
jobs=$(nproc)

if [[ ! -x $convert ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tallisk-convert >/dev/null
fi
mapfile -t sources < <(find /usr/share -iname '*.mid' -type f 2>/dev/null | sort)
if ((${#sources[@]} == 0)); then
  echo "batch.sh needs MIDI files under /usr/share (apt-get install -y openttd-openmsx)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
bytes=0
for ((i = 0; i < files; ++i)); do
  src=${sources[i % ${#sources[@]}]}
  name=${src##*/}
  cp "$src" "$work/in/${name%.*}-$i.mid"
done
bytes=$(du -sb "$work/in" | cut -f1)
(cd "$work/in" && ls) > "$work/list"

now() { date +%s%N; }
declare -A times
run_loop() {
  local out=$1 f
  for f in "$work"/in/*.mid; do
    b=${f##*/}
    "$convert" -o "$out/${b%.mid}.c" "$f"
  done
}
run_xargs() {
  local out=$1
  sed "s|^|$work/in/|" "$work/list" |
    xargs -d '\n' -P "$jobs" -I{} sh -c 'b=${1##*/}; exec "$2" -o "$3/${b%.mid}.c" "$1"' sh {} "$convert" "$out"
}
run_batch() {
  sed "s|^|$work/in/|" "$work/list" | "$convert" -d "$1" --files-from -
}

for ((r = 0; r < rounds; ++r)); do
  for way in loop xargs batch; do
    out=$work/out.$way
    rm -rf "$out"
    mkdir "$out"
    sync
    start=$(now)
    "run_$way" "$out"
    end=$(now)
    times[$way]+="$((end - start)) "
  done
done

# Every output of -d is its single-file conversion.
diff -r "$work/out.loop" "$work/out.batch" >/dev/null || { echo "-d wrote other bytes than -o" >&2; exit 1; }
diff -r "$work/out.loop" "$work/out.xargs" >/dev/null || { echo "xargs wrote other bytes than the loop" >&2; exit 1; }
count=$(ls "$work/out.batch" | wc -l)
((count == files)) || { echo "-d wrote $count files of $files" >&2; exit 1; }

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e9 }'; }
loop=$(median "${times[loop]}")
xargs=$(median "${times[xargs]}")
batch=$(median "${times[batch]}")
echo "$files files ($bytes bytes, copies of ${#sources[@]} packaged MIDI files), $jobs processors, median of $rounds"
echo
echo "| way | command | s | files/s | -d is faster by |"
echo "|---|---|---:|---:|---:|"
awk -v n="$files" -v loop="$loop" -v xargs="$xargs" -v batch="$batch" -v jobs="$jobs" 'BEGIN {
  printf "| loop | `for f; do tallisk-convert -o OUT/NAME.c $f; done` | %.3f | %.0f | %.1fx |\n", loop, n / loop, loop / batch
  printf "| xargs | `xargs -P %d` of `tallisk-convert -o` | %.3f | %.0f | %.1fx |\n", jobs, xargs, n / xargs, xargs / batch
  printf "| -d | `tallisk-convert -d OUT --files-from -` | %.3f | %.0f | 1x |\n", batch, n / batch
}'
echo
echo "every output of -d is byte for byte its single-file conversion"
