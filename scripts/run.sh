#!/usr/bin/env bash
# Installs what is needed, builds Tallisk and starts the desktop program.
# Arguments are passed to the program (a file to open as text).
# Without a display it says so and converts the example with tallisk-convert.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset dev >/dev/null
# The completions and the manual pages too, so that `cmake --install build/dev`
# finds everything it installs.
cmake --build --preset dev -j "$(nproc)" --target tallisk tallisk-convert tallisk_completion tallisk_package_docs

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/dev/app/tallisk "$@"
fi

cat >&2 <<MSG
No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop
program cannot open its window. Here is the command-line converter instead:

  build/dev/cli/tallisk-convert examples/melody.mid

MSG
exec build/dev/cli/tallisk-convert examples/melody.mid
