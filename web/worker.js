// The page's worker: runs the converter (tallisk.wasm) away from the page, so
// that the page stays responsive while a large file converts.
//
// Requests: {id, kind: 'open', file, options}     reads and converts a picked file and keeps it
//           {id, kind: 'again', options}          converts the kept file with other options
//           {id, kind: 'convert', bytes, options, name}   converts bytes (window.tallisk.convert)
//           {id, kind: 'check', bytes}            checks a converted text
// Answers:  {id, result} or {id, error}.
import createTallisk from './tallisk.js';
import { MAX_BYTES, describeSize, inspectMidi, trackNames } from './midi-rules.js';

const ready = createTallisk();
let kept = null; // {bytes, name, trackNames} of the picked file
// The text last given for the picked file, to tell the page when a new
// conversion gives the same (up to this size; a larger one counts as new).
const SAME_TEXT_LIMIT = 16 * 1024 * 1024;
let lastText = null;
let textId = 0;
let textUrl = null; // the text as a blob: URL, for Download
let headerUrl = null; // the header (--header) of the text, the same way

function equalBytes(a, b) {
  if (a.length !== b.length)
    return false;
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i])
      return false;
  return true;
}

// What the page shows of the picked file beside the conversion: its size,
// what its chunks tell, its tracks' names, a number for its text that stays
// while the text does, and the text and its header as blob: URLs for
// Download, made here
// rather than on the page, where copying a large text would hold it up.
function describe(result, file) {
  result.notice = inspectMidi(file.bytes).message;
  result.inputBytes = file.bytes.length;
  result.trackNames = file.trackNames;
  // The same number for the same text: the page keeps what it shows of it.
  const same = lastText !== null && equalBytes(lastText, result.text);
  if (!same) {
    ++textId;
    if (textUrl)
      URL.revokeObjectURL(textUrl);
    textUrl = URL.createObjectURL(new Blob([result.text], { type: 'text/plain' }));
  }
  result.textId = textId;
  result.url = textUrl;
  // The header follows the options of the entry time as well as the text.
  if (headerUrl)
    URL.revokeObjectURL(headerUrl);
  headerUrl = result.header === undefined ? null : URL.createObjectURL(new Blob([result.header], { type: 'text/plain' }));
  result.headerUrl = headerUrl;
  lastText = result.text.length <= SAME_TEXT_LIMIT ? result.text.slice() : null;
}

function convert(tallisk, bytes, options, name) {
  const start = performance.now();
  const result = tallisk.convert(bytes, options ?? {}, name);
  if (result.error !== undefined)
    throw new Error(result.error);
  result.milliseconds = performance.now() - start;
  return result;
}

function transferables(result) {
  const list = [result.text.buffer];
  for (const a of result.arrays)
    list.push(a.keys.buffer);
  for (const v of Object.values(result.roll))
    if (ArrayBuffer.isView(v))
      list.push(v.buffer);
  return list;
}

// One request at a time, in order: an 'again' sent while a file is still
// being read must wait for it.
let queue = Promise.resolve();
onmessage = ({ data }) => {
  queue = queue.then(() => handle(data));
};

async function handle(data) {
  const { id, kind } = data;
  try {
    const tallisk = await ready;
    let result;
    if (kind === 'open') {
      const { file } = data;
      kept = null;
      lastText = null;
      if (file.size > MAX_BYTES)
        throw new Error(`${file.name} is ${describeSize(file.size)}: this page converts files of up to ` +
          `${describeSize(MAX_BYTES)}. tallisk-convert converts larger ones.`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const inspection = inspectMidi(bytes);
      if (!inspection.midi)
        throw new Error(`${file.name} is not a MIDI file: ${inspection.message}`);
      kept = { bytes, name: file.name, trackNames: trackNames(bytes) };
      lastText = null;
      result = convert(tallisk, bytes, data.options, file.name);
      describe(result, kept);
    } else if (kind === 'again') {
      if (!kept)
        throw new Error('no file is open');
      result = convert(tallisk, kept.bytes, data.options, kept.name);
      describe(result, kept);
    } else if (kind === 'convert') {
      result = convert(tallisk, data.bytes, data.options, data.name ?? 'standard input');
    } else if (kind === 'check') {
      postMessage({ id, result: tallisk.check(data.bytes) });
      return;
    } else {
      throw new Error(`unknown request ${kind}`);
    }
    postMessage({ id, result }, transferables(result));
  } catch (e) {
    postMessage({ id, error: e instanceof Error ? e.message : String(e) });
  }
}
