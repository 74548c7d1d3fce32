// The page's worker: runs the converter (tallisk.wasm) away from the page, so
// that the page stays responsive while a large file converts.
//
// Requests: {id, kind: 'open', file, options}     reads and converts a picked file and keeps it
//           {id, kind: 'again', options}          converts the kept file with other options
//           {id, kind: 'convert', bytes, options, name}   converts bytes (window.tallisk.convert)
//           {id, kind: 'check', bytes}            checks a converted text
// Answers:  {id, result} or {id, error}.
import createTallisk from './tallisk.js';
import { MAX_BYTES, describeSize, inspectMidi } from './midi-rules.js';

const ready = createTallisk();
let kept = null; // {bytes, name} of the picked file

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
      if (file.size > MAX_BYTES)
        throw new Error(`${file.name} is ${describeSize(file.size)}: this page converts files of up to ` +
          `${describeSize(MAX_BYTES)}. tallisk-convert converts larger ones.`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const inspection = inspectMidi(bytes);
      if (!inspection.midi)
        throw new Error(`${file.name} is not a MIDI file: ${inspection.message}`);
      kept = { bytes, name: file.name };
      result = convert(tallisk, bytes, data.options, file.name);
      result.notice = inspection.message;
      result.inputBytes = bytes.length;
    } else if (kind === 'again') {
      if (!kept)
        throw new Error('no file is open');
      result = convert(tallisk, kept.bytes, data.options, kept.name);
      result.notice = inspectMidi(kept.bytes).message;
      result.inputBytes = kept.bytes.length;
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
