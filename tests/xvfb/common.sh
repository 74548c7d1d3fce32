# shellcheck shell=bash
# Start-up shared by the Xvfb tests, sourced after each has set $out (its
# output folder, made afresh) and checked its tools. Sets $work (a scratch
# folder removed at exit), starts an X server of its own on a display it
# picks itself, and gives the test a private home without a desktop theme
# (its native file dialog is not Qt's).
#
# The test names the variables holding the pids to end at exit in
# pid_names, in the order it starts them; the last started is ended first.
# A pid set back to empty is not touched. A test may set have_import=true for
# a screenshot of the failure.

rm -rf "${out:?}"
mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid=
pid_names=(xvfb_pid)
cleanup() {
  local i pid
  for ((i = ${#pid_names[@]} - 1; i >= 0; i--)); do
    pid=${!pid_names[i]:-}
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  # A server writes into the runtime folder until it has gone.
  for ((i = ${#pid_names[@]} - 1; i >= 0; i--)); do
    pid=${!pid_names[i]:-}
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if ${have_import:-false} && [ -n "${DISPLAY:-}" ]; then import -window root "$out/failure.png" 2>/dev/null || true; fi
  [ -f "$out/tallisk.log" ] && sed 's/^/tallisk: /' "$out/tallisk.log" >&2
  [ -f "$out/pulse.log" ] && tail -n 20 "$out/pulse.log" | sed 's/^/pulseaudio: /' >&2
  exit 1
}

# wait_for SECONDS COMMAND...: retries the command every 0.1 s.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
window_named() { xdotool search --onlyvisible --name "^$1\$"; }
no_window_named() { ! window_named "$1"; }
# focused NAME: the window with the keyboard focus is named NAME.
focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }
# focus_on NAME: waits until the window named NAME has the keyboard focus.
focus_on() { wait_for 10 focused "$1" || fail "the window '$1' did not take the keyboard focus"; }
# menu_shown: a menu of the program is open (a mapped override-redirect
# window named after it; its dialogs are not override-redirect).
menu_shown() {
  local w info
  for w in $(xdotool search --onlyvisible --name '^tallisk$' 2>/dev/null) \
    $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = tallisk ] || continue
    info=$(xwininfo -id "$w" 2>/dev/null || true)
    [[ $info == *"Override Redirect State: yes"* && $info == *"Map State: IsViewable"* ]] && return 0
  done
  return 1
}
# menu_file KEY: opens the File menu (Alt+F) and presses KEY in it. A
# window that has only just taken the focus may not hear the first Alt+F;
# one that did not open the menu is sent again.
menu_file() {
  local try
  for try in 1 2 3 4 5; do
    xdotool key --clearmodifiers alt+f
    wait_for 2 menu_shown && break
    [ "$try" = 5 ] && fail "Alt+F did not open the File menu"
  done
  xdotool key "$1"
}
# File > Import Midi (the menu's first item): its file dialog opens.
open_import_dialog() {
  menu_file Return
  wait_for 10 window_named "Open" || fail "the import's file dialog did not open"
  focus_on "Open"
}

# The server chooses a free display and writes its number to fd 3 once it
# accepts clients, so that two tests started at once never take the same
# one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 10 grep -qx '[0-9][0-9]*' "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY || true
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(dirname "$0")/../lsan.supp}
