#!/usr/bin/env bash
# Play under Xvfb through a real sound server: starts PulseAudio of its own
# with a null sink, imports a MIDI file through the real file dialog, presses
# F5 and records the sink's monitor with parec. The recording must not be
# silent, and its pitch must be the first entry's key within 2 %. Prints the
# time from F5 to the first sound.
# Usage: play.sh TALLISK MIDI_FILE FIRST_KEY OUTPUT_DIR
# Exits 77 (skipped) when Xvfb, xdotool, PulseAudio or parec is missing.
set -euo pipefail
tallisk=$1
midi=$2
first_key=$3
out=$4

for tool in Xvfb xdotool pulseaudio parec python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

pulse_pid=
app_pid=
parec_pid=
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
pid_names+=(pulse_pid app_pid parec_pid)
now() { date +%s.%N; }
# bytes FILE: its size; grown FILE BYTES: it holds at least BYTES.
bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }
grown() { [ "$(bytes "$1")" -ge "$2" ]; }
# A second of the recordings (mono s16le at 44100 Hz).
second=88200
# playing / silent: the program has a stream on the sound server, or none.
playing() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
silent() { ! playing; }
# quit: Alt+F, X; the program must end. Sets status to its exit status.
quit() {
  menu_file x
  wait_for 10 bash -c "! kill -0 $app_pid" || fail "the program did not end after Alt+F, X"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}

# The sound server: a null sink at the preview's rate, reached through a
# socket of this test only (as root PulseAudio runs only with -n and an
# explicit native protocol).
socket="$XDG_RUNTIME_DIR/pa.sock"
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=tallisk_test rate=44100 channels=1 format=s16le" \
  --load="module-native-protocol-unix socket=$socket auth-anonymous=1" >"$out/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$socket"
wait_for 10 pactl info || fail "PulseAudio did not start"
pactl set-default-sink tallisk_test >/dev/null 2>&1 || true
echo "ok: PulseAudio with a null sink"

"$tallisk" >"$out/tallisk.log" 2>&1 &
app_pid=$!
wait_for 20 window_named "Untitled - tallisk" || fail "no window named 'Untitled - tallisk'"
focus_on "Untitled - tallisk"

# File > Import Midi.
open_import_dialog
xdotool key ctrl+a
xdotool type --delay 10 "$midi"
xdotool key Return
wait_for 10 no_window_named "Open" || fail "the file dialog did not close"
focus_on "Untitled - tallisk"
echo "ok: imported $midi"

# Qt Multimedia is not loaded before the first Play.
grep -q libQt6Multimedia "/proc/$app_pid/maps" && fail "Qt Multimedia was loaded before the first Play"

# Record from a second before F5 until two seconds after it.
recording="$out/recording.raw"
parec --latency-msec=20 -d tallisk_test.monitor --format=s16le --rate=44100 --channels=1 >"$recording" 2>"$out/parec.log" &
parec_pid=$!
wait_for 10 grown "$recording" 1 || fail "parec records nothing"
f5_at=$(now)
xdotool key F5
# Two seconds from F5 on.
wait_for 20 grown "$recording" $(($(bytes "$recording") + 2 * second)) || fail "parec stopped recording"
kill -INT "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
parec_pid=
stopped_at=$(now)
grep -q libQt6Multimedia "/proc/$app_pid/maps" || fail "Play did not load Qt Multimedia"
# The melody lasts 9.6 s: Esc stops it, and the sink falls silent. (parec
# needs about a second before it records, so it starts well before Esc.)
quiet="$out/after-esc.raw"
parec --latency-msec=20 -d tallisk_test.monitor --format=s16le --rate=44100 --channels=1 >"$quiet" 2>/dev/null &
parec_pid=$!
wait_for 10 grown "$quiet" $((second / 2)) || fail "parec records nothing"
xdotool key Escape
wait_for 10 silent || fail "Esc left the stream on the sound server"
# A second and a half after Esc.
wait_for 20 grown "$quiet" $(($(bytes "$quiet") + 3 * second / 2)) || fail "parec stopped recording"
kill -INT "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
parec_pid=
kill -0 "$app_pid" 2>/dev/null || fail "the program ended while playing"
python3 - "$quiet" <<'PY' || fail "the sound went on after Esc"
import struct, sys
data = open(sys.argv[1], 'rb').read()
samples = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
# The last 0.6 s: well after Esc and what the server still held.
tail = samples[-26460:]
if len(tail) < 26460:
    sys.exit('only %d samples recorded' % len(samples))
peak = max(abs(s) for s in tail)
if peak > 1000:
    sys.exit('peak %d after Esc' % peak)
print('ok: silent after Esc')
PY
# F5 plays again, F5 stops.
xdotool key F5
wait_for 10 playing || fail "F5 did not play again"
xdotool key F5
wait_for 10 silent || fail "F5 did not stop"

python3 - "$recording" "$first_key" "$f5_at" "$stopped_at" <<'PY' || fail "the recording is not the first entry's tone"
import struct, sys
path, key, f5_at, stopped_at = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
data = open(path, 'rb').read()
samples = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
rate = 44100
if len(samples) < rate:
    sys.exit('only %d samples recorded' % len(samples))
onset = next((i for i, s in enumerate(samples) if abs(s) > 1000), None)
if onset is None:
    sys.exit('the recording is silent (peak %d)' % max(abs(s) for s in samples))
# Half a second of the first tone, past its first period: the times of its
# rising crossings, interpolated, give the period.
window = samples[onset + 200: onset + 200 + rate // 2]
rises = [i - s / (window[i + 1] - s)
         for i, s in enumerate(window[:-1]) if s < 0 <= window[i + 1]]
if len(rises) < 10:
    sys.exit('too few periods in the first tone: %d' % len(rises))
measured = (len(rises) - 1) * rate / (rises[-1] - rises[0])
expected = 440 * 2 ** ((key - 69) / 12)
error = abs(measured - expected) / expected
print('ok: fundamental %.2f Hz, key %d is %.2f Hz (%.2f %% off)' % (measured, key, expected, 100 * error))
# The recording's first sample came len(samples)/rate before parec stopped.
started = stopped_at - len(samples) / rate
print('ok: F5 to the first sound: %.0f ms' % (1000 * (started + onset / rate - f5_at)))
if error > 0.02:
    sys.exit('the fundamental is %.2f Hz, not %.2f Hz' % (measured, expected))
PY

quit
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok: Play through PulseAudio"

# A short text opened as a file plays to its end: the program stops by
# itself, plays it again on F5, and ends cleanly.
short="$out/short.c"
printf 'const char Track0[]={69,0,69};\r\nconst int TrackLength0[]={3};\r\n' >"$short"
"$tallisk" "$short" >"$out/tallisk-short.log" 2>&1 &
app_pid=$!
wait_for 20 window_named "short.c - tallisk" || fail "no window named 'short.c - tallisk'"
focus_on "short.c - tallisk"
for round in first second; do
  xdotool key F5
  wait_for 10 playing || fail "F5 did not play the short text ($round time)"
  wait_for 10 silent || fail "the short text did not stop at its end ($round time)"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the sound did"
done
quit
[ "$status" -eq 0 ] || { sed 's/^/tallisk: /' "$out/tallisk-short.log" >&2; fail "exit status $status after a text played to its end"; }
echo "ok: a text played to its end, twice"
