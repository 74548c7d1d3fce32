// MIDI bytes for the browser tests, written by hand as in examples/make_examples.py.

export function vlq(value) {
  const out = [value & 0x7f];
  value = Math.floor(value / 128);
  while (value) {
    out.unshift(0x80 | (value & 0x7f));
    value = Math.floor(value / 128);
  }
  return out;
}

const be32 = (n) => [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
const be16 = (n) => [(n >>> 8) & 0xff, n & 0xff];
const ascii = (s) => [...s].map((c) => c.charCodeAt(0));

export function header(format, tracks, division) {
  return Uint8Array.from([...ascii('MThd'), ...be32(6), ...be16(format), ...be16(tracks), ...be16(division)]);
}

// events: [tick, [bytes]] pairs in time order; the end of track is added
// unless endOfTrack is false.
export function track(events, endOfTrack = true) {
  const body = [];
  let now = 0;
  for (const [tick, data] of events) {
    body.push(...vlq(tick - now), ...data);
    now = tick;
  }
  if (endOfTrack)
    body.push(0x00, 0xff, 0x2f, 0x00);
  return Uint8Array.from([...ascii('MTrk'), ...be32(body.length), ...body]);
}

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export const tempo = (us) => [0xff, 0x51, 0x03, (us >> 16) & 0xff, (us >> 8) & 0xff, us & 0xff];

// [key, ticks] pairs, key 0 a rest, as note events on channel 0.
export function notes(melody, { start = 0, gap = 0, channel = 0 } = {}) {
  const events = [];
  let now = start;
  for (const [key, length] of melody) {
    if (key) {
      events.push([now, [0x90 | channel, key, 100]]);
      events.push([now + length - gap, [0x80 | channel, key, 64]]);
    }
    now += length;
  }
  return events;
}

// A file of about `megabytes` million bytes: one track of controller
// events under running status, as the benchmark's file is made, with a
// few notes at its start so that it writes an array.
export function controllerFile(megabytes) {
  const size = megabytes * 1000 * 1000;
  const head = concat(header(0, 1, 96));
  const prefix = [0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xb0, 7, 100];
  const events = size - head.length - 8 - prefix.length - 4;
  const count = Math.floor(events / 3);
  const bodyLength = prefix.length + count * 3 + 4;
  const out = new Uint8Array(head.length + 8 + bodyLength);
  out.set(head, 0);
  out.set([...ascii('MTrk'), ...be32(bodyLength)], head.length);
  let at = head.length + 8;
  out.set(prefix, at);
  at += prefix.length;
  for (let i = 0; i < count; ++i, at += 3) {
    out[at] = 0x01;
    out[at + 1] = 7;
    out[at + 2] = i & 0x7f;
  }
  out.set([0x00, 0xff, 0x2f, 0x00], at);
  return out;
}
