// The page: opens a MIDI file, has the worker convert it, and shows the text,
// the report, the piano roll and the preview. The actions stay in view above
// the text; the options fold into a panel that opens on demand.
import { highlightC } from './highlight.js';
import { Roll, arrayColour, drawNote } from './roll.js';
import { Player, renderPreview } from './player.js';
import { entryPlayed, voiceOf } from './player-worklet.js';
import { MAX_BYTES, describeSize, readableSize } from './midi-rules.js';
import { noteName, showCheck, showReport } from './report-view.js';

// The options, as tallisk-convert names them without their dashes, the
// common ones first (the rest stand under "More options"). The form is made
// from this list; an option is passed to the converter when its
// field is not empty (a 'checkbox' when it is ticked, as `true`; a 'select'
// when a choice other than its first, the default, is chosen), and every
// change converts again, so that tallisk-convert's own parser judges the
// values. `affects` tells what the option changes: the 'text', the 'report'
// or only the 'preview'.
export const OPTIONS = [
  {
    group: 'common', name: 'voice', label: 'Voice', type: 'select', affects: 'text',
    choices: [['', 'last'], ['highest', 'highest'], ['lowest', 'lowest']],
    help: 'Which key sounds while several are held on one track: the last started, the highest or the lowest (--voice).',
  },
  {
    group: 'common', name: 'channels', label: 'Channels', unit: '1 to 16', type: 'text', placeholder: 'all',
    affects: 'text', help: 'Convert only the notes of these channels, such as 1,2,4-6 (--channels).',
  },
  {
    group: 'common', name: 'no-drums', label: 'No drums', type: 'checkbox', affects: 'text',
    help: 'Leave out channel 10 (--no-drums).',
  },
  {
    group: 'common', name: 'transpose', label: 'Transpose', unit: 'semitones', type: 'number', min: -127, max: 127, step: 1,
    placeholder: '0', affects: 'text', help: 'Move every key by this many semitones, -127 to 127 (--transpose).',
  },
  {
    group: 'common', name: 'type', label: 'Type', type: 'select', affects: 'text',
    choices: [['', 'char'], ['signed char', 'signed char'], ['unsigned char', 'unsigned char'], ['uint8_t', 'uint8_t']],
    help: 'The arrays\u2019 type (--type).',
  },
  {
    group: 'common', name: 'progmem', label: 'PROGMEM', type: 'checkbox', affects: 'text',
    help: 'Keep the arrays in AVR program memory (--progmem).',
  },
  {
    group: 'common', name: 'prefix', label: 'Prefix', unit: 'a C name', type: 'text', placeholder: 'none',
    affects: 'text', help: 'Name the arrays PREFIXTrackN and PREFIXTrackLengthN, such as song_Track0 (--prefix).',
  },
  {
    group: 'common', name: 'step', label: 'Step', unit: 'beats per entry', type: 'select', affects: 'text',
    choices: [['', '0.25'], ['0.125', '0.125'], ['0.5', '0.5'], ['1', '1']],
    help: 'Sample the held key every this many beats (--step).',
  },
  {
    group: 'common', name: 'fit', label: 'Fit', unit: 'bytes', type: 'number', min: 0, step: 1, placeholder: 'no limit', affects: 'text',
    help: 'The most faithful conversion whose arrays take at most this many bytes (--fit).',
  },
  {
    group: 'more', name: 'range', label: 'Range', unit: 'LOW-HIGH', type: 'text', placeholder: 'any key',
    affects: 'text', help: 'Fold every key by octaves into this range of keys or note names, such as C4-C6; C4 is key 60 (--range).',
  },
  {
    group: 'more', name: 'rearticulate', label: 'Rearticulate', type: 'checkbox', affects: 'text',
    help: 'Silence the entry before a repeated note (--rearticulate).',
  },
  {
    group: 'more', name: 'grid-ms', label: 'Grid', unit: 'milliseconds per entry', type: 'number', min: 0, max: 60000, step: 'any',
    placeholder: 'the beat grid', affects: 'text',
    help: 'Sample every this many milliseconds of real time instead, following the tempo changes (--grid-ms).',
  },
  {
    group: 'more', name: 'loop', label: 'Loop points', type: 'checkbox', affects: 'text',
    help: 'Write the entries that repeat, from the file\u2019s loop markers, as TrackLoopN (--loop).',
  },
  {
    group: 'more', name: 'chunks', label: 'Chunks', type: 'select', affects: 'text',
    choices: [['', 'by-steps'], ['by-length', 'by-length']],
    help: 'Pass over chunks of unknown types by their length, as the MIDI file standard prescribes, instead of looking for the next tag four bytes at a time (--chunks).',
  },
  {
    group: 'more', name: 'budget', label: 'Budget', unit: 'bytes', type: 'number', min: 0, step: 1,
    placeholder: 'none', affects: 'report', help: 'Warn when the arrays take more bytes (--budget).',
  },
  {
    group: 'more', name: 'bpm', label: 'Preview tempo', unit: 'beats per minute', type: 'number', min: 0, step: 'any',
    placeholder: "the file's first tempo", affects: 'preview',
    help: 'Play at this tempo instead of the file\u2019s first tempo (--bpm).',
  },
  {
    group: 'more', name: 'track', label: 'Preview array', unit: 'TrackN', type: 'number', min: 0, max: 65535, step: 1,
    placeholder: 'every array', affects: 'preview', help: 'Play only the array TrackN (--track).',
  },
  {
    group: 'more', name: 'tracks', label: 'Preview arrays', unit: 'TrackN list', type: 'text', placeholder: 'every array',
    affects: 'preview',
    help: 'Play only these arrays together, such as 0,2,3, as a player of several voices given them plays them (--tracks).',
  },
  {
    group: 'more', name: 'wav-loops', label: 'Preview loops', unit: 'times', type: 'number', min: 1, max: 1000, step: 1,
    placeholder: 'once to the end', affects: 'preview',
    help: 'Play each loop this many times, with Loop points (--wav-loops).',
  },
];

const $ = (id) => document.getElementById(id);
const status = $('status');

function say(message, kind = '') {
  status.textContent = message;
  status.className = kind;
}

// ---- The worker and the script interface

let worker = null;
let nextId = 1;
const waiting = new Map();

function request(message, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, ...message }, transfer);
  });
}

function startWorker() {
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => {
    const pending = waiting.get(data.id);
    waiting.delete(data.id);
    if (!pending)
      return;
    if (data.error !== undefined)
      pending.reject(new Error(data.error));
    else
      pending.resolve(data.result);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    say(`The converter could not be loaded: ${event.message || 'the worker failed'}.`, 'error');
    for (const { reject } of waiting.values())
      reject(new Error('the converter could not be loaded'));
    waiting.clear();
  };
}

// window.tallisk.convert(bytes, options, name): what tallisk-convert with the
// same options writes for these bytes on standard input, as {text, report},
// and {header} with the option header.
async function convert(bytes, options = {}, name = 'standard input') {
  if (!(bytes instanceof Uint8Array))
    throw new TypeError('tallisk.convert takes the bytes as a Uint8Array');
  const result = await request({ kind: 'convert', bytes: bytes.slice(), options, name });
  const converted = { text: result.text, report: JSON.parse(result.reportJson) };
  if (result.header !== undefined)
    converted.header = result.header;
  return converted;
}

async function check(bytes) {
  if (!(bytes instanceof Uint8Array))
    throw new TypeError('tallisk.check takes the text as a Uint8Array');
  return request({ kind: 'check', bytes: bytes.slice() });
}

// The preview that Play plays, rendered offline: a Float32Array at 44100 Hz.
async function preview(bytes, options = {}) {
  const result = await request({ kind: 'convert', bytes: bytes.slice(), options, name: 'standard input' });
  return renderPreview(playedArrays(result, options), result.secondsPerEntry);
}

// ---- Options

// The widest placeholder shows whole: an input is at least as wide as its
// placeholder in its own font.
function fitPlaceholder(input) {
  if (!input.placeholder)
    return;
  const css = getComputedStyle(input);
  const g = fitPlaceholder.canvas ??= document.createElement('canvas').getContext('2d');
  g.font = `${css.fontStyle} ${css.fontWeight} ${css.fontSize} ${css.fontFamily}`;
  const room = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((n, k) => n + parseFloat(css[k] || 0), 0);
  // Number fields keep room for their spin buttons.
  const spin = input.type === 'number' ? 24 : 0;
  input.style.minWidth = `${Math.ceil(g.measureText(input.placeholder).width + room + spin + 4)}px`;
}

function optionField(o) {
  const box = document.createElement('div');
  box.className = 'option';
  const label = document.createElement('label');
  label.htmlFor = `opt-${o.name}`;
  label.textContent = o.unit ? `${o.label} (${o.unit})` : o.label;
  const input = document.createElement(o.type === 'select' ? 'select' : 'input');
  input.id = `opt-${o.name}`;
  input.name = o.name;
  if (o.type === 'select') {
    for (const [value, text] of o.choices)
      input.append(new Option(value === '' ? `${text} (the default)` : text, value));
  } else {
    input.type = o.type;
    if (o.type === 'number')
      input.inputMode = o.step === 1 ? 'numeric' : 'decimal';
    for (const a of ['min', 'max', 'step', 'placeholder'])
      if (o[a] !== undefined)
        input[a] = o[a];
  }
  if (o.type === 'checkbox')
    box.classList.add('switch');
  const help = document.createElement('small');
  help.id = `opt-${o.name}-help`;
  // The option's own name kept on one line: "(--no-drums)", not "(-" "-no-drums)".
  const text = o.affects === 'preview' ? `${o.help} Changes only what Play plays.` : o.help;
  for (const [i, part] of text.split(/(--[\w-]+)/).entries())
    help.append(i % 2 ? Object.assign(document.createElement('span'), { className: 'name', textContent: part }) : part);
  const error = document.createElement('small');
  error.id = `opt-${o.name}-error`;
  error.className = 'error';
  error.setAttribute('aria-live', 'polite');
  input.setAttribute('aria-describedby', `${help.id} ${error.id}`);
  input.addEventListener(o.type === 'text' || o.type === 'number' ? 'input' : 'change', () => optionsChanged(o));
  if (o.type === 'checkbox')
    box.append(input, label, help, error);
  else
    box.append(label, input, help, error);
  return box;
}

function buildOptions() {
  const form = $('options');
  for (const [group, title] of [['common', 'Common options'], ['more', 'More options']]) {
    const set = document.createElement('fieldset');
    const legend = document.createElement('legend');
    legend.textContent = title;
    const fields = document.createElement('div');
    for (const o of OPTIONS.filter((x) => x.group === group))
      fields.append(optionField(o));
    set.append(legend, fields);
    form.append(set);
  }
  form.addEventListener('submit', (e) => e.preventDefault());
  const toggle = $('options-toggle');
  const showPanel = (open) => {
    $('settings').hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    if (open)
      for (const input of form.querySelectorAll('input, select'))
        fitPlaceholder(input);
  };
  toggle.addEventListener('click', () => showPanel($('settings').hidden));
  $('options-close').addEventListener('click', () => {
    showPanel(false);
    toggle.focus();
  });
}

function currentOptions() {
  const options = {};
  for (const o of OPTIONS) {
    const input = $(`opt-${o.name}`);
    if (o.type === 'checkbox') {
      if (input.checked)
        options[o.name] = true;
      continue;
    }
    const value = o.type === 'select' ? input.value : input.value.trim();
    if (value !== '')
      options[o.name] = value;
  }
  return options;
}

function showOptionError(message) {
  // tallisk-convert's message names the option: "option --bpm needs ...".
  for (const o of OPTIONS) {
    // "--prefix" must not be taken for the start of "--prefix-from-name".
    const mine = message !== null && new RegExp(`--${o.name}(?![\\w-])`).test(message);
    $(`opt-${o.name}-error`).textContent = mine ? message : '';
    $(`opt-${o.name}`).setAttribute('aria-invalid', String(mine));
  }
  // A refused value can stand in a folded panel: open it.
  if (message !== null && $('settings').hidden)
    $('options-toggle').click();
}

let optionsTimer = 0;
function optionsChanged() {
  clearTimeout(optionsTimer);
  if (!current)
    return;
  // The text shown belongs to the options before the change.
  offer('Converting with the new options\u2026');
  optionsTimer = setTimeout(() => {
    if (current)
      run({ kind: 'again', options: currentOptions() }, current.name);
  }, 200);
}

// ---- What the actions offer

let current = null; // {name, result, report, entries, textId}
let offered = ''; // why Download, Copy and Play are not offered; '' when they are
let runId = 0;
const player = new Player(markEntry);
let roll = null;

// Offers the current text to Download, Copy and Play, or (with a reason)
// nothing: then the reason stands beside them.
function offer(reason) {
  offered = reason;
  $('offer').textContent = reason;
  $('text').classList.toggle('stale', reason !== '' && current !== null);
  updateActions();
}

// The name of what is saved of the file `name`, without the extension.
function savedName(name) {
  return name.replace(/\.(mid|midi|kar|smf)$/i, '') || 'tallisk';
}

function offerLink(link, url, name) {
  if (url) {
    link.href = url;
    link.download = name;
    link.setAttribute('aria-disabled', 'false');
    link.removeAttribute('tabindex');
  } else {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
    // A disabled control is no tab stop.
    link.tabIndex = -1;
  }
}

function updateActions() {
  const ready = current !== null && offered === '';
  offerLink($('download'), ready && current.url, ready && `${savedName(current.name)}.c`);
  offerLink($('download-header'), ready && current.result.headerUrl, ready && `${savedName(current.name)}.h`);
  $('copy').disabled = !ready;
  $('play').disabled = !ready || player.playing || current.result.arrays.length === 0;
  $('stop').disabled = !player.playing;
}

// ---- Converting and showing

async function open(file) {
  if (!file)
    return;
  stopPlaying();
  if (file.size > MAX_BYTES) {
    clearResults();
    say(`${file.name} is too large: ${describeSize(file.size)}. This page converts files of up to ` +
      `${describeSize(MAX_BYTES)}; tallisk-convert converts larger ones.`, 'error');
    return;
  }
  await run({ kind: 'open', file, options: currentOptions() }, file.name);
}

// The options as the worker gets them: the page's own conversions bring
// the header (--header) of their text as well.
function withHeader(options, name) {
  return { ...options, header: `${savedName(name)}.h` };
}

async function run(message, name) {
  const id = ++runId;
  message.options = withHeader(message.options, name);
  say(`Converting ${name}\u2026`);
  if (current)
    offer(`Converting ${name}\u2026`);
  document.body.setAttribute('aria-busy', 'true');
  try {
    const result = await request(message);
    if (id !== runId)
      return;
    showOptionError(null);
    show(name, result);
  } catch (e) {
    if (id !== runId)
      return;
    if (/^option /.test(e.message) && current) {
      stopPlaying();
      showOptionError(e.message);
      say(`The options are not valid: ${e.message}.`, 'error');
      offer(`No text for these options: ${e.message}.`);
      $('sizes').textContent = 'Arrays: no text for these options.';
    } else {
      clearResults();
      say(e.message, 'error');
    }
  } finally {
    if (id === runId)
      document.body.removeAttribute('aria-busy');
  }
}

function clearResults() {
  current = null;
  ++textJob;
  stopPlaying();
  $('text').firstElementChild.replaceChildren();
  $('report').replaceChildren(Object.assign(document.createElement('p'), { textContent: 'No file converted.' }));
  $('sizes').replaceChildren();
  $('tracks').replaceChildren();
  roll?.clear();
  $('roll-summary').textContent = '';
  $('roll-scroll').setAttribute('aria-label', 'Piano roll: no file converted');
  offer('');
}

const latin1 = new TextDecoder('latin1');
// Bytes of the text shown, highlighted, on the page.
const SHOWN_TEXT = 256 * 1024;
// The longest text the page checks as --check does: the check would hold up
// the next conversion.
const CHECKED_TEXT = 16 * 1024 * 1024;
// The text is highlighted a piece at a time, none holding up the page for
// longer than this (milliseconds).
const SLICE_MS = 8;

function show(name, result) {
  const previous = current;
  const sameText = previous && previous.name === name && previous.textId === result.textId;
  const report = JSON.parse(result.reportJson);
  current = { name, result, report, textId: result.textId, entries: sameText ? previous.entries : null,
    // The bytes as they are: the worker's Blob of the Uint8Array, never of a
    // string, as a blob: URL that the worker revokes when it makes the next.
    url: result.url };

  // tallisk-convert's warnings, as sentences.
  const sentence = (w) => w && `${w[0].toUpperCase()}${w.slice(1)}.`;
  const notice = [result.fitMessage && `No text: ${result.fitMessage}.`, sentence(result.textLimitWarning),
    sentence(result.passedOverWarning), result.notice].filter(Boolean).join(' ');
  say(`${name}: ${readableSize(result.inputBytes)} converted in ${Math.round(result.milliseconds)} ms. ${notice}`.trim(),
    notice ? 'notice' : '');

  if (!sameText) {
    stopPlaying();
    showTracks(result, report);
  }
  showReport($('report'), report);
  showSizes(report, result);
  showRoll(result, report);
  // Where --fit finds nothing that fits there is no text, and nothing to offer.
  offer(result.fitMessage ? `No text: ${result.fitMessage}.` : '');
  if (!sameText)
    showText(result);
  if (result.text.length <= CHECKED_TEXT)
    check(result.text).then((c) => showCheck($('check'), c)).catch(() => {});
  else
    $('check').textContent = `Check: not run on a text of ${describeSize(result.text.length)}; ` +
      'tallisk-convert --check checks it.';
}

function lineCount(text, from, to) {
  let n = 0;
  for (let i = text.indexOf('\n', from); i >= 0 && i < to; i = text.indexOf('\n', i + 1))
    ++n;
  return Math.max(n, 1);
}

let textJob = 0;
// Highlights the text into the text panel a piece at a time, each cut at a
// line end.
function showText(result) {
  const job = ++textJob;
  // A catch-up over a long time writes far more than the text limit; the
  // page shows the beginning, Download and Copy give it all.
  const cut = result.text.length > SHOWN_TEXT;
  const text = latin1.decode(cut ? result.text.subarray(0, SHOWN_TEXT) : result.text).replaceAll('\r\n', '\n');
  const code = $('text').firstElementChild;
  code.replaceChildren();
  $('text').scrollTo(0, 0);
  let state;
  let at = 0;
  // Each piece in a task of its own, after the rest of the result is shown.
  const step = () => {
    if (job !== textJob)
      return;
    const start = performance.now();
    while (at < text.length && performance.now() - start < SLICE_MS) {
      let end = Math.min(text.length, at + 2048);
      const lineEnd = text.indexOf('\n', end);
      end = end === text.length || lineEnd < 0 ? text.length : lineEnd + 1;
      const piece = highlightC(text.slice(at, end), state);
      state = piece.state;
      current.entries = state.entries;
      // A block per piece, laid out only while in view (page.css).
      const block = Object.assign(document.createElement('span'), { className: 'piece' });
      block.style.containIntrinsicSize = `auto ${lineCount(text, at, end) * 1.35}em`;
      block.append(piece.fragment);
      code.append(block);
      at = end;
    }
    if (at < text.length) {
      setTimeout(step, 0);
    } else if (cut) {
      code.append(Object.assign(document.createElement('span'), {
        className: 'c-comment',
        textContent: `\n/* \u2026 the page shows the first ${describeSize(SHOWN_TEXT)} of the ` +
          `${describeSize(result.text.length)} of text; Download and Copy hold it all. */\n`,
      }));
    }
  };
  setTimeout(step, 0);
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

function showSizes(report, result) {
  const box = $('sizes');
  if (result.fitMessage) {
    box.textContent = `Arrays: none written; ${result.fitMessage}.`;
    return;
  }
  const parts = report.arrays.map((a) => `${a.name} ${plural(a.bytes, 'byte', 'bytes')}`);
  const total = document.createElement('strong');
  total.textContent = `${plural(report.total_bytes, 'byte', 'bytes')} in all`;
  box.replaceChildren(`Arrays: ${parts.length ? parts.join(', ') + '; ' : 'none; '}`, total);
  if (report.budget) {
    const over = report.budget.exceeded;
    const b = document.createElement('span');
    b.className = over ? 'over' : '';
    b.textContent = over
      ? ` \u2014 ${report.total_bytes - report.budget.bytes} over the budget of ${plural(report.budget.bytes, 'byte', 'bytes')}`
      : ` \u2014 within the budget of ${plural(report.budget.bytes, 'byte', 'bytes')}`;
    box.append(b);
  }
  // What a player waits between entries, as --us-per-entry prints it.
  const entry = document.createElement('span');
  entry.className = 'entry-time';
  entry.textContent = `. One entry lasts ${+(result.usPerEntry / 1000).toPrecision(6)} ms.`;
  box.append(entry);
}

// ---- The roll and its arrays

// The time of a beat as Play plays it; on a grid in milliseconds, the beat
// of the first tempo.
function secondsPerBeat(result, report) {
  return result.beatsPerEntry ? result.secondsPerEntry / result.beatsPerEntry
    : (report.tempo.us_per_quarter || 500000) / 1e6;
}

function showRoll(result, report) {
  const r = result.roll;
  const perBeat = secondsPerBeat(result, report);
  const { counts, notes, beats } = roll.set(r, result.arrays.map((a) => a.number), perBeat);
  const text = `${plural(notes, 'note start', 'note starts')}: ${counts.kept} kept, ${counts.lost} lost to the grid, ` +
    `${counts.cutShort} cut short${r.cut ? ' (the roll shows the first of more note starts)' : ''}.`;
  $('roll-summary').textContent = text;
  const time = `over ${+beats.toFixed(2)} beats (${+(beats * perBeat).toFixed(1)} s of Play)`;
  $('roll-scroll').setAttribute('aria-label', `Piano roll ${time}: ${text}`);
}

// The key of the roll's colours, with each array's track name and its
// mute and solo for Play.
function showTracks(result, report) {
  const list = $('tracks');
  list.replaceChildren();
  report.arrays.forEach((a, i) => {
    const item = document.createElement('li');
    const name = result.trackNames?.[a.track_chunk] ?? '';
    item.setAttribute('aria-label', name ? `${a.name}, ${name}` : a.name);
    const swatch = Object.assign(document.createElement('span'), { className: 'swatch' });
    swatch.dataset.index = i;
    const title = Object.assign(document.createElement('strong'), { textContent: a.name });
    item.append(swatch, title);
    if (name)
      item.append(Object.assign(document.createElement('span'), { className: 'track-name', textContent: name }));
    if (a.keys)
      item.append(Object.assign(document.createElement('span'), {
        className: 'keys', textContent: `${noteName(a.keys.lowest)}\u2013${noteName(a.keys.highest)}`,
        title: `keys ${a.keys.lowest} to ${a.keys.highest}`,
      }));
    for (const what of ['mute', 'solo']) {
      const label = document.createElement('label');
      const box = Object.assign(document.createElement('input'), { type: 'checkbox', className: what });
      box.dataset.array = String(result.arrays[i]?.number ?? i);
      box.setAttribute('aria-label', `${what === 'mute' ? 'Mute' : 'Solo'} ${a.name}`);
      box.addEventListener('change', applyMuting);
      label.append(box, what === 'mute' ? 'Mute' : 'Solo');
      item.append(label);
    }
    list.append(item);
  });
  paintSwatches();
  applyMuting();
}

function paintSwatches() {
  for (const s of document.querySelectorAll('#tracks .swatch'))
    s.style.background = arrayColour(Number(s.dataset.index));
  const colour = arrayColour(0);
  for (const c of document.querySelectorAll('#legend canvas')) {
    const g = c.getContext('2d');
    g.clearRect(0, 0, c.width, c.height);
    drawNote(g, Number(c.dataset.kind), 3, 1, 26, colour, 11);
  }
}

// Mute and solo as flags for the arrays that Play plays.
function mutedFlags(played) {
  const flag = (what, number) => document.querySelector(`#tracks input.${what}[data-array="${number}"]`)?.checked ?? false;
  const solo = current ? current.result.arrays.some((a) => flag('solo', a.number)) : false;
  return played.map((a) => flag('mute', a.number) || (solo && !flag('solo', a.number)));
}

function applyMuting() {
  if (!current)
    return;
  player.setMuted(mutedFlags(shownArrays(current.result)));
}

// ---- Playing

// The arrays that Play plays under these options: every one, TrackN or the
// list asked for, each with its loop when the preview repeats loops.
function shownArrays(result) {
  // The converter chose them as --track and --tracks choose them.
  return result.played ? Array.from(result.played, (i) => result.arrays[i]) : result.arrays;
}

function playedArrays(result, options) {
  const times = options['wav-loops'];
  return shownArrays(result)
    .map((a) => (a.loop && times !== undefined && times !== '' ? { keys: a.keys, loop: a.loop, times: Number(times) } : a.keys));
}

// Scrolls `box` alone, never the page, so that `element` inside it is in view.
function scrollWithin(box, element) {
  const top = element.offsetTop, left = element.offsetLeft;
  if (top < box.scrollTop || top + element.offsetHeight > box.scrollTop + box.clientHeight)
    box.scrollTop = Math.max(0, top - box.clientHeight / 3);
  if (left < box.scrollLeft || left + element.offsetWidth > box.scrollLeft + box.clientWidth)
    box.scrollLeft = Math.max(0, left - box.clientWidth / 3);
}

let marked = [];
function markEntry(entry) {
  for (const e of marked)
    e.classList.remove('playing');
  marked = [];
  if (entry < 0 || !current) {
    roll.follow(null);
    updateActions();
    return;
  }
  const options = currentOptions();
  const played = playedArrays(current.result, options);
  let beatEntry = entry;
  shownArrays(current.result).forEach((a, i) => {
    // In a repeated loop, the entry of the array that sounds.
    const e = entryPlayed(voiceOf(played[i]), entry);
    if (i === 0)
      beatEntry = e;
    const span = current.entries?.get(a.number)?.[e];
    if (span) {
      span.classList.add('playing');
      marked.push(span);
    }
  });
  if (marked.length)
    scrollWithin($('text'), marked[0]);
  const r = current.result;
  roll.follow(beatEntry * (r.beatsPerEntry || r.secondsPerEntry / secondsPerBeat(r, current.report)));
}

async function startPlaying() {
  if (!current || offered)
    return;
  const options = currentOptions();
  const arrays = playedArrays(current.result, options);
  if (current.result.playError || arrays.length === 0) {
    $('action-status').textContent = `There is ${current.result.playError ?? 'no array to play'}.`;
    return;
  }
  $('action-status').textContent = '';
  player.setMuted(mutedFlags(shownArrays(current.result)));
  $('play').disabled = true;
  try {
    const started = await player.play(arrays, current.result.secondsPerEntry);
    updateActions();
    if (!started)
      markEntry(-1);
    else
      $('stop').focus({ preventScroll: true });
  } catch (e) {
    markEntry(-1);
    $('action-status').textContent = `The preview cannot play: ${e.message}`;
  }
}

function stopPlaying() {
  const hadFocus = document.activeElement === $('stop');
  player.stop();
  if (hadFocus && !$('play').disabled)
    $('play').focus({ preventScroll: true });
}

// ---- Start

function listenForFiles() {
  $('midi').addEventListener('change', (e) => open(e.target.files[0]));
  let depth = 0;
  const hint = $('drop-hint');
  document.addEventListener('dragenter', (e) => {
    if (![...e.dataTransfer.types].includes('Files'))
      return;
    e.preventDefault();
    ++depth;
    hint.hidden = false;
  });
  document.addEventListener('dragleave', () => {
    if (--depth <= 0) {
      depth = 0;
      hint.hidden = true;
    }
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    depth = 0;
    hint.hidden = true;
    const file = e.dataTransfer.files[0];
    if (file)
      open(file);
  });
}

function listenForActions() {
  $('play').addEventListener('click', startPlaying);
  $('stop').addEventListener('click', stopPlaying);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && player.playing) {
      e.preventDefault();
      stopPlaying();
    }
  });
  $('copy').addEventListener('click', async () => {
    if (!current || offered)
      return;
    try {
      await navigator.clipboard.writeText(latin1.decode(current.result.text));
      $('action-status').textContent = 'Copied the text.';
    } catch (e) {
      $('action-status').textContent = `The text could not be copied: ${e.message}`;
    }
  });
  for (const link of [$('download'), $('download-header')]) {
    link.addEventListener('keydown', (e) => {
      if (e.key === ' ' && link.href) {
        e.preventDefault();
        link.click();
      }
    });
    link.addEventListener('click', (e) => {
      if (!link.href)
        e.preventDefault();
    });
  }
}

// The page keeps working with no server once it has been loaded.
function registerServiceWorker() {
  if ('serviceWorker' in navigator && window.isSecureContext)
    navigator.serviceWorker.register('./service-worker.js').catch(() => {});
}

function setUp() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser lacks WebAssembly, which the converter needs; use a browser that has it, or tallisk-convert.', 'error');
    $('midi').disabled = true;
    return;
  }
  if (typeof Worker !== 'function') {
    say('This browser lacks Web Workers, which the converter runs in.', 'error');
    $('midi').disabled = true;
    return;
  }
  startWorker();
  buildOptions();
  roll = new Roll($('roll-scroll'), $('roll-space'), $('roll'), $('playhead'));
  roll.clear();
  paintSwatches();
  // Light and dark follow the system as it switches.
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    paintSwatches();
    roll.draw();
  });
  say('Choose a MIDI file, or drop one anywhere on this page.');
  listenForFiles();
  listenForActions();
  updateActions();
  registerServiceWorker();
  window.tallisk = Object.freeze({ convert, check, preview, OPTIONS, MAX_BYTES });
}

setUp();
