// The piano roll: every note start of the arrays, from its beat to where it
// stopped sounding, one row per key. What became of a note shows in its
// shape as well as its colour:
//   kept in an entry    a filled bar
//   lost to the grid    an outlined bar, crossed out
//   cut short           a bar with a notch at its end, where the next note start cut it
// A note start that cut a held key short is one of these with a mark at its start.
export const KIND_LOST = 1;
export const KIND_CUT_SHORT = 2;
export const KIND_CUTS_HELD = 4;

const ROW_MIN = 6;        // pixels a key; more when few keys play
const ROW_MAX = 12;
const MAX_WIDTH = 16000;  // pixels; longer rolls are squeezed to fit
const BEAT = 24;          // pixels a beat, unless squeezed
const GUTTER = 36;        // pixels for the key names

const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

function style(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#000';
}

// Draws one note's shape at x, y, width w.
export function drawNote(g, kind, x, y, w, colour, row = ROW_MIN) {
  const h = row - 1;
  w = Math.max(w, kind & KIND_LOST ? 5 : 2);
  g.strokeStyle = colour;
  g.fillStyle = colour;
  g.lineWidth = 1;
  if (kind & KIND_LOST) {
    g.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
    g.beginPath();
    g.moveTo(x, y + h);
    g.lineTo(x + w, y);
    g.stroke();
  } else if (kind & KIND_CUT_SHORT) {
    g.fillRect(x, y, Math.max(w - 3, 1), h);
    g.fillRect(x + w - 2, y + 1, 2, h - 2);
  } else {
    g.fillRect(x, y, w, h);
  }
  if (kind & KIND_CUTS_HELD) {
    g.fillStyle = style('--roll-mark');
    g.fillRect(x, y - 1, 2, h + 2);
  }
}

// Draws the roll into canvas; returns {beatToX, summary} for the play head
// and for a text alternative.
export function drawRoll(canvas, roll, arrayNumbers) {
  const n = roll.beat.length;
  let low = 127, high = 0, lastBeat = 1;
  for (let i = 0; i < n; ++i) {
    const key = roll.key[i] & 0x7f;
    low = Math.min(low, key);
    high = Math.max(high, key);
    if (Number.isFinite(roll.endBeat[i]))
      lastBeat = Math.max(lastBeat, roll.endBeat[i]);
  }
  if (n === 0)
    low = high = 60;
  // A short roll is spread over the width there is, up to four times the usual scale.
  const room = (canvas.parentElement?.clientWidth ?? 0) - GUTTER - 10;
  const perBeat = Math.min(Math.max(BEAT, Math.min(4 * BEAT, room / lastBeat)), (MAX_WIDTH - GUTTER) / lastBeat);
  const rows = high - low + 1;
  const ROW = Math.max(ROW_MIN, Math.min(ROW_MAX, Math.floor(240 / rows)));
  const ratio = window.devicePixelRatio || 1;
  const width = Math.ceil(GUTTER + lastBeat * perBeat + 8);
  const height = rows * ROW + 2;
  canvas.width = Math.min(width * ratio, 32000);
  canvas.height = height * ratio;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  const g = canvas.getContext('2d');
  g.setTransform(canvas.width / width, 0, 0, ratio, 0, 0);
  g.fillStyle = style('--roll-back');
  g.fillRect(0, 0, width, height);

  const y = (key) => (high - key) * ROW + 1;
  // C rows and beat lines every bar of four beats.
  g.fillStyle = style('--roll-grid');
  g.font = '10px sans-serif';
  for (let key = low; key <= high; ++key) {
    if (key % 12 === 0) {
      g.fillRect(GUTTER, y(key) + ROW - 1, width - GUTTER, 1);
      g.fillStyle = style('--muted');
      g.fillText(`${NAMES[0]}${key / 12 - 1}`, 2, y(key) + ROW);
      g.fillStyle = style('--roll-grid');
    }
  }
  const bar = perBeat * 4 >= 8 ? 4 : Math.ceil(8 / perBeat / 4) * 4;
  for (let beat = 0; beat <= lastBeat; beat += bar)
    g.fillRect(GUTTER + beat * perBeat, 0, 1, height);

  const colours = [style('--roll-a'), style('--roll-b'), style('--roll-c'), style('--roll-d')];
  const colourOf = new Map(arrayNumbers.map((number, i) => [number, colours[i % colours.length]]));
  const counts = { kept: 0, lost: 0, cutShort: 0 };
  for (let i = 0; i < n; ++i) {
    const key = roll.key[i] & 0x7f;
    const start = roll.beat[i];
    const end = Number.isFinite(roll.endBeat[i]) ? roll.endBeat[i] : start;
    if (!Number.isFinite(start))
      continue;
    const kind = roll.kind[i];
    drawNote(g, kind, GUTTER + start * perBeat, y(key), (end - start) * perBeat, colourOf.get(roll.array[i]) ?? colours[0], ROW);
    if (kind & KIND_LOST)
      ++counts.lost;
    else
      ++counts.kept;
    if (kind & KIND_CUT_SHORT)
      ++counts.cutShort;
  }
  return { beatToX: (beat) => GUTTER + beat * perBeat, counts, notes: n };
}
