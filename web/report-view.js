// The report of one conversion on the page: tallisk-convert's --report=json
// shown as a table and a list per array, the check of the text, and the JSON
// itself, folded.

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

function paragraph(text, className) {
  const p = document.createElement('p');
  p.textContent = text;
  if (className)
    p.className = className;
  return p;
}

const KEY_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
// "C4" for key 60.
export function noteName(key) {
  return `${KEY_NAMES[key % 12]}${Math.floor(key / 12) - 1}`;
}

export function keyName(key) {
  return key >= 0 && key <= 127 ? `key ${key} (${noteName(key)})` : `key ${key}`;
}

function summaryRows(report) {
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
  return rows;
}

export function showReport(box, report) {
  const content = document.createElement('div');
  const table = document.createElement('table');
  for (const [k, v] of summaryRows(report)) {
    const tr = table.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = k;
    tr.append(th);
    tr.insertCell().textContent = v;
  }
  content.append(table);
  for (const a of report.arrays) {
    const h = document.createElement('h3');
    h.textContent = `${a.name} (track chunk ${a.track_chunk}): ${plural(a.entries, 'entry', 'entries')}, ${plural(a.bytes, 'byte', 'bytes')}`;
    const ul = document.createElement('ul');
    const item = (text) => ul.append(Object.assign(document.createElement('li'), { textContent: text }));
    item(`note starts: ${a.note_starts}, in an entry: ${a.note_starts_in_entries}`);
    item(a.keys ? `keys from ${keyName(a.keys.lowest)} to ${keyName(a.keys.highest)}` : 'keys: none sounds');
    item(`lost to the grid: ${a.lost.count}` + (a.lost.first.length ? ` \u2014 ${a.lost.first.map((n) => `${keyName(n.key)} at beat ${n.beat}`).join('; ')}${a.lost.count > a.lost.first.length ? ', \u2026' : ''}` : ''));
    item(`cut short a held key: ${a.cut.count}` + (a.cut.first.length ? ` \u2014 ${a.cut.first.map((n) => `${keyName(n.key)} at beat ${n.beat} cut ${keyName(n.cut_key)}`).join('; ')}${a.cut.count > a.cut.first.length ? ', \u2026' : ''}` : ''));
    content.append(h, ul);
  }
  const check = paragraph('', 'check');
  check.id = 'check';
  content.append(check);
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = 'As JSON (tallisk-convert --report=json)';
  const pre = document.createElement('pre');
  pre.textContent = JSON.stringify(report, null, 2);
  details.append(summary, pre);
  content.append(details);
  box.replaceChildren(content);
}

// c: what window.tallisk.check gives.
export function showCheck(p, c) {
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
