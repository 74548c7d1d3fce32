#!/usr/bin/env python3
"""Writes the example MIDI files of this folder. Run it from anywhere; the
files land next to this script. Every byte is written here, by hand."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) pairs in time order; the end of track is added."""
    body = b""
    now = 0
    for tick, data in events:
        body += vlq(tick - now) + data
        now = tick
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def tempo(us_per_quarter):
    return b"\xff\x51\x03" + us_per_quarter.to_bytes(3, "big")


def notes(channel, melody, start=0, gap=0):
    """melody: (key, ticks) pairs; key 0 is a rest. Returns note events."""
    events = []
    now = start
    for key, length in melody:
        if key:
            events.append((now, bytes([0x90 | channel, key, 100])))
            events.append((now + length - gap, bytes([0x80 | channel, key, 64])))
        now += length
    return events


def smf(fmt, division, tracks):
    header = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    return header + b"".join(tracks)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


Q = 96  # ticks per quarter note

# melody.mid: a tempo track (100 beats per minute, 4/4) and one melody of two bars.
melody = [(64, Q), (64, Q), (65, Q), (67, Q), (67, Q), (65, Q), (64, Q), (62, Q),
          (60, Q), (60, Q), (62, Q), (64, Q), (64, Q * 3 // 2), (62, Q // 2), (62, Q * 2)]
write("melody.mid", smf(1, Q, [
    track([(0, tempo(600000)), (0, b"\xff\x58\x04\x04\x02\x18\x08")]),
    track(notes(0, melody, gap=8)),
]))

# duet.mid: what the grid keeps and drops. A tempo track that starts at 120
# beats per minute and changes twice; a melody with a grace note too short for
# the quarter-beat grid and a closing chord; and a bass line with a leading rest.
lead = [(72, Q), (71, Q // 2), (69, Q // 2), (67, Q), (0, Q), (69, Q), (71, Q), (72, Q * 2)]
lead_events = notes(0, lead, gap=4)
# A grace note of 8 ticks that falls between two steps.
lead_events.append((Q * 3 + 30, b"\x90\x4a\x50"))
lead_events.append((Q * 3 + 38, b"\x80\x4a\x40"))
# The closing chord: the second key cuts the first short.
lead_events.append((Q * 8, b"\x90\x48\x64"))
lead_events.append((Q * 8, b"\x90\x4c\x64"))
lead_events.append((Q * 9, b"\x80\x48\x40"))
lead_events.append((Q * 9, b"\x80\x4c\x40"))
lead_events.sort(key=lambda e: e[0])
bass = [(0, Q * 2), (48, Q * 2), (43, Q * 2), (48, Q * 2), (36, Q)]
write("duet.mid", smf(1, Q, [
    track([(0, tempo(500000)), (Q * 4, tempo(600000)), (Q * 8, tempo(750000))]),
    track(lead_events),
    track(notes(1, bass, gap=4)),
]))
