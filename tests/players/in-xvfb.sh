#!/usr/bin/env bash
# in-xvfb.sh COMMAND...: runs the command with DISPLAY set to an X server of
# its own (Xvfb, on a display it picks itself), a private XDG_RUNTIME_DIR and
# SDL's dummy audio driver, then ends the server. Exits with the command's status.
set -u
runtime=$(mktemp -d)
chmod 700 "$runtime"
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$runtime/display" 2>"$runtime/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.05
done
if [ ! -s "$runtime/display" ]; then
  echo "in-xvfb.sh: Xvfb did not start:" >&2
  cat "$runtime/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  rm -rf "$runtime"
  exit 125
fi
DISPLAY=:$(head -n 1 "$runtime/display") XDG_RUNTIME_DIR=$runtime SDL_AUDIODRIVER=dummy "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$runtime"
exit $status
