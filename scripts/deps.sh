#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tallisk need.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config time
  # libraries
  qt6-base-dev libqscintilla2-qt6-dev libsndfile1-dev qt6-multimedia-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick sox
  midicsv openttd-openmsx hyperfine planetblupi-music-midi
  # Play's real-window test: a sound server of its own and its recorder
  pulseaudio pulseaudio-utils
  # players/ and their device tests (label device): the AVR toolchain, the
  # simulated ATmega328P, the Arduino core and the other small-target compilers;
  # each test skips and names the package when one is missing
  make gcc-avr avr-libc simavr libsimavr-dev
  arduino-builder arduino-ctags arduino-core-avr
  sdcc cc65 gcc-arm-none-eabi libnewlib-arm-none-eabi
  # the console players' proofs: the NES emulator (run under xvfb) and the
  # Game Boy emulator's library
  fceux libmgba-dev
  # drawing the icons (res/make-icons.sh)
  librsvg2-bin
  # the layer check (scripts/check-layers.py): readelf and nm
  python3 binutils
  # the manual pages (made from docs/ with pandoc) and the Debian packages'
  # test (label package): lintian, the desktop entry's and the metainfo's
  # validators, man to render the pages
  pandoc lintian appstream desktop-file-utils man-db
  # the zsh and fish completion's test
  zsh fish
  # the browser page (preset web) and its tests (tests/web): emscripten builds
  # the WebAssembly, chromium runs the page, node runs the tests; npm, which
  # installs playwright-core, comes with this image's nodejs (with Debian's
  # own nodejs it is the package npm)
  emscripten chromium nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
