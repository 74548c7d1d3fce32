#!/bin/sh
# Flash, RAM and the interrupt's share of the processor for players/avr at
# 1, 2 and 4 voices, measured in simavr:
#
#   bench/avr-player.sh BUILD_DIR [SONG.mid]
#
# BUILD_DIR is a build of this repository (tallisk-convert and the device
# tests' tallisk_avr_trace); SONG.mid defaults to city_blues_redfarn.mid of
# the openttd-openmsx package, whose four arrays of 608 entries fit in flash.
# The player's own cost is the ELF's less the arrays it plays; the arrays
# add their bytes to flash, or with const char arrays to RAM, where the
# ATmega328P's 2 KB hold two of these arrays at most (the rows "ram").
set -eu
build=$1
song=${2:-/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/cli/tallisk-convert" --progmem "$song" > "$work/flash.c"
"$build/cli/tallisk-convert" "$song" > "$work/ram.c"
entries=$(grep -o 'TrackLength0\[\]={[0-9]*}' "$work/ram.c" | grep -o '[0-9]*}' | tr -d '}')
printf '%-8s %-6s %12s %12s %14s\n' arrays voices "flash (B)" "RAM (B)" "interrupt"
for where in flash ram; do
  for tracks in 0 0,1 0,1,2,3; do
    [ "$where" = ram ] && [ "$tracks" = 0,1,2,3 ] && continue
    voices=$(echo "$tracks" | tr ',' '\n' | wc -l)
    make -s -C "$top/players/avr" SONG="$work/$where.c" TRACKS=$tracks OUT="$work/out" >/dev/null
    elf="$work/out/tallisk-player.elf"
    text=$(avr-size -A "$elf" | awk '$1 == ".text" { print $2 }')
    data=$(avr-size -A "$elf" | awk '$1 == ".data" { print $2 }')
    bss=$(avr-size -A "$elf" | awk '$1 == ".bss" { print $2 }')
    arrays=$((voices * entries))
    if [ "$where" = flash ]; then flash=$((text - arrays)); ram=$((data + bss)); else flash=$((text + data - arrays)); ram=$((data + bss - arrays)); fi
    share=$("$build/tests/players/tallisk_avr_trace" "$elf" 2 |
      awk '/^busy/ { b = $2 } /^end/ { printf "%.1f %%", 100 * b / $2 }')
    printf '%-8s %-6s %12s %12s %14s\n' "$where" "$voices" "$flash" "$ram" "$share"
  done
done
