// The piano roll: every note start of the arrays, from its beat to where it
// stopped sounding, one row per key, each array in a colour of its own. What
// became of a note shows in its shape as well as its colour:
//   kept in an entry    a filled bar
//   lost to the grid    an outlined bar, crossed out
//   cut short           a bar with a notch at its end, where the next note start cut it
// A note start that cut a held key short is one of these with a mark at its start.
//
// Only the part in view is drawn: a canvas as large as the scrolled box
// stands over it, and every scroll draws the notes that overlap the view
// again. The key names stay at the left and the time axis (beats above,
// seconds of Play below) at the top.
export const KIND_LOST = 1;
export const KIND_CUT_SHORT = 2;
export const KIND_CUTS_HELD = 4;

const ROW_MIN = 6; // pixels a key; more when few keys play
const ROW_MAX = 12;
const BEAT = 24; // pixels a beat, unless squeezed
const MAX_WIDTH = 1000000; // pixels; longer rolls are squeezed to fit
export const GUTTER = 40; // pixels for the key names
export const RULER = 32; // pixels for the time axis

const NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

export function style(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#000';
}

// The colour of the array at `index` (in the order of the text): hues a
// golden angle apart, so that neighbours differ however many there are.
export function arrayColour(index) {
  const hue = Math.round((index * 137.508 + 210) % 360);
  return `hsl(${hue} ${style('--roll-s')} ${style('--roll-l')})`;
}

// Draws one note's shape at x, y, width w.
export function drawNote(g, kind, x, y, w, colour, row = ROW_MIN, mark = style('--roll-mark')) {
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
    g.fillStyle = mark;
    g.fillRect(x, y - 1, 2, h + 2);
  }
}

// The smallest step of `steps` (ascending) that is at least `min`.
function stepAtLeast(steps, min) {
  for (const s of steps)
    if (s >= min)
      return s;
  let s = steps[steps.length - 1];
  while (s < min)
    s *= 2;
  return s;
}

function secondsLabel(s) {
  if (s < 60)
    return `${+s.toFixed(1)} s`;
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.round(s - 60 * m)).padStart(2, '0')}`;
}

export class Roll {
  constructor(scroller, space, canvas, playhead) {
    this.scroller = scroller;
    this.space = space;
    this.canvas = canvas;
    this.playhead = playhead;
    this.roll = null;
    this.pending = false;
    this.playBeat = null;
    scroller.addEventListener('scroll', () => this.schedule(), { passive: true });
    new ResizeObserver(() => this.schedule()).observe(scroller);
  }

  // roll: the notes {beat, endBeat, key, kind, array} as typed arrays;
  // arrays: the array numbers in the order of the text; secondsPerBeat: the
  // time of a beat as Play plays it. Returns the counts of kept, lost and
  // cut short note starts.
  set(roll, arrays, secondsPerBeat) {
    const n = roll.beat.length;
    let low = 127, high = 0, lastBeat = 1;
    const counts = { kept: 0, lost: 0, cutShort: 0 };
    for (let i = 0; i < n; ++i) {
      const key = roll.key[i] & 0x7f;
      low = Math.min(low, key);
      high = Math.max(high, key);
      if (Number.isFinite(roll.endBeat[i]))
        lastBeat = Math.max(lastBeat, roll.endBeat[i]);
      if (roll.kind[i] & KIND_LOST)
        ++counts.lost;
      else
        ++counts.kept;
      if (roll.kind[i] & KIND_CUT_SHORT)
        ++counts.cutShort;
    }
    if (n === 0)
      low = high = 60;
    const index = new Map(arrays.map((number, i) => [number, i]));
    this.colourIndex = Uint16Array.from(roll.array, (a) => index.get(a) ?? 0);
    this.arrays = arrays;
    this.roll = roll;
    this.low = low;
    this.high = high;
    this.lastBeat = lastBeat;
    this.secondsPerBeat = secondsPerBeat;
    this.playBeat = null;
    this.playhead.hidden = true;
    // Laid out and drawn in the next frame, with the rest of the page.
    this.laidOut = false;
    this.schedule();
    return { counts, notes: n, beats: n ? lastBeat : 0 };
  }

  layOut() {
    this.laidOut = true;
    // A short roll is spread over the width there is, up to four times the usual scale.
    const room = this.scroller.clientWidth - GUTTER - 10;
    const lastBeat = this.lastBeat;
    this.perBeat = Math.min(Math.max(BEAT, Math.min(4 * BEAT, room / lastBeat)), (MAX_WIDTH - GUTTER) / lastBeat);
    this.row = Math.max(ROW_MIN, Math.min(ROW_MAX, Math.floor(240 / (this.high - this.low + 1))));
    this.width = Math.ceil(GUTTER + lastBeat * this.perBeat + 8);
    this.height = RULER + (this.high - this.low + 1) * this.row + 2;
    this.space.style.width = `${this.width}px`;
    this.space.style.height = `${this.height}px`;
    this.scroller.scrollLeft = 0;
  }

  clear() {
    this.roll = null;
    this.laidOut = true;
    this.space.style.width = this.space.style.height = '1px';
    this.playhead.hidden = true;
    this.draw();
  }

  xOf(beat) {
    return GUTTER + beat * this.perBeat;
  }

  schedule() {
    if (this.pending)
      return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  // Keeps the beat that sounds in view, scrolling the roll alone (null: Play stopped).
  follow(beat) {
    this.playBeat = beat;
    if (beat === null || !this.roll || !this.laidOut) {
      this.playhead.hidden = true;
      return;
    }
    const s = this.scroller;
    const view = s.clientWidth - GUTTER;
    const x = this.xOf(beat) - s.scrollLeft;
    if (x < GUTTER || x > GUTTER + 0.85 * view)
      s.scrollLeft = Math.max(0, this.xOf(beat) - GUTTER - 0.1 * view);
    this.placePlayhead();
  }

  placePlayhead() {
    const x = this.playBeat === null || !this.roll || !this.laidOut ? -1 : this.xOf(this.playBeat) - this.scroller.scrollLeft;
    this.playhead.hidden = x < GUTTER || x > this.scroller.clientWidth;
    this.playhead.style.left = `${x}px`;
    this.playhead.style.height = `${this.scroller.clientHeight}px`;
  }

  draw() {
    if (this.roll && !this.laidOut)
      this.layOut();
    const s = this.scroller;
    const w = s.clientWidth, h = s.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    const c = this.canvas;
    if (c.width !== Math.round(w * ratio) || c.height !== Math.round(h * ratio)) {
      c.width = Math.round(w * ratio);
      c.height = Math.round(h * ratio);
      c.style.width = `${w}px`;
      c.style.height = `${h}px`;
    }
    const g = c.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = style('--roll-back');
    g.fillRect(0, 0, w, h);
    if (!this.roll)
      return;
    const x0 = s.scrollLeft, y0 = s.scrollTop;
    g.save();
    g.beginPath();
    g.rect(GUTTER, RULER, w - GUTTER, h - RULER);
    g.clip();
    this.drawGrid(g, x0, y0, w, h);
    this.drawNotes(g, x0, y0, w, h);
    g.restore();
    this.drawAxes(g, x0, y0, w, h);
    this.placePlayhead();
  }

  rowY(key, y0) {
    return RULER + (this.high - key) * this.row + 1 - y0;
  }

  drawGrid(g, x0, y0, w) {
    g.fillStyle = style('--roll-grid');
    for (let key = this.low; key <= this.high; ++key)
      if (key % 12 === 0)
        g.fillRect(GUTTER, this.rowY(key, y0) + this.row - 1, w - GUTTER, 1);
    const bar = stepAtLeast([4, 8, 16, 32, 64], 8 / this.perBeat);
    const first = Math.floor(x0 / this.perBeat / bar) * bar;
    const last = (x0 + w) / this.perBeat;
    for (let beat = first; beat <= Math.min(last, this.lastBeat); beat += bar)
      g.fillRect(Math.round(this.xOf(beat) - x0), RULER, 1, this.height);
  }

  drawNotes(g, x0, y0, w, h) {
    const r = this.roll;
    const from = x0 / this.perBeat, to = (x0 + w - GUTTER) / this.perBeat;
    const topKey = this.high - Math.floor(y0 / this.row) + 1;
    const bottomKey = this.high - Math.ceil((y0 + h - RULER) / this.row) - 1;
    const colours = this.arrays.map((_, i) => arrayColour(i));
    if (colours.length === 0)
      colours.push(arrayColour(0));
    const mark = style('--roll-mark');
    for (let i = 0; i < r.beat.length; ++i) {
      const start = r.beat[i];
      const end = Number.isFinite(r.endBeat[i]) ? r.endBeat[i] : start;
      const key = r.key[i] & 0x7f;
      if (!Number.isFinite(start) || end < from - 1 || start > to || key > topKey || key < bottomKey)
        continue;
      // A note far longer than the view is drawn only as far as the view.
      const left = Math.max(start, from - 1), right = Math.min(end, to + 1);
      const kind = r.kind[i];
      const x = this.xOf(left) - x0;
      drawNote(g, left === start ? kind : kind & ~KIND_CUTS_HELD, x, this.rowY(key, y0), (right - left) * this.perBeat,
        colours[this.colourIndex[i]] ?? colours[0], this.row, mark);
    }
  }

  drawAxes(g, x0, y0, w, h) {
    const muted = style('--roll-axis');
    g.fillStyle = style('--roll-back');
    g.fillRect(0, 0, GUTTER, h);
    g.fillRect(0, 0, w, RULER);
    g.fillStyle = style('--line');
    g.fillRect(GUTTER - 1, 0, 1, h);
    g.fillRect(0, RULER - 1, w, 1);
    g.font = '10px system-ui, sans-serif';
    g.fillStyle = muted;
    g.textBaseline = 'alphabetic';
    // Key names at every C.
    g.save();
    g.beginPath();
    g.rect(0, RULER, GUTTER, h - RULER);
    g.clip();
    for (let key = this.low; key <= this.high; ++key)
      if (key % 12 === 0 || this.low === this.high)
        g.fillText(`${NAMES[key % 12]}${Math.floor(key / 12) - 1}`, 3, this.rowY(key, y0) + this.row - 1);
    g.restore();
    g.fillText('beat', 3, 13);
    g.fillText('time', 3, 27);
    g.save();
    g.beginPath();
    g.rect(GUTTER, 0, w - GUTTER, RULER);
    g.clip();
    const from = x0 / this.perBeat, to = (x0 + w - GUTTER) / this.perBeat;
    // Beats: a label at least 48 pixels from the next.
    const beatStep = stepAtLeast([1, 2, 4, 8, 16, 32, 64, 128], 48 / this.perBeat);
    for (let b = Math.floor(from / beatStep) * beatStep; b <= Math.min(to, this.lastBeat); b += beatStep) {
      const x = Math.round(this.xOf(b) - x0);
      g.fillRect(x, 4, 1, 11);
      g.fillText(String(b), x + 3, 13);
    }
    // Seconds as Play plays them, a label at least 56 pixels from the next.
    const spb = this.secondsPerBeat;
    if (spb > 0 && Number.isFinite(spb)) {
      const perSecond = this.perBeat / spb;
      const step = stepAtLeast([0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 3600], 56 / perSecond);
      const last = Math.min(to, this.lastBeat) * spb;
      for (let k = Math.floor(from * spb / step); k * step <= last; ++k) {
        const t = k * step;
        const x = Math.round(this.xOf(t / spb) - x0);
        g.fillRect(x, 18, 1, 11);
        g.fillText(secondsLabel(t), x + 3, 27);
      }
    }
    g.restore();
  }
}
