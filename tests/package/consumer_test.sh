#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds tests/package/consumer
# against it, changes one of its MIDI files and checks that the next build
# converts that file alone.
# Usage: consumer_test.sh BUILD_DIR SOURCE_DIR CMAKE NINJA
set -euo pipefail
build=$1 source=$2 cmake=$3 ninja=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$source/tests/package/consumer" "$work/consumer"
mkdir "$work/consumer/songs"
cp "$source/examples/duet.mid" "$work/consumer/songs/bill-bailey.mid"
cp "$source/examples/melody.mid" "$work/consumer/songs/1up.mid"
cp "$source/examples/melody.mid" "$work/consumer/songs/melody.mid"
cp "$source/examples/melody.mid" "$work/consumer/songs/tune#1.mid"

"$cmake" -S "$work/consumer" -B "$work/out" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
first=$("$cmake" --build "$work/out")
[[ $(grep -c 'Converting' <<<"$first") == 4 ]] || { echo "first build: expected 4 conversions:"; echo "$first"; exit 1; }
"$work/out/songs"

# The arrays are those of the single-file conversion, under their prefixes.
"$work/prefix/bin/tallisk-convert" "$work/consumer/songs/bill-bailey.mid" |
  sed -E 's/\b(Track(Length)?[0-9])/bill_bailey_\1/g' | cmp - "$work/out/tallisk/songs/bill-bailey.c"
# PREFIX and OPTIONS reach the converter.
"$work/prefix/bin/tallisk-convert" --prefix theme_ --transpose 2 --type "unsigned char" \
  "$work/consumer/songs/melody.mid" | cmp - "$work/out/tallisk/songs/melody.c"

# A '#' in a song's name: the arrays keep the name's identifier, the file
# takes '_' for the '#'.
"$work/prefix/bin/tallisk-convert" --prefix tune_1_ "$work/consumer/songs/tune#1.mid" |
  cmp - "$work/out/tallisk/songs/tune_1.c"

# Two songs whose arrays would share names stop the configuration, naming both.
mkdir -p "$work/clash/songs"
cp "$source/examples/melody.mid" "$work/clash/songs/a b.mid"
cp "$source/examples/melody.mid" "$work/clash/songs/a-b.mid"
cat >"$work/clash/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(tallisk_clash LANGUAGES C)
find_package(Tallisk 1 REQUIRED)
add_library(clash STATIC)
tallisk_add_songs(clash FILES "songs/a b.mid" songs/a-b.mid)
END
if clash=$("$cmake" -S "$work/clash" -B "$work/clash-out" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_PREFIX_PATH="$work/prefix" 2>&1); then
  echo "songs whose arrays share names configured:"; echo "$clash"; exit 1
fi
if ! grep -q "songs/a b.mid and songs/a-b.mid would both name their arrays a_b_Track" <<<"$(tr -s ' \n' ' ' <<<"$clash")"; then
  echo "the clash is not named:"; echo "$clash"; exit 1
fi

# Nothing changed: nothing is converted.
again=$("$cmake" --build "$work/out")
if grep -q 'Converting' <<<"$again"; then echo "an unchanged build converted again:"; echo "$again"; exit 1; fi

# One MIDI file changed: that one alone is converted again.
sleep 1
cp "$source/examples/duet.mid" "$work/consumer/songs/1up.mid"
changed=$("$cmake" --build "$work/out")
conversions=$(grep 'Converting' <<<"$changed" || true)
if [[ $(grep -c . <<<"$conversions") != 1 || $conversions != *1up.mid* ]]; then
  echo "after changing 1up.mid, expected its conversion alone:"; echo "$changed"; exit 1
fi
"$work/out/songs"
echo "consumer project: built, and rebuilt only the changed song"
