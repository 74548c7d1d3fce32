// Plays the arrays through Web Audio, sample for sample as the --wav preview
// renders them (player-worklet.js), and tells which entry is sounding.
import { voiceOf } from './player-worklet.js';

export const SAMPLE_RATE = 44100;
const WORKLET = new URL('./player-worklet.js', import.meta.url);

async function previewNode(context, arrays, secondsPerEntry) {
  await context.audioWorklet.addModule(WORKLET);
  return new AudioWorkletNode(context, 'tallisk-preview', {
    numberOfInputs: 0,
    outputChannelCount: [1],
    processorOptions: { arrays, secondsPerEntry },
  });
}

// The frames of a preview of `entries` entries, as CWavPreview counts them.
export function previewFrames(entries, secondsPerEntry) {
  return Math.min(Math.round(entries * secondsPerEntry * SAMPLE_RATE), 3600 * SAMPLE_RATE);
}

// Renders the whole preview offline: a Float32Array of samples at 44100 Hz.
export async function renderPreview(arrays, secondsPerEntry) {
  const longest = Math.max(0, ...arrays.map((a) => voiceOf(a).played));
  const frames = previewFrames(longest, secondsPerEntry);
  if (frames === 0)
    return new Float32Array(0);
  const context = new OfflineAudioContext(1, frames, SAMPLE_RATE);
  const node = await previewNode(context, arrays, secondsPerEntry);
  node.connect(context.destination);
  const buffer = await context.startRendering();
  return buffer.getChannelData(0);
}

export class Player {
  // onEntry(entry or -1 when stopped) is called as the sounding entry changes.
  constructor(onEntry) {
    this.onEntry = onEntry;
    this.context = null;
    this.node = null;
    this.frame = 0;
  }

  get playing() {
    return this.node !== null;
  }

  // muted: a flag per array, as mute and solo leave them.
  setMuted(muted) {
    this.muted = muted;
    this.node?.port.postMessage({ muted });
  }

  async play(arrays, secondsPerEntry) {
    this.stop();
    const longest = Math.max(0, ...arrays.map((a) => voiceOf(a).played));
    const frames = previewFrames(longest, secondsPerEntry);
    if (frames === 0)
      return false;
    this.context ??= new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
    await this.context.resume();
    const node = await previewNode(this.context, arrays, secondsPerEntry);
    node.port.onmessage = () => {
      if (this.node === node)
        setTimeout(() => this.stop(), 1000 * (this.context.baseLatency || 0));
    };
    this.node = node;
    if (this.muted)
      node.port.postMessage({ muted: this.muted });
    this.startTime = this.context.currentTime + (this.context.outputLatency || 0);
    this.framesPerEntry = secondsPerEntry * SAMPLE_RATE;
    this.entries = longest;
    node.connect(this.context.destination);
    let last = -2;
    const tick = () => {
      if (this.node !== node)
        return;
      const frame = Math.max(0, (this.context.currentTime - this.startTime) * SAMPLE_RATE);
      const entry = Math.min(Math.floor(frame / this.framesPerEntry), this.entries - 1);
      if (entry !== last)
        this.onEntry((last = entry));
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
  }

  stop() {
    if (!this.node)
      return;
    this.node.port.onmessage = null;
    this.node.disconnect();
    this.node = null;
    // Nothing sounds until the next Play: the audio device may rest.
    this.context?.suspend().catch(() => {});
    this.onEntry(-1);
  }
}
