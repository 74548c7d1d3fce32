#!/usr/bin/env bash
# The one real-window test: drives the built program under Xvfb with xdotool
# as a person would. Type a line and start an import over it: answer No to
# the save question and Esc in the file dialog, and the line, its undo step
# and the caption must still be there. Then import a MIDI file through the
# real file dialog (a pattern typed first, then the name without its
# extension), save it with Save As, compare the saved file with
# tallisk-convert's output, watch the CAP pane follow Caps Lock, and leave
# with Alt+F, X.
# Usage: real-window.sh TALLISK TALLISK_CONVERT MIDI_FILE OUTPUT_DIR
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
tallisk=$1
convert_tool=$2
midi=$3
out=$4

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
have_import=true
command -v import >/dev/null && command -v compare >/dev/null || have_import=false

app_pid=
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
pid_names+=(app_pid)

# save_as PATH: File > Save As (Alt+F, A), the name typed over the proposed
# one, Return.
save_as() {
  menu_file a
  wait_for 10 window_named "Save As" || fail "the Save As dialog did not open"
  focus_on "Save As"
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Return
}

"$tallisk" >"$out/tallisk.log" 2>&1 &
app_pid=$!
wait_for 20 window_named "Untitled - tallisk" || fail "no window named 'Untitled - tallisk'"
echo "ok: window 'Untitled - tallisk'"
focus_on "Untitled - tallisk"

# Unsaved text, then File > Import Midi: the save question comes first. No,
# then Esc in the file dialog: nothing may change.
xdotool type --delay 20 "kept"
menu_file Return
wait_for 10 focused "tallisk" || fail "no save question before the import over unsaved text"
xdotool key n
wait_for 10 window_named "Open" || fail "the import's file dialog did not open after No"
focus_on "Open"
xdotool key Escape
wait_for 10 no_window_named "Open" || fail "Esc did not close the import's file dialog"
focus_on "Untitled - tallisk"
window_named "Untitled - tallisk" >/dev/null || fail "the caption changed after a cancelled import"
echo "ok: No, then Esc in the import's dialog"
# The text is still there: Save As writes it. Its undo step too: Ctrl+Z
# takes the typing back and Ctrl+S writes the empty text.
kept="$out/kept.txt"
save_as "$kept"
wait_for 10 window_named "kept.txt - tallisk" || fail "the caption does not name kept.txt"
[ "$(cat "$kept")" = "kept" ] || fail "the typed text did not survive the cancelled import: '$(cat "$kept")'"
focus_on "kept.txt - tallisk"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for 10 test ! -s "$kept" || fail "Ctrl+Z after the cancelled import did not take the typing back"
echo "ok: text, undo step and caption kept"
wait_for 10 window_named "kept.txt - tallisk" || fail "the caption does not name kept.txt after Ctrl+S"

# File > Import Midi: Alt+F opens the menu on its first item.
open_import_dialog
# A pattern filters and keeps the dialog open; the name without its
# extension finds the file.
xdotool key ctrl+a
xdotool type --delay 10 "$(dirname "$midi")/*.mid"
xdotool key Return
# A wrong close would come at once: the time it is given, not a wait.
sleep 0.8
window_named "Open" >/dev/null || fail "a typed pattern closed the file dialog"
xdotool key ctrl+a
xdotool type --delay 10 "${midi%.mid}"
xdotool key Return
wait_for 10 no_window_named "Open" || fail "the file dialog did not close"
echo "ok: imported $midi, typed without its extension"
focus_on "kept.txt - tallisk"

# File > Save As to a new file.
saved="$out/saved.c"
rm -f "$saved"
save_as "$saved"
wait_for 10 window_named "saved.c - tallisk" || fail "the caption does not name the saved file"
echo "ok: caption 'saved.c - tallisk'"

"$convert_tool" "$midi" >"$out/expected.c"
cmp "$saved" "$out/expected.c" || fail "the saved file differs from tallisk-convert's output"
echo "ok: saved file is byte-identical to tallisk-convert's output"

# Caps Lock: the CAP pane shows it. The status bar's strip is compared with
# Caps Lock off, on and off again.
main=$(window_named "saved.c - tallisk" | head -n 1)
if $have_import; then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  strip="${WIDTH}x24+${X}+$((Y + HEIGHT - 24))"
  # shot FILE: the strip now; differs A B: the two strips are not the same.
  shot() { import -window root -crop "$strip" "$1"; }
  differs() {
    local n
    n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [ "${n%% *}" != "0" ]
  }
  now="$work/strip-now.png"
  # The strip as it settles after the save, then as Caps Lock changes it.
  shot "$out/caps-off.png"
  settled() { shot "$now" && ! differs "$out/caps-off.png" "$now" || { cp "$now" "$out/caps-off.png"; false; }; }
  wait_for 10 settled || fail "the status bar did not settle after the save"
  xdotool key Caps_Lock
  caps_on() { shot "$now" && differs "$out/caps-off.png" "$now"; }
  wait_for 10 caps_on || fail "the status bar did not change with Caps Lock on"
  cp "$now" "$out/caps-on.png"
  import -window root "$out/caps-on-window.png"
  xdotool key Caps_Lock
  caps_off() { shot "$now" && ! differs "$out/caps-off.png" "$now"; }
  wait_for 10 caps_off || fail "the status bar did not return when Caps Lock went off"
  echo "ok: CAP pane follows Caps Lock (screenshot: $out/caps-on-window.png)"
else
  echo "note: ImageMagick is missing, the CAP pane is not checked"
fi

# Alt+F, X: nothing is modified, so no question; the program ends with 0.
menu_file x
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  window_named "tallisk" >/dev/null 2>&1 && fail "a save question appeared"
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Alt+F, X"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok: Alt+F, X ended the program with status 0"
