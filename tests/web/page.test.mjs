// Browser tests of the page in build/web, in Debian's chromium, against
// tallisk-convert: the same bytes, the same report, the same preview.
//   TALLISK_CONVERT  the command-line converter (build/dev/cli/tallisk-convert)
//   TALLISK_WEB_DIR  the page (build/web)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { concat, controllerFile, header, notes, tempo, track } from './midi.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.TALLISK_WEB_DIR ?? path.join(root, 'build/web');
const cli = process.env.TALLISK_CONVERT ?? path.join(root, 'build/dev/cli/tallisk-convert');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tallisk-web-'));

let server, origin, browser, context, page;
const requests = [];
const problems = [];

// Starts python3's http.server on a free port of 127.0.0.1, as the README serves the page.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m)
        resolve({ child, origin: `http://127.0.0.1:${m[1]}` });
    });
    child.on('exit', (code) => reject(new Error(`http.server ended (${code}): ${out}`)));
  });
}

async function openPage(options = {}) {
  const p = await context.newPage();
  if (options.viewport)
    await p.setViewportSize(options.viewport);
  p.on('request', (r) => requests.push(r.url()));
  p.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  p.on('console', (m) => {
    if (m.type() === 'error' && !/favicon/.test(m.text()))
      problems.push(`console: ${m.text()}`);
  });
  await p.goto(`${origin}/`);
  await p.waitForFunction(() => window.tallisk !== undefined);
  return p;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(pageDir, 'index.html')), `no page in ${pageDir}: build the preset web`);
  assert.ok(fs.existsSync(cli), `no ${cli}: build the preset dev, or set TALLISK_CONVERT`);
  ({ child: server, origin } = await serve(pageDir));
  browser = await chromium.launch({
    executablePath: process.env.TALLISK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    headless: true,
  });
  context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  page = await openPage();
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(tmp, { recursive: true, force: true });
});

// ---- tallisk-convert

// Long options as arguments; --bpm, --track and --wav-loops need --wav.
function cliArgs(options, wav) {
  const args = Object.entries(options).map(([k, v]) => (v === true ? `--${k}` : `--${k}=${v}`));
  if ((options.bpm !== undefined || options.track !== undefined || options['wav-loops'] !== undefined) && !wav)
    args.push(`--wav=${path.join(tmp, 'ignored.wav')}`);
  if (wav)
    args.push(`--wav=${wav}`);
  return args;
}

// tallisk-convert --report=json [options] - with the bytes on standard input,
// read from a file: the page knows how long its bytes are, as the converter
// knows a file's length, so that both say where a file cut short ends.
function runCli(bytes, options = {}, { wav = null, cwd = tmp, file = '-' } = {}) {
  const stdin = path.join(tmp, 'stdin.mid');
  fs.writeFileSync(stdin, bytes);
  const fd = fs.openSync(stdin, 'r');
  try {
    const r = spawnSync(cli, ['--report=json', ...cliArgs(options, wav), file],
      { stdio: [fd, 'pipe', 'pipe'], cwd, maxBuffer: 1 << 30 });
    return { status: r.status, text: new Uint8Array(r.stdout), stderr: r.stderr.toString('latin1') };
  } finally {
    fs.closeSync(fd);
  }
}

function report(run) {
  return JSON.parse(run.stderr);
}

// ---- The cases

const Q = 96;
const examples = ['duet.mid', 'melody.mid'].map((name) => [name, new Uint8Array(fs.readFileSync(path.join(root, 'examples', name)))]);
const duet = examples[0][1];
const manyNotes = [];
for (let i = 0; i < 16000; ++i)
  manyNotes.push([60 + (i % 24), Q]);

const cases = [
  ...examples,
  // More text than the limit: the first track stops inside, the header's other tracks are left out.
  ['text limit', concat(header(1, 3, Q), track(notes(manyNotes)), track(notes([[64, Q]])), track(notes([[67, Q]])))],
  // Notes shorter than the grid, overlapping keys, running status and a tempo change.
  ['grid losses', concat(header(0, 1, Q), track([
    [0, tempo(400000)], [0, [0x90, 60, 90]], [10, [62, 90]], [20, [0x80, 62, 0]], [30, [64, 90]], [200, [60, 0]],
    [200, [0xff, 0x51, 0x03, 0x09, 0x27, 0xc0]], [300, [0x90, 72, 1]], [301, [72, 0]], [500, [0x90, 48, 80]], [900, [0x80, 48, 0]],
  ]))],
  ['cut in half', duet.slice(0, Math.floor(duet.length / 2))],
  ['cut inside a header', duet.slice(0, 10)],
  ['header only', header(1, 2, Q)],
  ['division 0', concat(header(0, 1, 0), track(notes([[60, Q], [62, Q]])))],
  ['chunk longer than the file', concat(header(0, 1, Q), Uint8Array.from([0x4d, 0x54, 0x72, 0x6b, 0, 0, 0x40, 0, 0, 0x90, 60, 100, 0x60, 0x80, 60, 0]))],
  ['tag after three bytes', concat(Uint8Array.from([1, 2, 3]), duet)],
  ['status bytes as data', concat(header(0, 1, Q), track([[0, [0x90, 0x3c, 0x64]], [Q, [0x90, 0xc0, 0x64]], [Q, [0x80, 0x3c, 0]]]))],
  ['no chunks', new TextEncoder().encode('just some words, no MIDI here\n')],
  ['empty', new Uint8Array(0)],
];
// The conversion options as the command-line tests try them
// (tests/cli/ConversionOptionsTest.cpp), and with the options of the preview
// and the budget.
const conversionSets = [
  { voice: 'highest' },
  { voice: 'lowest', rearticulate: true },
  { channels: '1,2,4-6' },
  { 'no-drums': true },
  { transpose: -7, range: 'C4-C6' },
  { type: 'unsigned char' },
  { type: 'uint8_t', progmem: true },
  { prefix: 'duet_' },
  { voice: 'highest', rearticulate: true, range: 'C3-B3' },
  { progmem: true, prefix: 'song_' },
  { type: 'signed char', transpose: 12, channels: '2', budget: 10 },
  { voice: 'highest', budget: 1 },
  { prefix: 'x', bpm: 90, track: 1 },
  { chunks: 'by-length' },
];
const optionSets = [{}, { budget: 0 }, { budget: 50 }, { budget: 100000 }, { bpm: 90 }, { bpm: '72.5', track: 1 }, { track: 0 },
  ...conversionSets];

// The timing options as the command-line tests try them
// (tests/cli/TimingOptionsCliTest.cpp), on files like theirs.
const metaText = (type, text) => [0xff, type, text.length, ...new TextEncoder().encode(text)];
const note = (key, on, off) => [[on, [0x90, key, 100]], [off, [0x80, key, 64]]];
const timingCases = [
  // Key 69 for four beats, then four beats of silence that a later note end samples.
  ['trailing silence', concat(header(0, 1, Q), track([...note(69, 0, 4 * Q), [8 * Q, [0x80, 69, 0]]]))],
  // Key 71 lasts a quarter beat between the steps of half a beat.
  ['grace note', concat(header(0, 1, Q), track([...note(69, 0, 96), ...note(71, 108, 132), ...note(72, 192, 384)]))],
  ['two arrays', concat(header(1, 2, Q), track(note(69, 0, 4 * Q)), track(note(57, 0, 2 * Q)))],
  // A loop from beat 1 to beat 3 of four beats of key 69.
  ['loop markers', concat(header(1, 2, Q), track([[Q, metaText(0x06, 'loopStart')], [3 * Q, metaText(0x06, 'loopEnd')]]),
    track(note(69, 0, 4 * Q)))],
  // 120, then 60 beats per minute; two keys of four beats each.
  ['tempo map', concat(header(1, 2, Q), track([[0, tempo(500000)], [4 * Q, tempo(1000000)]]),
    track([...note(69, 0, 4 * Q), ...note(81, 4 * Q, 8 * Q)]))],
];
const timingSets = [
  { step: '0.5' }, { step: '0.125' }, { step: 1 }, { 'grid-ms': 100 }, { 'grid-ms': 70 }, { 'grid-ms': '12.5', loop: true },
  { loop: true }, { loop: true, prefix: 'Song' }, { loop: true, 'wav-loops': 3 }, { step: '0.5', loop: true, bpm: 60 },
  { fit: 32 }, { fit: 20 }, { fit: 10 }, { fit: 8 }, { fit: 5 }, { fit: 4 }, { fit: 3 }, { fit: 1 }, { fit: 1000 },
  { fit: 10, 'grid-ms': 125 }, { fit: 40, voice: 'highest', progmem: true }, { fit: 0 },
];

async function pageConvert(p, bytes, options) {
  return p.evaluate(async ([b, o]) => {
    const r = await window.tallisk.convert(Uint8Array.from(b), o);
    return { text: Array.from(r.text), report: r.report };
  }, [Array.from(bytes), options]);
}

describe('window.tallisk.convert', () => {
  test('text and report equal tallisk-convert\u2019s for every case and option set', async () => {
    for (const [name, bytes] of cases) {
      for (const options of optionSets) {
        const expected = runCli(bytes, options);
        const label = `${name} ${JSON.stringify(options)}`;
        // With --track N and no array TrackN, tallisk-convert writes the
        // text and then fails, before its report; the page converts alike
        // and says at Play that there is nothing to play.
        const noArray = expected.status === 1 && /: no array Track\d+ to play\n$/.test(expected.stderr);
        assert.ok([0, 3].includes(expected.status) || noArray, `${label}: tallisk-convert exited ${expected.status}: ${expected.stderr}`);
        const got = await pageConvert(page, bytes, options);
        assert.deepEqual(Uint8Array.from(got.text), expected.text, `${label}: text`);
        if (!noArray)
          assert.deepEqual(got.report, report(expected), `${label}: report`);
      }
    }
  });

  test('text and report equal tallisk-convert\u2019s under the timing options', async () => {
    for (const [name, bytes] of [...timingCases, ...examples, cases.find(([n]) => n === 'grid losses')]) {
      for (const options of timingSets) {
        const expected = runCli(bytes, options);
        const label = `${name} ${JSON.stringify(options)}`;
        assert.ok([0, 3].includes(expected.status), `${label}: tallisk-convert exited ${expected.status}: ${expected.stderr}`);
        const got = await pageConvert(page, bytes, options);
        assert.deepEqual(Uint8Array.from(got.text), expected.text, `${label}: text`);
        assert.deepEqual(got.report, report(expected), `${label}: report`);
      }
    }
    // What the command-line tests look for is there.
    const loop = timingCases.find(([n]) => n === 'loop markers')[1];
    const r = await pageConvert(page, loop, { loop: true });
    assert.equal(r.report.arrays[0].loop.start, 4);
    assert.equal(r.report.arrays[0].loop.end, 12);
    assert.deepEqual(r.report.arrays[0].loop, report(runCli(loop, { loop: true })).arrays[0].loop);
    const unfit = await pageConvert(page, timingCases.find(([n]) => n === 'two arrays')[1], { fit: 1 });
    assert.equal(unfit.text.length, 0);
    assert.equal(unfit.report.fit.fits, false);
  });

  test('the text limit case reaches the limit, and damaged files still give the CLI\u2019s text', async () => {
    const limit = report(runCli(cases.find(([n]) => n === 'text limit')[1]));
    assert.equal(limit.text_limit.reached, true);
    assert.deepEqual(limit.text_limit.track_chunks_left_out, [1, 2]);
    assert.equal(runCli(new Uint8Array(0)).text.length, 0);
  });

  test('options tallisk-convert refuses are refused with its message', async () => {
    const bad = [{ bpm: -1 }, { bpm: 'fast' }, { track: 70000 }, { budget: 1.5 }, { budget: '' }, { nosuch: 1 },
      // The bad values of the command-line tests of the conversion options.
      { voice: 'top' }, { channels: '0' }, { channels: '17' }, { channels: '' }, { channels: '1,,2' }, { channels: '6-4' },
      { channels: '10', 'no-drums': true }, { transpose: 128 }, { transpose: '1.5' }, { range: 'C6-C4' },
      { range: 'C4-A4' }, { range: '0-60' }, { range: 'C4' }, { range: 'H4-C6' }, { range: '60-128' }, { type: 'int' },
      { progmem: true, type: 'char' }, { prefix: '9lives' }, { prefix: 'a-b' }, { prefix: '' },
      { step: '0.3' }, { 'grid-ms': 0 }, { step: '0.5', 'grid-ms': 20 }, { 'wav-loops': 2 }, { fit: -1 },
      { 'grid-ms': 40, bpm: 90 }];
    for (const key of ['output', 'wav', 'report', 'check', 'us-per-entry', 'prefix-from-name']) {
      const got = await page.evaluate(async ([b, k]) => window.tallisk.convert(Uint8Array.from(b), { [k]: true }).then(() => 'accepted', (e) => e.message),
        [Array.from(duet), key]);
      assert.equal(got, `option --${key} has no meaning here`);
    }
    for (const options of bad) {
      const expected = runCli(duet, options);
      assert.equal(expected.status, 2, JSON.stringify(options));
      const message = /^tallisk-convert: (.*)\n/.exec(expected.stderr)[1];
      const got = await page.evaluate(async ([b, o]) => {
        try {
          await window.tallisk.convert(Uint8Array.from(b), o);
          return 'accepted';
        } catch (e) {
          return e.message;
        }
      }, [Array.from(duet), options]);
      assert.equal(got, message, JSON.stringify(options));
    }
  });

  test('window.tallisk.check finds what --check finds', async () => {
    const text = Buffer.from(runCli(duet).text).toString('latin1');
    const rows = [
      ['as converted', text],
      ['an entry removed', text.replace('0x48,', '')],
      ['an entry too large for char', text.replace('0x47', '0x1FF')],
      ['a length line gone', text.replace(/const int TrackLength1.*\r\n/, '')],
    ];
    for (const [name, edited] of rows) {
      const file = writeTmp('checked.c', Buffer.from(edited, 'latin1'));
      const r = spawnSync(cli, ['--check', file]);
      const expected = r.stdout.toString().split('\n').filter((l) => /^[^:]+:\d+: /.test(l))
        .map((l) => /^[^:]+:(\d+): (.*)$/.exec(l).slice(1).join(': '));
      const got = await page.evaluate(async (b) => window.tallisk.check(Uint8Array.from(b)), Array.from(Buffer.from(edited, 'latin1')));
      assert.deepEqual(got.problems.map((p) => `${p.line}: ${p.message}`), expected, name);
      assert.equal(got.problemCount, expected.length, name);
      assert.equal(got.problemCount === 0, r.status === 0, name);
      assert.equal(got.complete, true, name);
    }
  });

  test('the report names the input as the third argument does', async () => {
    const got = await page.evaluate(async (b) => (await window.tallisk.convert(Uint8Array.from(b), {}, 'duet.mid')).report.file,
      Array.from(duet));
    assert.equal(got, 'duet.mid');
  });
});

// ---- The page itself

function writeTmp(name, bytes) {
  const file = path.join(tmp, name);
  fs.writeFileSync(file, bytes);
  return file;
}

async function pick(p, file) {
  await p.evaluate(() => {
    window.__settled = false;
    document.querySelector('#status').dataset.before = document.querySelector('#status').textContent;
  });
  await p.setInputFiles('input#midi', file);
  await p.waitForFunction(() => document.body.getAttribute('aria-busy') !== 'true' &&
    !/^Converting/.test(document.querySelector('#status').textContent), null, { timeout: 60000 });
  // The roll is drawn in the next frame.
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Opens the options panel, folded until asked for.
async function openOptions(p) {
  if (await p.getAttribute('#options-toggle', 'aria-expanded') !== 'true')
    await p.click('#options-toggle');
  await p.waitForSelector('#settings', { state: 'visible' });
}

// The bytes behind #download, fetched by the page itself.
async function downloadBytes(p) {
  const base64 = await p.evaluate(async () => {
    const blob = await (await fetch(document.querySelector('#download').href)).blob();
    return new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
      reader.readAsDataURL(blob);
    });
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

describe('the page', () => {
  test('#download holds tallisk-convert\u2019s bytes, and the report shown is --report=json\u2019s', async () => {
    for (const [name, bytes] of cases) {
      if (name === 'no chunks' || name === 'empty')
        continue;
      const file = writeTmp(`${name.replace(/\W+/g, '-')}.mid`, bytes);
      await pick(page, file);
      const expected = runCli(bytes, {}, { file: path.basename(file) });
      assert.deepEqual(await downloadBytes(page), expected.text, `${name}: download`);
      const shown = JSON.parse(await page.textContent('#report details pre'));
      assert.deepEqual(shown, report(expected), `${name}: report`);
      assert.equal(await page.getAttribute('#download', 'download'), path.basename(file).replace(/\.mid$/, '.c'));
    }
  });

  test('the longest catch-up (89 MB of text) is shown in part and downloads whole', async () => {
    // A note held for 2^22 ticks at a division of 1: 16777216 entries.
    const bytes = concat(header(1, 1, 1), track([[0, [0x90, 60, 0x64]], [1 << 22, [0x80, 60, 0x40]]]));
    const file = writeTmp('longest.mid', bytes);
    const expected = runCli(bytes, {}, { file: 'longest.mid' });
    await pick(page, file);
    await page.waitForFunction(() => /the page shows the first/.test(document.querySelector('#text').textContent));
    assert.match(await page.textContent('#text'), /the page shows the first 262144 bytes of the 84\.\d MiB \(\d+ bytes\) of text/);
    const got = await downloadBytes(page);
    assert.equal(got.length, expected.text.length);
    assert.ok(Buffer.from(got).equals(Buffer.from(expected.text)));
  });

  test('a file dropped anywhere on the page converts', async () => {
    const bytes = examples[1][1];
    await page.evaluate((b) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(b)], 'dropped.mid'));
      document.querySelector('#roll-panel').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, Array.from(bytes));
    await page.waitForFunction(() => /^dropped\.mid: .* converted/.test(document.querySelector('#status').textContent));
    assert.deepEqual(await downloadBytes(page), runCli(bytes).text);
    assert.equal(await page.getAttribute('#download', 'download'), 'dropped.c');
  });

  test('the roll tells kept from lost notes by shape, not colour alone', async () => {
    // Inside the bar, off its diagonal: filled when kept, background when lost.
    const inside = await page.evaluate(() => [...document.querySelectorAll('#legend canvas')].map((c) => {
      const [r, g, b] = c.getContext('2d').getImageData(8, 8, 1, 1).data;
      return `${r},${g},${b}`;
    }));
    const [kept, lost, cutShort] = inside;
    assert.notEqual(kept, lost);
    assert.equal(cutShort, kept);
    const ends = await page.evaluate(() => [...document.querySelectorAll('#legend canvas')].slice(0, 3).map((c) => {
      const d = c.getContext('2d').getImageData(26, 6, 1, 1).data;
      return d[3] > 0 && `${d[0]},${d[1]},${d[2]}`;
    }));
    assert.notEqual(ends[2], ends[0], 'the notch at the end of a note cut short');
  });

  test('an option change converts again, and the sizes follow the budget', async () => {
    await pick(page, path.join(root, 'examples/duet.mid'));
    await openOptions(page);
    await page.fill('#opt-budget', '50');
    await page.waitForFunction(() => /over the budget of 50 bytes/.test(document.querySelector('#sizes').textContent));
    assert.match(await page.textContent('#sizes'), /Track0 36 bytes, Track1 36 bytes; 72 bytes in all — 22 over/);
    await page.fill('#opt-budget', '-3');
    await page.waitForFunction(() => document.querySelector('#opt-budget').getAttribute('aria-invalid') === 'true');
    assert.match(await page.textContent('#opt-budget-error'), /option --budget needs a number of bytes, not '-3'/);
    await page.fill('#opt-budget', '');
    await page.waitForFunction(() => !/budget/.test(document.querySelector('#sizes').textContent));
  });

  test('every conversion option has its field; the text, report and live size follow tallisk-convert\u2019s', async () => {
    const fields = await page.evaluate(() => window.tallisk.OPTIONS.map((o) => [o.name, o.type]));
    const types = new Map(fields);
    for (const name of ['voice', 'channels', 'no-drums', 'transpose', 'range', 'rearticulate', 'type', 'progmem', 'prefix',
      'step', 'grid-ms', 'loop', 'wav-loops', 'fit'])
      assert.ok(types.has(name), `no field for --${name}`);
    const file = writeTmp('duet.mid', duet);
    await pick(page, file);
    await openOptions(page);
    const setAll = async (options) => {
      for (const [name, type] of fields) {
        const value = options[name];
        if (type === 'checkbox')
          await page.setChecked(`#opt-${name}`, value === true);
        else if (type === 'select')
          await page.selectOption(`#opt-${name}`, value === undefined ? '' : String(value));
        else
          await page.fill(`#opt-${name}`, value === undefined ? '' : String(value));
      }
    };
    for (const options of [...conversionSets, { step: '0.5' }, { 'grid-ms': 100 }, { loop: true, 'wav-loops': 2 }, { fit: 40 }]) {
      const label = JSON.stringify(options);
      const expected = runCli(duet, options, { file: 'duet.mid' });
      const want = report(expected);
      await setAll(options);
      await page.waitForFunction((w) => {
        const pre = document.querySelector('#report details pre');
        return pre !== null && pre.textContent === w;
      }, JSON.stringify(want, null, 2), { timeout: 10000 }).catch(() => {});
      assert.deepEqual(JSON.parse(await page.textContent('#report details pre')), want, `${label}: report`);
      assert.deepEqual(await downloadBytes(page), expected.text, `${label}: download`);
      const sizes = await page.textContent('#sizes');
      assert.match(sizes, new RegExp(`; ${want.total_bytes} bytes? in all`), `${label}: ${sizes}`);
      for (const a of want.arrays)
        assert.ok(sizes.includes(`${a.name} ${a.bytes} byte`), `${label}: ${a.name} in ${sizes}`);
    }
    // A bad value marks its own field, and only that one.
    await setAll({ range: 'C4' });
    await page.waitForFunction(() => document.querySelector('#opt-range').getAttribute('aria-invalid') === 'true');
    assert.match(await page.textContent('#opt-range-error'), /^option --range needs LOW-HIGH/);
    assert.equal(await page.getAttribute('#opt-prefix', 'aria-invalid'), 'false');
    await setAll({});
    await page.waitForFunction(() => document.querySelector('#opt-range').getAttribute('aria-invalid') === 'false');
    await page.waitForFunction((w) => document.querySelector('#sizes').textContent.includes(w), `; ${report(runCli(duet)).total_bytes} bytes in all`);
  });

  test('the piano roll counts what the report counts', async () => {
    for (const name of ['duet.mid', 'grid losses', 'text limit']) {
      const bytes = cases.find(([n]) => n === name)[1];
      await pick(page, writeTmp(`roll-${name.replace(/\W+/g, '-')}.mid`, bytes));
      const r = report(runCli(bytes));
      const notes = r.arrays.reduce((n, a) => n + a.note_starts, 0);
      const lost = r.arrays.reduce((n, a) => n + a.lost.count, 0);
      const cut = r.arrays.reduce((n, a) => n + a.cut.count, 0);
      assert.equal(await page.textContent('#roll-summary'),
        `${notes} note start${notes === 1 ? '' : 's'}: ${notes - lost} kept, ${lost} lost to the grid, ${cut} cut short.`, name);
    }
  });

  test('Copy puts the text on the clipboard', async () => {
    await pick(page, path.join(root, 'examples/melody.mid'));
    await page.click('#copy');
    await page.waitForFunction(() => /Copied/.test(document.querySelector('#action-status').textContent));
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, Buffer.from(runCli(fs.readFileSync(path.join(root, 'examples/melody.mid'))).text).toString('latin1'));
  });

  test('files it refuses or that are damaged get a clear message', async () => {
    const rows = [
      ['words.txt', new TextEncoder().encode('no chunks in here at all'), /words\.txt is not a MIDI file: none of its 24 bytes holds a chunk tag/, 'error'],
      ['empty.mid', new Uint8Array(0), /empty\.mid is not a MIDI file: it is empty/, 'error'],
      ['cut.mid', duet.slice(0, 100), /cut\.mid: .* It seems cut short: it ends 43 bytes into the 85 bytes of track chunk 1\./, 'notice'],
      ['cut-header.mid', duet.slice(0, 10), /It seems cut short: it ends 2 bytes into the 6 bytes of the header chunk\./, 'notice'],
      ['late.mid', concat(Uint8Array.from([1, 2, 3]), duet), /does not begin with a chunk; the first "MThd" stands at byte 3/, 'notice'],
    ];
    for (const [name, bytes, message, kind] of rows) {
      await pick(page, writeTmp(name, bytes));
      assert.match(await page.textContent('#status'), message, name);
      assert.equal(await page.getAttribute('#status', 'class'), kind, name);
    }
    // Too large: a sparse file one byte over 128 MiB, refused before it is read.
    const big = path.join(tmp, 'huge.mid');
    fs.writeFileSync(big, duet);
    fs.truncateSync(big, 128 * 1024 * 1024 + 1);
    await pick(page, big);
    assert.match(await page.textContent('#status'),
      /huge\.mid is too large: 128\.0 MiB \(134217729 bytes\)\. This page converts files of up to 128 MiB \(134217728 bytes\)/);
    assert.equal(await page.getAttribute('#download', 'aria-disabled'), 'true');
  });

  test('a 100 MB file converts in the worker while the page stays responsive', async () => {
    const bytes = controllerFile(100);
    const file = writeTmp('hundred.mid', bytes);
    const expected = runCli(bytes, {}, { file: 'hundred.mid' });
    await page.evaluate(() => {
      window.__gaps = { last: performance.now(), max: 0 };
      window.__timer = setInterval(() => {
        const now = performance.now();
        window.__gaps.max = Math.max(window.__gaps.max, now - window.__gaps.last);
        window.__gaps.last = now;
      }, 10);
    });
    const start = Date.now();
    await pick(page, file);
    const elapsed = Date.now() - start;
    const maxGap = await page.evaluate(() => {
      clearInterval(window.__timer);
      return window.__gaps.max;
    });
    const status = await page.textContent('#status');
    console.log(`# 100 MB file: ${status} (${elapsed} ms from picking to shown; longest pause of the page ${Math.round(maxGap)} ms)`);
    assert.match(status, /hundred\.mid: 100\.0 MB converted in \d+ ms/);
    assert.ok(maxGap < 500, `the page paused for ${maxGap} ms`);
    assert.deepEqual(await downloadBytes(page), expected.text);
  });
});

// ---- The preview

function wavSamples(file) {
  const b = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= b.length) {
    const id = b.toString('latin1', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === 'data')
      return new Int16Array(b.buffer.slice(b.byteOffset + at + 8, b.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`no data chunk in ${file}`);
}

function signChanges(samples, from, to) {
  let n = 0;
  for (let i = from + 1; i < to; ++i)
    if ((samples[i] > 0) !== (samples[i - 1] > 0) && samples[i] !== 0 && samples[i - 1] !== 0)
      ++n;
  return n;
}

describe('Play', () => {
  test('the preview rendered offline has the --wav preview\u2019s length and keys', async () => {
    const rows = [['duet.mid', duet, {}], ['melody.mid', examples[1][1], { bpm: 200 }], ['duet.mid', duet, { track: 1 }],
      ['duet.mid', duet, { transpose: 12, voice: 'lowest', rearticulate: true }], ['duet.mid', duet, { progmem: true, prefix: 'p' }],
      ...[[{ step: '0.5' }, 'tempo map'], [{ step: '0.125' }, 'tempo map'], [{ 'grid-ms': 50 }, 'tempo map'],
        [{ loop: true, 'wav-loops': 3, bpm: 60 }, 'loop markers'], [{ loop: true, 'wav-loops': 1 }, 'loop markers'],
        [{ loop: true }, 'loop markers']].map(([o, n]) => [n, timingCases.find(([c]) => c === n)[1], o]),
      ['grid losses', cases.find(([n]) => n === 'grid losses')[1], {}]];
    for (const [name, bytes, options] of rows) {
      const wav = path.join(tmp, 'preview.wav');
      const run = runCli(bytes, options, { wav });
      assert.equal(run.status, 0, run.stderr);
      const expected = wavSamples(wav);
      const got = await page.evaluate(async ([b, o]) => Array.from(await window.tallisk.preview(Uint8Array.from(b), o)),
        [Array.from(bytes), options]);
      const label = `${name} ${JSON.stringify(options)}`;
      assert.equal(got.length, expected.length, `${label}: frames`);
      const samples = Int16Array.from(got, (v) => Math.round(v * 32768));
      // Entry by entry: the same square waves, so the same number of sign changes.
      const r = report(run);
      const beats = Number(options.step ?? 0.25);
      const secondsPerEntry = options['grid-ms'] ? options['grid-ms'] / 1000
        : (options.bpm ? 60 / options.bpm : r.tempo.us_per_quarter / 1e6) * beats;
      const framesPerEntry = secondsPerEntry * 44100;
      const entries = Math.round(expected.length / framesPerEntry);
      for (let e = 0; e < entries; ++e) {
        const from = Math.floor(e * framesPerEntry + 0.5), to = Math.min(Math.floor((e + 1) * framesPerEntry + 0.5), expected.length);
        const want = signChanges(expected, from, to), have = signChanges(samples, from, to);
        assert.ok(Math.abs(want - have) <= 1, `${label}: entry ${e}: ${have} sign changes, --wav has ${want}`);
      }
      let same = 0;
      for (let i = 0; i < samples.length; ++i)
        same += samples[i] === expected[i];
      assert.ok(same >= 0.999 * samples.length, `${label}: ${samples.length - same} samples differ`);
    }
  });

  test('Play sounds and marks the entry being played; Stop ends it', async () => {
    await pick(page, path.join(root, 'examples/duet.mid'));
    await page.click('#play');
    await page.waitForFunction(() => document.querySelectorAll('#text .playing').length === 2);
    const first = await page.evaluate(() => [...document.querySelectorAll('#text .playing')].map((e) => e.textContent));
    assert.equal(first.length, 2);
    await page.waitForFunction(() => document.querySelector('#playhead').hidden === false);
    assert.equal(await page.isDisabled('#play'), true);
    await page.click('#stop');
    await page.waitForFunction(() => document.querySelectorAll('#text .playing').length === 0);
    assert.equal(await page.isDisabled('#play'), false);
  });
});

// ---- Keyboard, layout, size, what it fetches

describe('the page as a whole', () => {
  test('the keyboard alone reaches every control in order, and Enter plays', async () => {
    await pick(page, path.join(root, 'examples/duet.mid'));
    const fields = await page.evaluate(() => window.tallisk.OPTIONS.map((o) => `opt-${o.name}`));
    const tabOrder = async (count) => {
      await page.focus('#midi');
      const order = [];
      for (let i = 0; i < count; ++i) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => {
          const e = document.activeElement;
          return e.id || (e.className && `${e.className} ${e.dataset.array}`) || e.tagName;
        }));
      }
      return order;
    };
    // Stop, disabled, is no tab stop; SUMMARY: the report's JSON, folded;
    // then each array's mute and solo.
    const after = ['text', 'SUMMARY', 'mute 0', 'solo 0', 'mute 1', 'solo 1', 'roll-scroll'];
    if (await page.getAttribute('#options-toggle', 'aria-expanded') === 'true')
      await page.click('#options-toggle');
    const actions = ['play', 'download', 'download-header', 'copy', 'options-toggle'];
    assert.deepEqual(await tabOrder(actions.length + after.length), [...actions, ...after]);
    await openOptions(page);
    assert.deepEqual(await tabOrder(actions.length + fields.length + 1 + after.length),
      [...actions, ...fields, 'options-close', ...after]);
    // The common options first.
    assert.deepEqual(fields.slice(0, 4), ['opt-voice', 'opt-channels', 'opt-no-drums', 'opt-transpose']);
    await page.click('#options-close');
    await page.focus('#play');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('#text .playing').length > 0);
    await page.keyboard.press('Enter'); // Stop has the focus now
    await page.waitForFunction(() => document.querySelectorAll('#text .playing').length === 0);
  });

  test('on a narrow screen the page does not scroll sideways and the panels stack', async () => {
    const narrow = await openPage({ viewport: { width: 360, height: 740 } });
    await pick(narrow, path.join(root, 'examples/duet.mid'));
    const layout = await narrow.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      text: document.querySelector('#text-panel').getBoundingClientRect().bottom,
      report: document.querySelector('#report-panel').getBoundingClientRect().top,
    }));
    const wide = await narrow.evaluate(() => [...document.querySelectorAll('body *')]
      .filter((e) => e.getBoundingClientRect().right > 361).map((e) => e.id || e.tagName));
    assert.ok(layout.scroll <= 360, `the page is ${layout.scroll} px wide: ${wide.join(' ')}`);
    assert.ok(layout.report >= layout.text, 'the report stands below the text');
    await narrow.close();
  });

  test('without WebAssembly the page says so', async () => {
    const p = await context.newPage();
    await p.addInitScript(() => delete window.WebAssembly);
    await p.goto(`${origin}/`);
    await p.waitForFunction(() => /lacks WebAssembly/.test(document.querySelector('#status').textContent));
    assert.equal(await p.isDisabled('#midi'), true);
    await p.close();
  });

  test('the page is at most 400 KB, has its policy, and fetched nothing from elsewhere', async () => {
    const bytes = fs.readdirSync(pageDir).reduce((n, f) => n + fs.statSync(path.join(pageDir, f)).size, 0);
    console.log(`# page size: ${bytes} bytes`);
    assert.ok(bytes <= 400 * 1000, `${bytes} bytes`);
    const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(policy, /default-src 'none'/);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
    const foreign = requests.filter((u) => !u.startsWith(`${origin}/`) && !u.startsWith('blob:') && !u.startsWith('data:'));
    assert.deepEqual(foreign, []);
    assert.deepEqual(problems, []);
  });
});

// ---- The page as a user meets it

// Six arrays, each track named, long enough to scroll the roll and the text.
const named = ['Piano', 'Bass', 'Flute', 'Strings', 'Drums', 'Choir'];
const sixTracks = concat(header(1, 7, Q), track([[0, tempo(500000)]]),
  ...named.map((name, i) => track([[0, [0xff, 0x03, name.length, ...new TextEncoder().encode(name)]],
    ...notes(Array.from({ length: 200 }, (_, n) => [48 + i * 5 + (n % 5), Q]))])));
// A note held for 2^22 ticks at a division of 1: 37 bytes, 84 MiB of text.
const longest = concat(header(1, 1, 1), track([[0, [0x90, 60, 0x64]], [1 << 22, [0x80, 60, 0x40]]]));

function box(p, selector) {
  return p.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
  }, selector);
}

// Sets one option field in the open panel as a user would.
async function setOption(p, name, value) {
  await openOptions(p);
  const type = await p.evaluate((n) => window.tallisk.OPTIONS.find((o) => o.name === n).type, name);
  if (type === 'checkbox')
    await p.setChecked(`#opt-${name}`, value === true);
  else if (type === 'select')
    await p.selectOption(`#opt-${name}`, String(value));
  else
    await p.fill(`#opt-${name}`, String(value));
}

// Waits until the page shows a conversion of the options as they stand.
async function settled(p) {
  await p.waitForFunction(() => document.body.getAttribute('aria-busy') !== 'true' &&
    !/^Converting/.test(document.querySelector('#offer').textContent), null, { timeout: 60000 });
}

// A page whose AudioContexts the test can see.
async function openAudioPage(options) {
  const p = await context.newPage();
  if (options?.viewport)
    await p.setViewportSize(options.viewport);
  await p.addInitScript(() => {
    const Base = window.AudioContext;
    window.__contexts = [];
    window.AudioContext = class extends Base {
      constructor(...args) {
        super(...args);
        window.__contexts.push(this);
      }
    };
    window.__posted = [];
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (message, ...rest) {
      if (message && message.muted)
        window.__posted.push(message.muted);
      return post.call(this, message, ...rest);
    };
  });
  p.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await p.goto(`${origin}/`);
  await p.waitForFunction(() => window.tallisk !== undefined);
  return p;
}

// TALLISK_SCREENSHOT_DIR (from the repository's root): where the tests put
// the screenshots of web/README.md.
const shotDir = process.env.TALLISK_SCREENSHOT_DIR && path.resolve(root, process.env.TALLISK_SCREENSHOT_DIR);

describe('the page as a user meets it', () => {
  test('once a file is converted, the actions and the text start inside the first screen', async () => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
      const p = await openPage({ viewport });
      const label = `${viewport.width}x${viewport.height}`;
      assert.equal(await p.isHidden('#settings'), true, `${label}: the options are folded`);
      await pick(p, writeTmp('six.mid', sixTracks));
      await p.waitForFunction(() => document.querySelectorAll('#text .c-number').length > 100);
      for (const s of ['#play', '#download', '#copy', '#options-toggle', '#sizes']) {
        const b = await box(p, s);
        assert.ok(b.top >= 0 && b.bottom <= viewport.height && b.right <= viewport.width, `${label}: ${s} at ${JSON.stringify(b)}`);
      }
      const firstLine = await p.evaluate(() => {
        const r = document.querySelector('#text .c-keyword').getBoundingClientRect();
        return r.bottom;
      });
      assert.ok(firstLine <= viewport.height, `${label}: the text starts at ${firstLine} px`);
      if (shotDir)
        await p.screenshot({ path: path.join(shotDir, `page-${viewport.width}.png`) });
      // The bar stays in view as the page scrolls.
      await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const bar = await box(p, '#play');
      assert.ok(bar.top >= 0 && bar.bottom <= viewport.height, `${label}: scrolled, Play at ${bar.top}`);
      // The options open on demand, the common ones first.
      await openOptions(p);
      const legends = await p.$$eval('#settings legend', (l) => l.map((e) => e.textContent));
      assert.deepEqual(legends, ['Common options', 'More options']);
      const firstField = await p.$eval('#settings fieldset input, #settings fieldset select', (e) => e.id);
      assert.equal(firstField, 'opt-voice');
      assert.equal(await p.getAttribute('#options-toggle', 'aria-expanded'), 'true');
      if (shotDir && viewport.width === 1280) {
        await p.evaluate(() => window.scrollTo(0, 0));
        await p.screenshot({ path: path.join(shotDir, 'page-options.png') });
      }
      await p.close();
    }
  });

  test('Download, Copy and Play offer only a text of the options as they stand', async () => {
    const twoArrays = timingCases.find(([n]) => n === 'two arrays')[1];
    const rows = [
      // [case, option, value, the reason beside the actions, the sizes line]
      ['refused', 'range', 'C4', /^No text for these options: option --range needs LOW-HIGH/, /^Arrays: no text for these options\.$/],
      ['unfit', 'fit', '1', /^No text: the arrays cannot fit in 1 byte: even one entry for each of the 2 arrays takes 2 bytes\.$/,
        /^Arrays: none written; the arrays cannot fit in 1 byte/],
    ];
    const p = await openPage();
    for (const [name, option, value, reason, sizes] of rows) {
      await pick(p, writeTmp(`offer-${name}.mid`, twoArrays));
      await setOption(p, option, value);
      await p.waitForFunction((r) => new RegExp(r).test(document.querySelector('#offer').textContent), reason.source);
      await settled(p);
      assert.match(await p.textContent('#offer'), reason, name);
      assert.match(await p.textContent('#sizes'), sizes, name);
      assert.equal(await p.getAttribute('#download', 'aria-disabled'), 'true', name);
      assert.equal(await p.getAttribute('#download', 'href'), null, name);
      assert.equal(await p.getAttribute('#download', 'tabindex'), '-1', name);
      assert.equal(await p.isDisabled('#copy'), true, name);
      assert.equal(await p.isDisabled('#play'), true, name);
      assert.deepEqual(await p.$$eval('#download, #copy', (l) => l.map((e) => e.getAttribute('aria-describedby'))), ['offer', 'offer']);
      // Back to a value it takes: the text of these options is offered again.
      await setOption(p, option, '');
      await p.waitForFunction(() => document.querySelector('#offer').textContent === '' &&
        document.querySelector('#download').getAttribute('aria-disabled') === 'false');
      assert.deepEqual(await downloadBytes(p), runCli(twoArrays).text, name);
      assert.equal(await p.isDisabled('#copy'), false, name);
      assert.match(await p.textContent('#sizes'), /; 24 bytes in all\. One entry lasts 125 ms\.$/, name);
    }
    // Between a change and its conversion the text shown is the old one: nothing is offered.
    await p.fill('#opt-transpose', '3');
    assert.equal(await p.getAttribute('#download', 'aria-disabled'), 'true');
    await settled(p);
    assert.deepEqual(await downloadBytes(p), runCli(twoArrays, { transpose: 3 }).text);
    await p.close();
  });

  test('before a file, and while options are refused, disabled controls are no tab stops', async () => {
    const p = await openPage();
    const order = async () => {
      await p.focus('#midi');
      await p.keyboard.press('Tab');
      return p.evaluate(() => document.activeElement.id);
    };
    assert.equal(await order(), 'options-toggle', 'no file yet');
    await pick(p, writeTmp('tabs.mid', duet));
    assert.equal(await order(), 'play');
    await setOption(p, 'prefix', '9');
    await p.waitForFunction(() => /No text for these options/.test(document.querySelector('#offer').textContent));
    assert.equal(await order(), 'options-toggle', 'options refused');
    await p.close();
  });

  test('Play scrolls the roll and the text panel to what sounds, never the window', async () => {
    const p = await openAudioPage();
    await pick(p, writeTmp('follow.mid', sixTracks));
    // Fast, so that the play head leaves the first view within a second.
    await setOption(p, 'bpm', '6000');
    await settled(p);
    await p.click('#options-toggle');
    const windowBefore = await p.evaluate(() => window.scrollY);
    await p.click('#play');
    await p.waitForFunction(() => document.querySelector('#roll-scroll').scrollLeft > 0 &&
      document.querySelector('#text').scrollTop > 0, null, { timeout: 10000 });
    const seen = await p.evaluate(() => {
      const scroller = document.querySelector('#roll-scroll').getBoundingClientRect();
      const head = document.querySelector('#playhead');
      const h = head.getBoundingClientRect();
      const mark = document.querySelector('#text .playing').getBoundingClientRect();
      const text = document.querySelector('#text').getBoundingClientRect();
      return { hidden: head.hidden, head: h.left, left: scroller.left, right: scroller.right, y: window.scrollY,
        mark: [mark.top, mark.bottom], text: [text.top, text.bottom] };
    });
    assert.equal(seen.hidden, false);
    assert.ok(seen.head >= seen.left && seen.head <= seen.right, `the play head at ${seen.head}, the roll ${seen.left}-${seen.right}`);
    assert.ok(seen.mark[0] >= seen.text[0] && seen.mark[1] <= seen.text[1], `the entry at ${seen.mark}, the panel ${seen.text}`);
    assert.equal(seen.y, windowBefore, 'the window did not scroll');
    await p.keyboard.press('Escape');
    await p.close();
  });

  test('each array has a colour of its own, a key with TrackN and the track name, and a time axis', async () => {
    const p = await openPage();
    await pick(p, writeTmp('colours.mid', sixTracks));
    const key = await p.$$eval('#tracks li', (l) => l.map((li) => ({
      label: li.getAttribute('aria-label'),
      colour: getComputedStyle(li.querySelector('.swatch')).backgroundColor,
    })));
    assert.deepEqual(key.map((k) => k.label), named.map((n, i) => `Track${i}, ${n}`));
    assert.equal(new Set(key.map((k) => k.colour)).size, named.length, `colours: ${key.map((k) => k.colour)}`);
    // Every colour of the key is in the roll as drawn.
    const found = await p.evaluate((colours) => {
      const c = document.querySelector('#roll');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const seen = new Set();
      for (let i = 0; i < d.length; i += 4)
        seen.add(`rgb(${d[i]}, ${d[i + 1]}, ${d[i + 2]})`);
      return colours.map((x) => seen.has(x));
    }, key.map((k) => k.colour));
    assert.deepEqual(found, key.map(() => true));
    // The axis: beats and seconds of Play, told in words as well.
    assert.match(await p.getAttribute('#roll-scroll', 'aria-label'), /over 200 beats \(100 s of Play\)/);
    const ink = await p.evaluate(() => {
      const c = document.querySelector('#roll');
      const g = c.getContext('2d');
      const r = window.devicePixelRatio || 1;
      const row = (y) => {
        const d = g.getImageData(60 * r, y * r, 200 * r, 8 * r).data;
        return new Set(Array.from({ length: d.length / 4 }, (_, i) => d[4 * i])).size;
      };
      return { beats: row(5), seconds: row(19) };
    });
    assert.ok(ink.beats > 1 && ink.seconds > 1, JSON.stringify(ink));
    await p.close();
  });

  test('the roll and its key follow a switch to dark mode and back at once', async () => {
    const p = await openPage();
    await pick(p, writeTmp('dark.mid', duet));
    // A point of the key names' column, clear of the names.
    const background = () => p.evaluate(() => {
      const c = document.querySelector('#roll');
      const r = window.devicePixelRatio || 1;
      const d = c.getContext('2d').getImageData(35 * r, 34 * r, 1, 1).data;
      return `${d[0]},${d[1]},${d[2]}`;
    });
    const swatch = () => p.$eval('#tracks .swatch', (e) => getComputedStyle(e).backgroundColor);
    const light = [await background(), await swatch()];
    await p.emulateMedia({ colorScheme: 'dark' });
    await p.waitForFunction((l) => {
      const c = document.querySelector('#roll');
      const r = window.devicePixelRatio || 1;
      const d = c.getContext('2d').getImageData(35 * r, 34 * r, 1, 1).data;
      return `${d[0]},${d[1]},${d[2]}` !== l;
    }, light[0]);
    assert.equal(await background(), '16,17,19');
    assert.notEqual(await swatch(), light[1]);
    await p.emulateMedia({ colorScheme: 'light' });
    await p.waitForFunction((l) => {
      const c = document.querySelector('#roll');
      const r = window.devicePixelRatio || 1;
      const d = c.getContext('2d').getImageData(35 * r, 34 * r, 1, 1).data;
      return `${d[0]},${d[1]},${d[2]}` === l;
    }, light[0]);
    assert.equal(light[0], '255,255,255');
    assert.deepEqual([await background(), await swatch()], light);
    if (shotDir) {
      await p.emulateMedia({ colorScheme: 'dark' });
      await pick(p, writeTmp('six.mid', sixTracks));
      await p.evaluate(() => document.querySelector('#roll-panel').scrollIntoView());
      await p.screenshot({ path: path.join(shotDir, 'page-dark-roll.png') });
      await p.emulateMedia({ colorScheme: 'light' });
    }
    await p.close();
  });

  test('no file holds up the page for more than 100 ms', async () => {
    const rows = [['the longest catch-up, 37 bytes', longest], ['six named tracks', sixTracks],
      ['16000 notes', cases.find(([n]) => n === 'text limit')[1]]];
    // A page of its own, in a process of its own: what the other tests left
    // in memory is not this page's to collect.
    const own = await browser.newContext();
    const p = await own.newPage();
    await p.goto(`${origin}/`);
    await p.waitForFunction(() => window.tallisk !== undefined);
    for (const [name, bytes] of rows) {
      await p.evaluate(() => {
        window.__long = [];
        window.__observer?.disconnect();
        window.__observer = new PerformanceObserver((l) => window.__long.push(...l.getEntries().map((e) => e.duration)));
        window.__observer.observe({ type: 'longtask' });
      });
      await pick(p, writeTmp('long.mid', bytes));
      // Until the text is highlighted to its end, and the roll scrolled through.
      await p.waitForFunction(() => /\}|the page shows the first/.test(document.querySelector('#text').textContent.slice(-400)),
        null, { timeout: 60000 });
      await p.evaluate(async () => {
        const s = document.querySelector('#roll-scroll');
        for (const x of [0.25, 0.5, 1])
          s.scrollLeft = x * s.scrollWidth;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
      });
      const longestTask = await p.evaluate(() => Math.max(0, ...window.__long));
      console.log(`# ${name}: the longest task of the page took ${Math.round(longestTask)} ms`);
      assert.ok(longestTask < 100, `${name}: a task of ${longestTask} ms`);
    }
    await own.close();
  });

  test('mute and solo choose the arrays that sound in Play', async () => {
    // The renderer: a muted array keeps time and its share, silent.
    const silent = await page.evaluate(async () => {
      const { PreviewRenderer } = await import('./player-worklet.js');
      const a = Int8Array.from([69, 69, 0, 72]), b = Int8Array.from([57, 0, 57, 57]);
      const render = (muted) => {
        const r = new PreviewRenderer([a, b], 0.01);
        r.voices.forEach((v, i) => (v.muted = muted[i]));
        const out = new Float32Array(r.frames);
        r.render(out);
        return out;
      };
      const both = render([false, false]), onlyA = render([false, true]), onlyB = render([true, false]), none = render([true, true]);
      return {
        sum: both.every((v, i) => Math.abs(v - (onlyA[i] + onlyB[i])) < 1e-6),
        none: none.every((v) => v === 0),
        length: both.length === onlyA.length,
      };
    });
    assert.deepEqual(silent, { sum: true, none: true, length: true });
    // The page: the flags it hands Play, live while playing.
    const p = await openAudioPage();
    await pick(p, writeTmp('mute.mid', sixTracks));
    const flags = async () => p.evaluate(() => window.__posted.at(-1));
    const rows = [
      ['mute Track1', [['mute', 1]], [false, true, false, false, false, false]],
      ['solo Track2', [['solo', 2]], [true, true, false, true, true, true]],
      ['solo Track2 and Track4', [['solo', 2], ['solo', 4]], [true, true, false, true, false, true]],
      ['solo and mute Track2', [['solo', 2], ['mute', 2]], [true, true, true, true, true, true]],
    ];
    await p.click('#play');
    for (const [name, clicks, want] of rows) {
      for (const [what, n] of clicks)
        await p.check(`#tracks input.${what}[data-array="${n}"]`);
      await p.waitForFunction((w) => JSON.stringify(window.__posted.at(-1)) === w, JSON.stringify(want));
      assert.deepEqual(await flags(), want, name);
      for (const [what, n] of clicks)
        await p.uncheck(`#tracks input.${what}[data-array="${n}"]`);
    }
    await p.click('#stop');
    await p.close();
  });

  test('Preview arrays plays the arrays --tracks names, as --wav --tracks renders them', async () => {
    const three = concat(header(1, 3, Q), ...[69, 57, 76].map((k) => track(notes([[k, 2 * Q], [0, Q], [k + 2, Q]]))));
    for (const options of [{ tracks: '1' }, { tracks: '2,0' }, { tracks: '0,1,2', bpm: '90' }]) {
      const wav = path.join(tmp, 'tracks.wav');
      const run = runCli(three, options, { wav });
      assert.equal(run.status, 0, run.stderr);
      const expected = wavSamples(wav);
      const got = await page.evaluate(async ([b, o]) => Array.from(await window.tallisk.preview(Uint8Array.from(b), o)),
        [Array.from(three), options]);
      const samples = Int16Array.from(got, (v) => Math.round(v * 32768));
      let same = 0;
      for (let i = 0; i < samples.length; ++i)
        same += samples[i] === expected[i];
      assert.equal(samples.length, expected.length, JSON.stringify(options));
      assert.ok(same >= 0.999 * samples.length, `${JSON.stringify(options)}: ${samples.length - same} samples differ`);
    }
    // A list the text has no array for: Play says so, as --wav fails.
    const p = await openPage();
    await pick(p, writeTmp('tracks.mid', three));
    await setOption(p, 'tracks', '0,5');
    await settled(p);
    await p.click('#play');
    assert.equal(await p.textContent('#action-status'), 'There is no array Track5 to play.');
    assert.match(runCli(three, { tracks: '0,5' }, { wav: path.join(tmp, 'tracks.wav') }).stderr, /no array Track5 to play/);
    await p.close();
  });

  test('Esc stops Play, and Stop lets the audio device rest', async () => {
    const p = await openAudioPage();
    await pick(p, writeTmp('esc.mid', sixTracks));
    for (const how of ['Escape', 'Stop']) {
      await p.click('#play');
      await p.waitForFunction(() => document.querySelectorAll('#text .playing').length > 0 &&
        window.__contexts.at(-1)?.state === 'running');
      if (how === 'Escape')
        await p.keyboard.press('Escape');
      else
        await p.click('#stop');
      await p.waitForFunction(() => document.querySelectorAll('#text .playing').length === 0);
      await p.waitForFunction(() => window.__contexts.at(-1).state === 'suspended');
      assert.equal(await p.isDisabled('#play'), false, how);
      assert.equal(await p.isDisabled('#stop'), true, how);
    }
    assert.equal(await p.evaluate(() => window.__contexts.length), 1);
    await p.close();
  });

  test('sizes read in bytes, kB and MB', async () => {
    const p = await openPage();
    const rows = [['190 bytes', duet], ['9.8 kB', sixTracks]];
    for (const [size, bytes] of rows) {
      const name = `size-${bytes.length}.mid`;
      await pick(p, writeTmp(name, bytes));
      assert.equal((await p.textContent('#status')).replace(/ in \d+ ms\./, ''), `${name}: ${size} converted`);
    }
    await p.close();
  });

  test('the entry time stands beside the arrays\u2019 sizes, as --us-per-entry gives it', async () => {
    const p = await openPage();
    await pick(p, writeTmp('entry.mid', duet));
    for (const options of [{}, { step: '0.5' }, { bpm: '90' }, { 'grid-ms': '70' }]) {
      const r = spawnSync(cli, ['--us-per-entry', ...Object.entries(options).map(([k, v]) => `--${k}=${v}`), path.join(tmp, 'entry.mid')]);
      const ms = +(Number(r.stdout.toString()) / 1000).toPrecision(6);
      for (const o of ['step', 'bpm', 'grid-ms'])
        await setOption(p, o, options[o] ?? '');
      await p.waitForFunction((m) => document.querySelector('#sizes').textContent.endsWith(`One entry lasts ${m} ms.`), ms);
      assert.match(await p.textContent('#sizes'), /bytes in all\. One entry lasts [\d.]+ ms\.$/, JSON.stringify(options));
    }
    await p.close();
  });

  test('no placeholder is clipped, and on a phone every control is at least 24 px', async () => {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
      const p = await openPage({ viewport });
      await pick(p, writeTmp('touch.mid', sixTracks));
      await openOptions(p);
      const clipped = await p.evaluate(() => {
        const g = document.createElement('canvas').getContext('2d');
        return [...document.querySelectorAll('#settings input[placeholder]')].filter((input) => {
          const css = getComputedStyle(input);
          g.font = `${css.fontStyle} ${css.fontWeight} ${css.fontSize} ${css.fontFamily}`;
          const room = input.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight) -
            (input.type === 'number' ? 20 : 0);
          return g.measureText(input.placeholder).width > room;
        }).map((input) => `${input.id} (${input.clientWidth} px)`);
      });
      assert.deepEqual(clipped, [], `${viewport.width}: clipped placeholders`);
      if (viewport.width < 500) {
        const small = await p.evaluate(() => [...document.querySelectorAll('button, a[href], input, select, summary, [tabindex="0"]')]
          .filter((e) => e.getClientRects().length > 0)
          .map((e) => ({ e, r: e.getBoundingClientRect() }))
          .filter(({ r }) => r.width < 24 || r.height < 24)
          .map(({ e, r }) => `${e.id || e.className || e.tagName} ${Math.round(r.width)}x${Math.round(r.height)}`));
        assert.deepEqual(small, [], `targets under 24 px: ${small.join('; ')}`);
      }
      await p.close();
    }
  });

  test('Download header holds what tallisk-convert --header writes, beside the text', async () => {
    const loop = timingCases.find(([n]) => n === 'loop markers')[1];
    const rows = [
      ['duet', duet, {}], ['duet', duet, { prefix: 'song_', progmem: true, type: 'uint8_t' }], ['duet', duet, { bpm: '90' }],
      ['loop', loop, { loop: true, step: '0.5' }], ['loop', loop, { 'grid-ms': '70', type: 'unsigned char' }],
    ];
    const p = await openPage();
    for (const [name, bytes, options] of rows) {
      const file = writeTmp(`hdr-${name}.mid`, bytes);
      await pick(p, file);
      await p.evaluate(() => document.querySelectorAll('#settings input, #settings select').forEach((e) => {
        if (e.type === 'checkbox')
          e.checked = false;
        else
          e.value = '';
      }));
      for (const [k, v] of Object.entries(options))
        await setOption(p, k, v);
      if (Object.keys(options).length === 0)
        await setOption(p, 'transpose', '');
      await settled(p);
      const label = `${name} ${JSON.stringify(options)}`;
      const header = path.join(tmp, `hdr-${name}.h`);
      fs.rmSync(header, { force: true });
      const r = spawnSync(cli, ['--header', path.basename(header), ...cliArgs(options), path.basename(file)], { cwd: tmp });
      assert.equal(r.status, 0, `${label}: ${r.stderr}`);
      assert.equal(await p.getAttribute('#download-header', 'download'), `hdr-${name}.h`, label);
      const got = await p.evaluate(async () => new Uint8Array(await (await fetch(document.querySelector('#download-header').href)).arrayBuffer()).join());
      assert.equal(got, new Uint8Array(fs.readFileSync(header)).join(), label);
      assert.deepEqual(await downloadBytes(p), new Uint8Array(r.stdout), label);
    }
    // No text, no header.
    await setOption(p, 'fit', '0');
    await p.waitForFunction(() => /^No text: the arrays cannot fit/.test(document.querySelector('#offer').textContent));
    assert.equal(await p.getAttribute('#download-header', 'aria-disabled'), 'true');
    assert.equal(await p.getAttribute('#download-header', 'tabindex'), '-1');
    // The script interface gives it with the option header.
    const api = await p.evaluate(async (b) => (await window.tallisk.convert(Uint8Array.from(b), { header: 'x.h' }, 'x.mid')).header,
      Array.from(duet));
    fs.rmSync(path.join(tmp, 'x.h'), { force: true });
    spawnSync(cli, ['--header', 'x.h', '-o', 'x.c', 'x.mid'], { cwd: writeTmp('x.mid', duet) && tmp });
    assert.equal(api, fs.readFileSync(path.join(tmp, 'x.h'), 'latin1'));
    await p.close();
  });

  test('the track chunks the text limit left out are told as tallisk-convert warns of them', async () => {
    const bytes = cases.find(([n]) => n === 'text limit')[1];
    const p = await openPage();
    await pick(p, writeTmp('limit.mid', bytes));
    const r = spawnSync(cli, ['limit.mid'], { cwd: tmp });
    const warning = /: warning: (.*)\n/.exec(r.stderr.toString())[1];
    assert.match(warning, /2 of the 3 track chunks that the header announces were left out/);
    const status = await p.textContent('#status');
    assert.ok(status.includes(`${warning[0].toUpperCase()}${warning.slice(1)}.`), status);
    assert.equal(await p.getAttribute('#status', 'class'), 'notice');
    assert.match(await p.textContent('#report table'), /track chunks left out: 1, 2/);
    await p.close();
  });

  test('Chunks by-length reads the track that an unknown chunk put off the steps; by steps the page warns as tallisk-convert does', async () => {
    const unknown = concat(Uint8Array.from([0x58, 0x46, 0x49, 0x48, 0, 0, 0, 27]), new Uint8Array(27).fill(0x78));
    const bytes = concat(header(0, 1, Q), unknown, track(notes([[60, Q], [64, Q]])));
    const p = await openPage();
    await pick(p, writeTmp('unknown.mid', bytes));
    const plain = spawnSync(cli, ['unknown.mid'], { cwd: tmp });
    const warning = /: warning: (.*)\n/.exec(plain.stderr.toString())[1];
    assert.match(warning, /^an MTrk tag at byte 49 was passed over/);
    assert.ok((await p.textContent('#status')).includes(`${warning[0].toUpperCase()}${warning.slice(1)}.`));
    assert.deepEqual(await downloadBytes(p), new Uint8Array(plain.stdout));
    await setOption(p, 'chunks', 'by-length');
    await settled(p);
    const byLength = runCli(bytes, { chunks: 'by-length' });
    assert.ok(byLength.text.length > plain.stdout.length);
    assert.deepEqual(await downloadBytes(p), byLength.text);
    assert.doesNotMatch(await p.textContent('#status'), /passed over/);
    await p.close();
  });

  test('the key and the report give each array\u2019s lowest and highest key, as the report does', async () => {
    const p = await openPage();
    await pick(p, writeTmp('keys.mid', sixTracks));
    const want = report(runCli(sixTracks)).arrays.map((a) => a.keys);
    const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    const note = (k) => `${names[k % 12]}${Math.floor(k / 12) - 1}`;
    assert.deepEqual(await p.$$eval('#tracks .keys', (l) => l.map((e) => e.textContent)),
      want.map((k) => `${note(k.lowest)}\u2013${note(k.highest)}`));
    const listed = await p.$$eval('#report li', (l) => l.map((e) => e.textContent).filter((t) => t.startsWith('keys')));
    assert.deepEqual(listed, want.map((k) => `keys from key ${k.lowest} (${note(k.lowest)}) to key ${k.highest} (${note(k.highest)})`));
    await p.close();
  });

  test('axe-core finds nothing serious, in light and in dark mode', async () => {
    const axe = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules/axe-core/axe.min.js');
    // axe is put into the page by the test, past the page's own policy.
    const checking = await browser.newContext({ bypassCSP: true });
    for (const colorScheme of ['light', 'dark']) {
      const p = await checking.newPage({ colorScheme });
      await p.goto(`${origin}/`);
      await p.waitForFunction(() => window.tallisk !== undefined);
      await pick(p, writeTmp('axe.mid', sixTracks));
      await openOptions(p);
      await p.fill('#opt-range', 'C4');
      await p.waitForFunction(() => /No text for these options/.test(document.querySelector('#offer').textContent));
      await p.addScriptTag({ path: axe });
      const found = await p.evaluate(async () => {
        const r = await window.axe.run(document, { resultTypes: ['violations'] });
        return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5) }));
      });
      for (const v of found)
        console.log(`# axe, ${colorScheme}: ${v.impact} ${v.id}: ${v.nodes.join(', ')}`);
      assert.deepEqual(found.filter((v) => v.impact === 'serious' || v.impact === 'critical'), [], colorScheme);
      await p.close();
    }
    await checking.close();
  });

  test('with its service worker the page reloads and converts with the server gone; it is installable', async () => {
    const own = await serve(pageDir);
    const offline = await browser.newContext();
    try {
      const p = await offline.newPage();
      await p.goto(`${own.origin}/`);
      await p.waitForFunction(() => window.tallisk !== undefined);
      await p.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
      const manifest = await p.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        return (await fetch(link.href)).json();
      });
      assert.equal(manifest.display, 'standalone');
      assert.equal(manifest.start_url, './');
      assert.ok(manifest.icons.length > 0 && manifest.name);
      own.child.kill();
      await new Promise((r) => own.child.once('exit', r));
      await p.reload();
      await p.waitForFunction(() => window.tallisk !== undefined);
      await pick(p, writeTmp('offline.mid', duet));
      assert.deepEqual(await downloadBytes(p), runCli(duet).text);
      assert.match(await p.textContent('#status'), /^offline\.mid: 190 bytes converted/);
    } finally {
      own.child.kill();
      await offline.close();
    }
  });
});
