// The audio preview as `tallisk-convert --wav` renders it (cli/WavPreview.cpp),
// as an audio worklet: every entry lasts the same time, entry i starting at
// frame round(i * framesPerEntry); a key k above 0 is a square wave of
// 440 * 2^((k - 69) / 12) Hz that starts at the beginning of its wave after
// a silence; 0 and every negative key are silence. The arrays sound
// together, each with an equal share of 24000 of the 16-bit full scale. An
// array with a loop (--wav-loops) plays its entries before the loop, then
// the loop `times` times, and stops there.

const SAMPLE_RATE = 44100;
const MAX_SECONDS = 3600;

export function frequency(key) {
  return 440.0 * Math.pow(2.0, (key - 69) / 12.0);
}

// The voice of one array: an Int8Array of keys, or {keys, loop: [start,
// end], times} for one that plays its loop `times` times.
export function voiceOf(array) {
  // (An Int8Array has a method keys() of its own.)
  const keys = ArrayBuffer.isView(array) ? array : array.keys;
  const voice = { keys, next: 0, phase: 0, played: keys.length, loopStart: 0, loopLength: 0, muted: false };
  const loop = array.loop;
  if (loop && array.times !== undefined && loop[0] < loop[1] && loop[1] <= keys.length) {
    voice.loopStart = loop[0];
    voice.loopLength = loop[1] - loop[0];
    voice.played = voice.loopStart + voice.loopLength * array.times;
  }
  return voice;
}

// The entry of the array that sounds as the voice's `played`th.
export function entryPlayed(voice, played) {
  if (voice.loopLength === 0 || played < voice.loopStart)
    return played;
  return voice.loopStart + (played - voice.loopStart) % voice.loopLength;
}

export class PreviewRenderer {
  constructor(arrays, secondsPerEntry) {
    this.framesPerEntry = Number.isFinite(secondsPerEntry) && secondsPerEntry > 0 ? secondsPerEntry * SAMPLE_RATE : 0;
    this.voices = arrays.map(voiceOf);
    const longest = Math.max(0, ...this.voices.map((v) => v.played));
    const frames = Math.round(longest * this.framesPerEntry);
    const maxFrames = MAX_SECONDS * SAMPLE_RATE;
    this.cut = frames > maxFrames;
    this.frames = Math.min(frames, maxFrames);
    this.amplitude = this.voices.length ? Math.trunc(24000 / this.voices.length) : 0;
    this.position = 0;
  }

  entryStart(entry) {
    // std::llround: halves away from zero (all values here are positive).
    return Math.floor(entry * this.framesPerEntry + 0.5);
  }

  // Fills out (Float32Array) with the next samples, as 16-bit values / 32768;
  // returns how many, 0 at the end.
  render(out) {
    const count = Math.min(out.length, this.frames - this.position);
    const sums = new Int32Array(count);
    const blockEnd = this.position + count;
    for (const voice of this.voices) {
      const keys = voice.keys;
      let frame = this.position;
      while (frame < blockEnd && voice.next < voice.played) {
        const entryEnd = Math.min(this.entryStart(voice.next + 1), blockEnd);
        const key = keys[entryPlayed(voice, voice.next)];
        if (key > 0) {
          const step = frequency(key) / SAMPLE_RATE;
          // A muted voice goes on in time, silent, and keeps its share.
          const amplitude = voice.muted ? 0 : this.amplitude;
          for (; frame < entryEnd; ++frame) {
            sums[frame - this.position] += voice.phase < 0.5 ? amplitude : -amplitude;
            voice.phase += step;
            if (voice.phase >= 1.0)
              voice.phase -= 1.0;
          }
        } else {
          voice.phase = 0;
          frame = entryEnd;
        }
        if (frame === this.entryStart(voice.next + 1))
          ++voice.next;
      }
    }
    for (let i = 0; i < count; ++i)
      out[i] = ((sums[i] << 16) >> 16) / 32768;
    out.fill(0, count);
    this.position += count;
    return count;
  }
}

if (typeof registerProcessor === 'function') {
  registerProcessor('tallisk-preview', class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const { arrays, secondsPerEntry } = options.processorOptions;
      this.renderer = new PreviewRenderer(arrays, secondsPerEntry);
      // {muted: [bool per array]}: Play's mute and solo.
      this.port.onmessage = ({ data }) => this.renderer.voices.forEach((v, i) => (v.muted = Boolean(data.muted?.[i])));
    }

    process(inputs, outputs) {
      const channel = outputs[0][0];
      const n = this.renderer.render(channel);
      for (let c = 1; c < outputs[0].length; ++c)
        outputs[0][c].set(channel);
      if (n === 0) {
        this.port.postMessage('ended');
        return false;
      }
      return true;
    }
  });
}
