#!/usr/bin/env bash
# Builds the Debian package of the build tree, unpacks it into a scratch root
# with dpkg -x and runs the unpacked tallisk-convert on the example.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR CPACK
set -euo pipefail
build=$1 source=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(ls "$work"/deb/*.deb)
dpkg-deb --info "$deb" > "$work/info"
grep -q '^ Package: tallisk$' "$work/info"
# dpkg-shlibdeps found the C and C++ runtime libraries.
grep -Eq '^ Depends:.*libc6.*libstdc\+\+6' "$work/info" || { cat "$work/info"; exit 1; }

dpkg -x "$deb" "$work/root"
for f in usr/bin/tallisk-convert usr/share/applications/tallisk.desktop \
  usr/share/icons/hicolor/32x32/apps/tallisk.png usr/lib/cmake/Tallisk/TalliskConfig.cmake \
  usr/share/tallisk/players/c/tallisk_play.h usr/share/tallisk/players/avr/player.c; do
  [[ -e $work/root/$f ]] || { echo "missing from the package: $f"; exit 1; }
done
if [[ -e $build/app/tallisk || -e $build/tallisk ]]; then
  [[ -x $work/root/usr/bin/tallisk ]] || { echo "missing from the package: usr/bin/tallisk"; exit 1; }
fi

"$work/root/usr/bin/tallisk-convert" "$source/examples/melody.mid" > "$work/melody.c"
"$build/cli/tallisk-convert" "$source/examples/melody.mid" | cmp - "$work/melody.c"
echo "package: $(basename "$deb") unpacks and converts the example"
