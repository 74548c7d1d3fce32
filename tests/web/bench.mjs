// The page's conversion time for one file, in Debian's chromium:
//   node tests/web/bench.mjs FILE [ROUNDS]
// Picks FILE in the page ROUNDS times (5 unless told) and prints, for each
// round, the conversion in the worker (tallisk.wasm with its report) and the
// time from picking the file to the text shown.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const [file, rounds = '5'] = process.argv.slice(2);
if (!file) {
  console.error('usage: node tests/web/bench.mjs FILE [ROUNDS]');
  process.exit(2);
}
const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory',
  process.env.TALLISK_WEB_DIR ?? path.join(root, 'build/web'), '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
const origin = await new Promise((resolve) => {
  let out = '';
  server.stdout.on('data', (d) => {
    out += d;
    const m = /port (\d+)/.exec(out);
    if (m)
      resolve(`http://127.0.0.1:${m[1]}`);
  });
});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.tallisk !== undefined);
  for (let i = 0; i < Number(rounds); ++i) {
    await page.evaluate(() => document.querySelector('#midi').value = '');
    const start = Date.now();
    await page.setInputFiles('input#midi', file);
    await page.waitForFunction(() => /converted in \d+ ms/.test(document.querySelector('#status').textContent) &&
      document.body.getAttribute('aria-busy') !== 'true', null, { timeout: 120000 });
    const shown = Date.now() - start;
    const status = await page.textContent('#status');
    console.log(`round ${i + 1}: worker ${/converted in (\d+) ms/.exec(status)[1]} ms, picked to shown ${shown} ms`);
  }
} finally {
  await browser.close();
  server.kill();
}
