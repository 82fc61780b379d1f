// Sounds for the page: a file the browser decodes, kept at the file's own
// sample rate where the file says it, and the built-in demo signal.

// The sample rate a file declares, for the formats whose header is easy to
// read (WAV, AIFF, FLAC); 0 when it cannot tell. Decoding at that rate keeps
// the samples exactly as they are in the file.
export function declaredRate(bytes) {
  const view = new DataView(bytes);
  const tag = (at) => (at + 4 <= view.byteLength
    ? String.fromCharCode(...new Uint8Array(bytes, at, 4)) : '');
  if ((tag(0) === 'RIFF' || tag(0) === 'RF64') && tag(8) === 'WAVE') {
    for (let at = 12; at + 8 <= view.byteLength;) {
      const size = view.getUint32(at + 4, true);
      if (tag(at) === 'fmt ' && at + 16 <= view.byteLength) return view.getUint32(at + 12, true);
      at += 8 + size + (size & 1);
    }
    return 0;
  }
  if (tag(0) === 'FORM' && (tag(8) === 'AIFF' || tag(8) === 'AIFC')) {
    for (let at = 12; at + 8 <= view.byteLength;) {
      const size = view.getUint32(at + 4, false);
      if (tag(at) === 'COMM' && at + 26 <= view.byteLength) {
        // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
        const exponent = (view.getUint16(at + 16, false) & 0x7fff) - 16383;
        const high = view.getUint32(at + 18, false);
        const low = view.getUint32(at + 22, false);
        return Math.round((high * 2 ** 32 + low) * 2 ** (exponent - 63));
      }
      at += 8 + size + (size & 1);
    }
    return 0;
  }
  if (tag(0) === 'fLaC' && view.byteLength >= 8 + 18) {
    // STREAMINFO: 20 bits of sample rate at byte 18 of the file.
    return (view.getUint8(18) << 12) | (view.getUint8(19) << 4) | (view.getUint8(20) >> 4);
  }
  return 0;
}

const kFallbackRate = 48000;
const kMinRate = 8000;
const kMaxRate = 384000;

// Decodes a file into { name, rate, channels: [Float32Array, ...] } with one
// or two channels (a file with more keeps its first two, and says so in
// `note`). Throws an Error with a message for a person.
export async function decodeFile(name, bytes) {
  if (bytes.byteLength === 0) throw new Error(`“${name}” is empty: there is no sound in it.`);
  const declared = declaredRate(bytes);
  const rate = declared >= kMinRate && declared <= kMaxRate ? declared : kFallbackRate;
  const context = new OfflineAudioContext(1, 1, rate);
  let buffer;
  try {
    buffer = await context.decodeAudioData(bytes.slice(0));
  } catch (e) {
    throw new Error(`“${name}” could not be opened: this browser cannot decode it as sound. ` +
      'Try a WAV, FLAC, Ogg or MP3 file, or convert it first.' +
      (e && e.message ? ` (The browser said: ${e.message})` : ''));
  }
  if (buffer.length === 0) throw new Error(`“${name}” holds no sound (zero frames).`);
  const count = Math.min(2, buffer.numberOfChannels);
  const channels = [];
  for (let c = 0; c < count; ++c) channels.push(new Float32Array(buffer.getChannelData(c)));
  const note = buffer.numberOfChannels > 2
    ? `it has ${buffer.numberOfChannels} channels; the effect takes the first two` : '';
  return { name, rate: buffer.sampleRate, channels, note };
}

// The demo signal: an exponential sine sweep from 40 Hz to 8 kHz at half
// scale over four seconds, with a decaying noise burst every half second,
// alternately louder on the left and on the right.
export function demoSignal(rate = 44100, seconds = 4) {
  const frames = Math.round(rate * seconds);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const f0 = 40;
  const f1 = 8000;
  const k = Math.log(f1 / f0) / seconds;
  let noise = 22222;
  const burst = Math.round(rate / 2);
  for (let i = 0; i < frames; ++i) {
    const t = i / rate;
    const sweep = 0.5 * Math.sin((2 * Math.PI * f0 * (Math.exp(k * t) - 1)) / k);
    noise = (noise * 1664525 + 1013904223) >>> 0;
    const n = (noise / 2 ** 32) * 2 - 1;
    const b = Math.floor(i / burst);
    const envelope = 0.4 * Math.exp(-((i % burst) / rate) * 30);
    const loud = envelope * n;
    const soft = 0.3 * loud;
    left[i] = sweep + (b % 2 === 0 ? loud : soft);
    right[i] = sweep + (b % 2 === 0 ? soft : loud);
  }
  return { name: 'the demo signal', rate, channels: [left, right], note: '' };
}
