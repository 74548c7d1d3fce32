// The page: opens a MIDI file, has the worker convert it, and shows the text,
// the report, the piano roll and the preview.
import { highlightC } from './highlight.js';
import { drawNote, drawRoll } from './roll.js';
import { Player, renderPreview } from './player.js';
import { entryPlayed, voiceOf } from './player-worklet.js';
import { MAX_BYTES, describeSize } from './midi-rules.js';

// The options, as tallisk-convert names them without their dashes. The form
// is made from this list; an option is passed to the converter when its
// field is not empty (a 'checkbox' when it is ticked, as `true`; a 'select'
// when a choice other than its first, the default, is chosen), and every
// change converts again, so that tallisk-convert's own parser judges the
// values. `affects` tells what the option changes: the 'text', the 'report'
// or only the 'preview'.
export const OPTIONS = [
  {
    name: 'bpm', label: 'Preview tempo', unit: 'beats per minute', type: 'number', min: 0, step: 'any',
    placeholder: "the file's first tempo", affects: 'preview',
    help: 'Play at this tempo instead of the file\u2019s first tempo (--bpm).',
  },
  {
    name: 'track', label: 'Preview array', unit: 'TrackN', type: 'number', min: 0, max: 65535, step: 1,
    placeholder: 'every array', affects: 'preview', help: 'Play only the array TrackN (--track).',
  },
  {
    name: 'budget', label: 'Budget', unit: 'bytes', type: 'number', min: 0, step: 1,
    placeholder: 'none', affects: 'report', help: 'Warn when the arrays take more bytes (--budget).',
  },
  {
    name: 'voice', label: 'Voice', type: 'select', affects: 'text',
    choices: [['', 'last'], ['highest', 'highest'], ['lowest', 'lowest']],
    help: 'Which key sounds while several are held on one track: the last started, the highest or the lowest (--voice).',
  },
  {
    name: 'channels', label: 'Channels', unit: '1 to 16', type: 'text', placeholder: 'all',
    affects: 'text', help: 'Convert only the notes of these channels, such as 1,2,4-6 (--channels).',
  },
  {
    name: 'no-drums', label: 'No drums', type: 'checkbox', affects: 'text',
    help: 'Leave out channel 10 (--no-drums).',
  },
  {
    name: 'transpose', label: 'Transpose', unit: 'semitones', type: 'number', min: -127, max: 127, step: 1,
    placeholder: '0', affects: 'text', help: 'Move every key by this many semitones, -127 to 127 (--transpose).',
  },
  {
    name: 'range', label: 'Range', unit: 'LOW-HIGH', type: 'text', placeholder: 'any key',
    affects: 'text', help: 'Fold every key by octaves into this range of keys or note names, such as C4-C6; C4 is key 60 (--range).',
  },
  {
    name: 'rearticulate', label: 'Rearticulate', type: 'checkbox', affects: 'text',
    help: 'Silence the entry before a repeated note (--rearticulate).',
  },
  {
    name: 'type', label: 'Type', type: 'select', affects: 'text',
    choices: [['', 'char'], ['signed char', 'signed char'], ['unsigned char', 'unsigned char'], ['uint8_t', 'uint8_t']],
    help: 'The arrays\u2019 type (--type).',
  },
  {
    name: 'progmem', label: 'PROGMEM', type: 'checkbox', affects: 'text',
    help: 'Keep the arrays in AVR program memory (--progmem).',
  },
  {
    name: 'prefix', label: 'Prefix', unit: 'a C name', type: 'text', placeholder: 'none',
    affects: 'text', help: 'Name the arrays PREFIXTrackN and PREFIXTrackLengthN, such as song_Track0 (--prefix).',
  },
  {
    name: 'step', label: 'Step', unit: 'beats per entry', type: 'select', affects: 'text',
    choices: [['', '0.25'], ['0.125', '0.125'], ['0.5', '0.5'], ['1', '1']],
    help: 'Sample the held key every this many beats (--step).',
  },
  {
    name: 'grid-ms', label: 'Grid', unit: 'milliseconds per entry', type: 'number', min: 0, max: 60000, step: 'any',
    placeholder: 'the beat grid', affects: 'text',
    help: 'Sample every this many milliseconds of real time instead, following the tempo changes (--grid-ms).',
  },
  {
    name: 'loop', label: 'Loop points', type: 'checkbox', affects: 'text',
    help: 'Write the entries that repeat, from the file\u2019s loop markers, as TrackLoopN (--loop).',
  },
  {
    name: 'wav-loops', label: 'Preview loops', unit: 'times', type: 'number', min: 1, max: 1000, step: 1,
    placeholder: 'once to the end', affects: 'preview',
    help: 'Play each loop this many times, with Loop points (--wav-loops).',
  },
  {
    name: 'fit', label: 'Fit', unit: 'bytes', type: 'number', min: 0, step: 1, placeholder: 'no limit', affects: 'text',
    help: 'The most faithful conversion whose arrays take at most this many bytes (--fit).',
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
// same options writes for these bytes on standard input, as {text, report}.
async function convert(bytes, options = {}, name = 'standard input') {
  if (!(bytes instanceof Uint8Array))
    throw new TypeError('tallisk.convert takes the bytes as a Uint8Array');
  const result = await request({ kind: 'convert', bytes: bytes.slice(), options, name });
  return { text: result.text, report: JSON.parse(result.reportJson) };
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

function buildOptions() {
  const form = $('options');
  for (const o of OPTIONS) {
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
    form.append(box);
  }
  form.addEventListener('submit', (e) => e.preventDefault());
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
}

let optionsTimer = 0;
function optionsChanged() {
  clearTimeout(optionsTimer);
  optionsTimer = setTimeout(() => {
    if (current)
      run({ kind: 'again', options: currentOptions() }, current.name);
  }, 200);
}

// ---- Converting and showing

let current = null; // {name, result, entries}
let runId = 0;
const player = new Player(markEntry);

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

async function run(message, name) {
  const id = ++runId;
  say(`Converting ${name}\u2026`);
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
    if (/^option /.test(e.message)) {
      showOptionError(e.message);
      say(`The options are not valid: ${e.message}.`, 'error');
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
  stopPlaying();
  $('text').firstElementChild.replaceChildren();
  $('report').replaceChildren(paragraph('No file converted.'));
  $('sizes').replaceChildren();
  const rollCanvas = $('roll');
  rollCanvas.width = rollCanvas.height = 0;
  $('roll-summary').textContent = '';
  $('roll-scroll').setAttribute('aria-label', 'Piano roll: no file converted');
  const link = $('download');
  if (link.href)
    URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.setAttribute('aria-disabled', 'true');
  for (const b of ['play', 'stop', 'copy'])
    $(b).disabled = true;
}

function paragraph(text, className) {
  const p = document.createElement('p');
  p.textContent = text;
  if (className)
    p.className = className;
  return p;
}

const latin1 = new TextDecoder('latin1');
// Bytes of the text shown, highlighted, on the page.
const SHOWN_TEXT = 256 * 1024;
// The longest text the page checks as --check does: the check would hold up
// the next conversion.
const CHECKED_TEXT = 16 * 1024 * 1024;

function show(name, result) {
  const previous = current;
  const sameText = previous && previous.name === name && equalBytes(previous.result.text, result.text);
  current = { name, result, entries: sameText ? previous.entries : null };
  const report = JSON.parse(result.reportJson);
  current.report = report;

  const kb = (result.inputBytes / 1024).toFixed(result.inputBytes < 10240 ? 1 : 0);
  const notice = [result.fitMessage && `No text: ${result.fitMessage}.`, result.notice].filter(Boolean).join(' ');
  say(`${name}: ${kb} KiB converted in ${Math.round(result.milliseconds)} ms. ${notice}`.trim(), notice ? 'notice' : '');

  if (!sameText) {
    stopPlaying();
    // A catch-up over a long time writes far more than the text limit; the
    // page shows the beginning, Download and Copy give it all.
    const shown = result.text.length > SHOWN_TEXT ? result.text.subarray(0, SHOWN_TEXT) : result.text;
    const { fragment, entries } = highlightC(latin1.decode(shown).replaceAll('\r\n', '\n'));
    if (shown !== result.text)
      fragment.append(Object.assign(document.createElement('span'), {
        className: 'c-comment',
        textContent: `\n/* \u2026 the page shows the first ${describeSize(SHOWN_TEXT)} of the ` +
          `${describeSize(result.text.length)} of text; Download and Copy hold it all. */\n`,
      }));
    $('text').firstElementChild.replaceChildren(fragment);
    current.entries = entries;
    const link = $('download');
    if (link.href)
      URL.revokeObjectURL(link.href);
    // The bytes as they are: a Blob of the Uint8Array, never of a string.
    link.href = URL.createObjectURL(new Blob([result.text], { type: 'text/plain' }));
    link.download = `${name.replace(/\.(mid|midi|kar|smf)$/i, '') || 'tallisk'}.c`;
    link.setAttribute('aria-disabled', 'false');
  }
  showReport(report);
  showSizes(report);
  showRoll(result);
  $('copy').disabled = false;
  // Where --fit finds nothing that fits there is no text, and nothing to play.
  $('play').disabled = result.arrays.length === 0 || result.fitMessage !== undefined;
  if (result.text.length <= CHECKED_TEXT)
    check(result.text).then((c) => showCheck(c)).catch(() => {});
  else
    $('check').textContent = `Check: not run on a text of ${describeSize(result.text.length)}; ` +
      'tallisk-convert --check checks it.';
}

function equalBytes(a, b) {
  if (a.length !== b.length)
    return false;
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i])
      return false;
  return true;
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

const KEY_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
function keyName(key) {
  return key >= 0 && key <= 127 ? `key ${key} (${KEY_NAMES[key % 12]}${Math.floor(key / 12) - 1})` : `key ${key}`;
}

function showReport(report) {
  const box = document.createElement('div');
  const rows = [];
  const headers = report.headers.length
    ? report.headers.map((h) => `format ${h.format}, ${plural(h.tracks, 'track', 'tracks')}, division ${h.division}`).join('; ')
    : 'none';
  rows.push(['Header', headers]);
  const t = report.tempo;
  rows.push(['Tempo', `${t.us_per_quarter} \u00b5s per quarter${t.us_per_quarter ? ` (${+(60e6 / t.us_per_quarter).toPrecision(6)} beats per minute)` : ''}` +
    `${t.from_file ? '' : ', the default'}; ${+t.ms_per_entry.toPrecision(6)} ms per entry; ${plural(t.changes, 'change follows', 'changes follow')}`]);
  rows.push(['Track chunks', String(report.track_chunks)]);
  const limit = report.text_limit;
  rows.push(['Text limit', limit.reached
    ? `reached at ${limit.text_length} characters` + (limit.stopped_in_track_chunk !== null ? `; track chunk ${limit.stopped_in_track_chunk} was not read to its end` : '') +
      (limit.track_chunks_left_out?.length ? `; track chunks left out: ${limit.track_chunks_left_out.join(', ')}` : '')
    : `not reached (${limit.text_length} characters)`]);
  const table = document.createElement('table');
  for (const [k, v] of rows) {
    const tr = table.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = k;
    tr.append(th);
    tr.insertCell().textContent = v;
  }
  box.append(table);
  for (const a of report.arrays) {
    const h = document.createElement('h3');
    h.textContent = `${a.name} (track chunk ${a.track_chunk}): ${plural(a.entries, 'entry', 'entries')}, ${plural(a.bytes, 'byte', 'bytes')}`;
    const ul = document.createElement('ul');
    const item = (text) => ul.append(Object.assign(document.createElement('li'), { textContent: text }));
    item(`note starts: ${a.note_starts}, in an entry: ${a.note_starts_in_entries}`);
    item(`lost to the grid: ${a.lost.count}` + (a.lost.first.length ? ` \u2014 ${a.lost.first.map((n) => `${keyName(n.key)} at beat ${n.beat}`).join('; ')}${a.lost.count > a.lost.first.length ? ', \u2026' : ''}` : ''));
    item(`cut short a held key: ${a.cut.count}` + (a.cut.first.length ? ` \u2014 ${a.cut.first.map((n) => `${keyName(n.key)} at beat ${n.beat} cut ${keyName(n.cut_key)}`).join('; ')}${a.cut.count > a.cut.first.length ? ', \u2026' : ''}` : ''));
    box.append(h, ul);
  }
  const check = paragraph('', 'check');
  check.id = 'check';
  box.append(check);
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = 'As JSON (tallisk-convert --report=json)';
  const pre = document.createElement('pre');
  pre.textContent = JSON.stringify(report, null, 2);
  details.append(summary, pre);
  box.append(details);
  $('report').replaceChildren(box);
}

function showCheck(c) {
  const p = $('check');
  if (!p)
    return;
  if (!c.complete)
    p.textContent = `Check: stopped at line ${c.stopLine}, where a declaration runs on far past any converted text.`;
  else if (c.problemCount === 0)
    p.textContent = `Check: ${plural(c.arrays, 'array', 'arrays')} checked, ${c.arrays === 1 ? 'it agrees with its length line' : 'all agree with their length lines'}.`;
  else
    p.textContent = `Check: ${plural(c.problemCount, 'problem', 'problems')}: ` +
      `${c.problems.slice(0, 20).map((q) => `line ${q.line}: ${q.message}`).join('; ')}${c.problemCount > 20 ? '; \u2026' : ''}`;
}

function showSizes(report) {
  const box = $('sizes');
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
}

let rollGeometry = null;
function showRoll(result) {
  const roll = result.roll;
  rollGeometry = drawRoll($('roll'), roll, result.arrays.map((a) => a.number));
  const c = rollGeometry.counts;
  const text = `${plural(rollGeometry.notes, 'note start', 'note starts')}: ${c.kept} kept, ${c.lost} lost to the grid, ` +
    `${c.cutShort} cut short${roll.cut ? ' (the roll shows the first of more note starts)' : ''}.`;
  $('roll-summary').textContent = text;
  $('roll-scroll').setAttribute('aria-label', `Piano roll: ${text}`);
}

// ---- Playing

// The arrays that Play plays under these options: every one or only
// TrackN, each with its loop when the preview repeats loops.
function playedArrays(result, options) {
  const track = options.track;
  const wanted = track === undefined || track === '' ? null : Number(track);
  const times = options['wav-loops'];
  return result.arrays.filter((a) => wanted === null || a.number === wanted)
    .map((a) => (a.loop && times !== undefined && times !== '' ? { keys: a.keys, loop: a.loop, times: Number(times) } : a.keys));
}

let marked = [];
function markEntry(entry) {
  for (const e of marked)
    e.classList.remove('playing');
  marked = [];
  const head = $('playhead');
  if (entry < 0 || !current) {
    head.hidden = true;
    $('play').disabled = !current || current.result.arrays.length === 0;
    $('stop').disabled = true;
    return;
  }
  const options = currentOptions();
  const played = playedArrays(current.result, options);
  const shown = current.result.arrays.filter((a) => options.track === undefined || Number(options.track) === a.number);
  let beatEntry = entry;
  shown.forEach((a, i) => {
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
    marked[0].scrollIntoView({ block: 'nearest', inline: 'nearest' });
  if (rollGeometry) {
    // On a grid in milliseconds the beat is that of the first tempo.
    const r = current.result;
    const beats = r.beatsPerEntry || r.secondsPerEntry * 1e6 / (current.report.tempo.us_per_quarter || 500000);
    head.hidden = false;
    head.style.left = `${rollGeometry.beatToX(beatEntry * beats)}px`;
  }
}

async function startPlaying() {
  if (!current)
    return;
  const options = currentOptions();
  const arrays = playedArrays(current.result, options);
  if (arrays.length === 0) {
    $('action-status').textContent = `There is no array Track${options.track} to play.`;
    return;
  }
  $('action-status').textContent = '';
  $('play').disabled = true;
  $('stop').disabled = false;
  try {
    if (!(await player.play(arrays, current.result.secondsPerEntry)))
      markEntry(-1);
    else
      $('stop').focus();
  } catch (e) {
    markEntry(-1);
    $('action-status').textContent = `The preview cannot play: ${e.message}`;
  }
}

function stopPlaying() {
  player.stop();
}

// ---- Start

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
  for (const c of document.querySelectorAll('#legend canvas'))
    drawNote(c.getContext('2d'), Number(c.dataset.kind), 3, 1, 26, getComputedStyle(document.documentElement).getPropertyValue('--roll-a').trim(), 11);
  say('Choose a MIDI file, or drop one anywhere on this page.');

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

  $('play').addEventListener('click', startPlaying);
  $('stop').addEventListener('click', () => {
    stopPlaying();
    $('play').focus();
  });
  $('copy').addEventListener('click', async () => {
    if (!current)
      return;
    try {
      await navigator.clipboard.writeText(latin1.decode(current.result.text));
      $('action-status').textContent = 'Copied the text.';
    } catch (e) {
      $('action-status').textContent = `The text could not be copied: ${e.message}`;
    }
  });
  $('download').addEventListener('keydown', (e) => {
    if (e.key === ' ' && $('download').href) {
      e.preventDefault();
      $('download').click();
    }
  });
  $('download').addEventListener('click', (e) => {
    if (!$('download').href)
      e.preventDefault();
  });
  $('download').tabIndex = 0;

  window.tallisk = Object.freeze({ convert, check, preview, OPTIONS, MAX_BYTES });
}

setUp();
