#!/usr/bin/env bash
# Start-up benchmark under Xvfb: time from process start to the first paint of
# the main window, and peak resident memory, for the program and for the floor
# program, over RUNS runs each (alternating); then, given VIEW_BENCH, the
# view's timings on the same display. Prints Markdown tables.
# Usage: run-startup.sh PROGRAM FLOOR [VIEW_BENCH]   (RUNS=15 by default)
set -euo pipefail
program=$1
floor=$2
view_bench=${3:-}
runs=${RUNS:-15}

for tool in Xvfb /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run-startup.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# run PROGRAM: prints "MILLISECONDS KILOBYTES" for one start.
run() {
  local start paint
  start=$(date +%s%N)
  env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    DISPLAY=":$display" TALLISK_STARTUP_PROBE=exit \
    /usr/bin/time -f '%M' -o "$work/rss" "$1" 2>"$work/err" >/dev/null
  paint=$(sed -n 's/^first-paint-ns //p' "$work/err")
  [ -n "$paint" ] || { echo "no first paint from $1" >&2; cat "$work/err" >&2; exit 1; }
  echo "$(( (paint - start) / 1000 )) $(cat "$work/rss")"
}

# Warm the caches once for each.
run "$program" >/dev/null
run "$floor" >/dev/null
: >"$work/program.txt"
: >"$work/floor.txt"
for _ in $(seq "$runs"); do
  run "$program" >>"$work/program.txt"
  run "$floor" >>"$work/floor.txt"
done

# stats FILE COLUMN: median min max
stats() { sort -n -k"$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {printf "%s %s %s\n", v[int((NR+1)/2)], v[1], v[NR]}'; }
read -r pm pmin pmax < <(stats "$work/program.txt" 1)
read -r fm fmin fmax < <(stats "$work/floor.txt" 1)
read -r pr _ _ < <(stats "$work/program.txt" 2)
read -r fr _ _ < <(stats "$work/floor.txt" 2)
ms() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "Start to first paint under Xvfb, $runs runs each (median, min-max), and peak RSS (median):"
echo
echo "| program | first paint ms | min-max ms | peak RSS KiB |"
echo "|---|---|---|---|"
echo "| tallisk | $(ms "$pm") | $(ms "$pmin")-$(ms "$pmax") | $pr |"
echo "| floor | $(ms "$fm") | $(ms "$fmin")-$(ms "$fmax") | $fr |"
echo "| ratio | $(ratio "$pm" "$fm") | | $(ratio "$pr" "$fr") |"

if [ -n "$view_bench" ]; then
  echo
  env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$display" "$view_bench" 5
fi
