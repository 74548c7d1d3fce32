// What the page takes as a MIDI file, and how large a file it takes. The
// converter itself converts any bytes (tallisk-convert writes an empty text
// for a file without chunks); the page refuses such a file with a reason.

// The largest file the page reads: 128 MiB.
export const MAX_BYTES = 128 * 1024 * 1024;

export function describeSize(bytes) {
  if (bytes >= 1024 * 1024)
    return `${(bytes / (1024 * 1024)).toFixed(bytes % (1024 * 1024) ? 1 : 0)} MiB (${bytes} bytes)`;
  return bytes === 1 ? '1 byte' : `${bytes} bytes`;
}

const TAGS = { MThd: [0x4d, 0x54, 0x68, 0x64], MTrk: [0x4d, 0x54, 0x72, 0x6b] };

function tagAt(bytes, i) {
  for (const [name, tag] of Object.entries(TAGS))
    if (bytes[i] === tag[0] && bytes[i + 1] === tag[1] && bytes[i + 2] === tag[2] && bytes[i + 3] === tag[3])
      return name;
  return null;
}

function lengthAt(bytes, i) {
  return ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0;
}

// The rule: a file is MIDI when it holds a chunk tag, "MThd" or "MTrk",
// anywhere in it. Returns {midi, message}: why a file is not MIDI, or a
// notice about a MIDI file that is damaged (cut short, or chunks that do not
// start at its beginning), or an empty message.
export function inspectMidi(bytes) {
  let first = -1;
  for (let i = bytes.indexOf(0x4d); i >= 0 && i + 4 <= bytes.length; i = bytes.indexOf(0x4d, i + 1)) {
    if (tagAt(bytes, i)) {
      first = i;
      break;
    }
  }
  if (first < 0)
    return {
      midi: false,
      message: bytes.length === 0 ? 'it is empty.'
        : `none of its ${describeSize(bytes.length)} holds a chunk tag, "MThd" or "MTrk".`,
    };
  if (first !== 0)
    return { midi: true, message: `It does not begin with a chunk; the first "${tagAt(bytes, first)}" stands at byte ${first}.` };
  // Follow the chunks as their lengths give them, to tell a file cut short.
  // Track chunks are counted from 0, as the report counts them.
  let at = 0;
  for (let tracks = 0; at + 8 <= bytes.length;) {
    const tag = tagAt(bytes, at);
    if (!tag)
      return { midi: true, message: '' };
    const length = lengthAt(bytes, at + 4);
    if (at + 8 + length > bytes.length)
      return {
        midi: true,
        message: `It seems cut short: it ends ${bytes.length - at - 8} bytes into the ${length} bytes of ` +
          `${tag === 'MThd' ? 'the header chunk' : `track chunk ${tracks}`}. The text holds what could be read.`,
      };
    tracks += tag === 'MTrk' ? 1 : 0;
    at += 8 + length;
  }
  if (at < bytes.length && bytes[at] === 0x4d)
    return { midi: true, message: `It seems cut short: it ends inside the length of a chunk at byte ${at}.` };
  return { midi: true, message: '' };
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
const latin1 = new TextDecoder('latin1');

// The name of every track chunk, counted from 0 as the report counts them:
// the text of its first track name (meta event 3) among the meta events at
// its very start, before its first note or other event; '' for none.
export function trackNames(bytes) {
  const names = [];
  for (let at = 0; at + 8 <= bytes.length;) {
    const tag = tagAt(bytes, at);
    if (!tag)
      break;
    const length = lengthAt(bytes, at + 4);
    const end = Math.min(at + 8 + length, bytes.length);
    if (tag === 'MTrk')
      names.push(leadingTrackName(bytes, at + 8, end));
    at += 8 + length;
  }
  return names;
}

// Meta events at delta time 0: 00 FF type length data.
function leadingTrackName(bytes, at, end) {
  while (at + 4 <= end && bytes[at] === 0 && bytes[at + 1] === 0xff) {
    const type = bytes[at + 2];
    let length = 0, i = at + 3;
    for (let n = 0; n < 4 && i < end; ++n) {
      const b = bytes[i++];
      length = length * 128 + (b & 0x7f);
      if (!(b & 0x80))
        break;
    }
    if (i + length > end)
      return '';
    if (type === 3) {
      const text = bytes.subarray(i, i + length);
      try {
        return utf8.decode(text).trim();
      } catch {
        return latin1.decode(text).trim();
      }
    }
    at = i + length;
  }
  return '';
}

// A size as people read it: bytes up to 999, then kB and MB (of 1000).
export function readableSize(bytes) {
  if (bytes < 1000)
    return bytes === 1 ? '1 byte' : `${bytes} bytes`;
  if (bytes < 1000 * 1000)
    return `${(bytes / 1000).toFixed(1)} kB`;
  return `${(bytes / 1e6).toFixed(1)} MB`;
}
