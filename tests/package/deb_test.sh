#!/usr/bin/env bash
# Builds the Debian packages of the build tree with cpack, has lintian check
# them, unpacks them with dpkg -x into a scratch root and tries what they
# hold there: the converter package needs no Qt, its tallisk-convert
# converts the example and says the package's version, the manual pages
# render, the completion completes, the desktop entry and the metainfo
# validate, and the AVR player builds from the unpacked tree into a folder of
# its own.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR CPACK GUI   (GUI 1: the desktop program was built)
set -euo pipefail
build=$1 source=$2 cpack=$3 gui=$4
missing=()
for tool in lintian:lintian man:man-db avr-gcc:gcc-avr; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [[ $gui == 1 ]]; then
  command -v desktop-file-validate >/dev/null || missing+=(desktop-file-utils)
  command -v appstreamcli >/dev/null || missing+=(appstream)
fi
[[ -e /usr/lib/avr/include/avr/io.h ]] || missing+=(avr-libc)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIP: missing Debian packages: ${missing[*]}"
  exit 77
fi
[[ -e $build/package/docs/tallisk-convert.1.gz ]] ||
  { echo "SKIP: no manual pages were made: pandoc is missing (Debian package pandoc)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
convert_deb=$(ls "$work"/deb/tallisk-convert_*.deb)
debs=("$convert_deb")
if [[ $gui == 1 ]]; then
  desktop_deb=$(ls "$work"/deb/tallisk_*.deb)
  debs+=("$desktop_deb")
fi

# lintian: no error and no warning (informational tags are left to read).
lintian --fail-on error,warning "${debs[@]}" > "$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian found errors or warnings"; }

# The converter's package: no Qt among its dependencies; the C and C++
# runtime libraries found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$convert_deb" Depends)
version=$(dpkg-deb -f "$convert_deb" Version)
grep -Eiq 'qt|qscintilla|x11' <<<"$depends" && fail "tallisk-convert depends on Qt: $depends"
grep -Eq 'libc6.*libstdc\+\+6' <<<"$depends" || fail "tallisk-convert: no C/C++ runtime in: $depends"
if [[ $gui == 1 ]]; then
  desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
  grep -Fq "tallisk-convert (= $version)" <<<"$desktop_depends" || fail "tallisk does not depend on tallisk-convert: $desktop_depends"
  grep -q 'libqt6widgets6' <<<"$desktop_depends" || fail "tallisk: no Qt in: $desktop_depends"
fi

root=$work/root
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
expected=(usr/bin/tallisk-convert usr/lib/cmake/Tallisk/TalliskConfig.cmake
  usr/share/tallisk/players/c/tallisk_play.h usr/share/tallisk/players/avr/player.c
  usr/share/man/man1/tallisk-convert.1.gz usr/share/bash-completion/completions/tallisk-convert
  usr/share/zsh/vendor-completions/_tallisk-convert usr/share/fish/vendor_completions.d/tallisk-convert.fish
  usr/share/doc/tallisk-convert/copyright usr/share/doc/tallisk-convert/changelog.gz)
[[ $gui == 1 ]] && expected+=(usr/bin/tallisk usr/share/applications/tallisk.desktop
  usr/share/icons/hicolor/16x16/apps/tallisk.png usr/share/icons/hicolor/32x32/apps/tallisk.png
  usr/share/man/man1/tallisk.1.gz usr/share/metainfo/org.tallisk.tallisk.metainfo.xml
  usr/lib/tallisk/modules/libtallisk_audio.so usr/share/doc/tallisk/copyright)
for f in "${expected[@]}"; do
  [[ -e $root/$f ]] || fail "missing from the packages: $f"
done

# The unpacked converter converts as the built one does and says the
# package's version.
"$root/usr/bin/tallisk-convert" "$source/examples/melody.mid" > "$work/melody.c"
"$build/cli/tallisk-convert" "$source/examples/melody.mid" | cmp - "$work/melody.c"
[[ $("$root/usr/bin/tallisk-convert" --version) == "tallisk-convert $version" ]] ||
  fail "tallisk-convert --version says '$("$root/usr/bin/tallisk-convert" --version)', the package $version"

# The manual pages render without a warning and name their program.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
  name=$(basename "$page" .1.gz)
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^       $name - " || fail "$page has no NAME line for $name"
done

# The installed completion completes --pro to --progmem.
completed=$(bash -c 'shopt -s extglob; source "$1"; COMP_WORDS=(tallisk-convert --pro); COMP_CWORD=1
  _tallisk_convert; echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/tallisk-convert")
[[ $completed == --progmem ]] || fail "the completion of --pro: '$completed'"

if [[ $gui == 1 ]]; then
  desktop-file-validate "$root/usr/share/applications/tallisk.desktop"
  grep -qx 'MimeType=audio/midi;audio/x-midi;' "$root/usr/share/applications/tallisk.desktop" ||
    fail "the desktop entry declares no MIDI types"
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.tallisk.tallisk.metainfo.xml" > "$work/appstream" ||
    { cat "$work/appstream"; fail "the metainfo does not validate"; }
fi

# The AVR player, built from the unpacked tree by a user in a folder of
# their own: the ELF lands there, and the unpacked tree is left as it was.
mkdir "$work/game"
"$root/usr/bin/tallisk-convert" -o "$work/game/song.c" "$source/examples/melody.mid"
touch "$work/unpacked"
(cd "$work/game" && make -s -C "$root/usr/share/tallisk/players/avr" SONG="$work/game/song.c") \
  > "$work/make" 2>&1 || { cat "$work/make"; fail "the AVR player did not build from the unpacked tree"; }
elf=$(find "$work/game" -name '*.elf')
[[ -n $elf && -s $elf ]] || fail "no player under $work/game: $(find "$work/game")"
written=$(find "$root" -newer "$work/unpacked" -type f)
[[ -z $written ]] || fail "building the player wrote into the unpacked tree: $written"

echo "package: $(cd "$work/deb" && ls ./*.deb | tr '\n' ' ')pass lintian, unpack and work"
