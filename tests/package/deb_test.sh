#!/usr/bin/env bash
# Builds the Debian package of the build tree, unpacks it into a scratch root
# with dpkg -x and runs the unpacked tallisk-convert on the example.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR CPACK GUI   (GUI 1: the desktop program was built)
set -euo pipefail
build=$1 source=$2 cpack=$3 gui=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(ls "$work"/deb/*.deb)
dpkg-deb --info "$deb" > "$work/info"
grep -q '^ Package: tallisk$' "$work/info"
# dpkg-shlibdeps found the C and C++ runtime libraries.
grep -Eq '^ Depends:.*libc6.*libstdc\+\+6' "$work/info" || { cat "$work/info"; exit 1; }

dpkg -x "$deb" "$work/root"
expected=(usr/bin/tallisk-convert usr/lib/cmake/Tallisk/TalliskConfig.cmake
  usr/share/tallisk/players/c/tallisk_play.h usr/share/tallisk/players/avr/player.c)
if [[ $gui == 1 ]]; then
  expected+=(usr/bin/tallisk usr/share/applications/tallisk.desktop
    usr/share/icons/hicolor/16x16/apps/tallisk.png usr/share/icons/hicolor/32x32/apps/tallisk.png)
  # The desktop program's Qt libraries are among the dependencies.
  grep -Eq '^ Depends:.*libqt6widgets6' "$work/info" || { cat "$work/info"; exit 1; }
fi
for f in "${expected[@]}"; do
  [[ -e $work/root/$f ]] || { echo "missing from the package: $f"; exit 1; }
done

"$work/root/usr/bin/tallisk-convert" "$source/examples/melody.mid" > "$work/melody.c"
"$build/cli/tallisk-convert" "$source/examples/melody.mid" | cmp - "$work/melody.c"
echo "package: $(basename "$deb") unpacks and converts the example"
