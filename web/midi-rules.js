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
