// Sounds for the page: a file the browser decodes, kept at the file's own
// sample rate where the file says it, and the built-in demo signal.

// Rates outside these are taken as a damaged header.
const kFallbackRate = 48000;
const kMinRate = 8000;
const kMaxRate = 384000;

// The sample rate a file declares, for the formats whose header is easy to
// read (WAV, AIFF, FLAC); 0 when it cannot tell. Decoding at that rate keeps
// the file's rate instead of the browser's own.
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

// WAV files with integer or float samples are read here rather than by the
// browser, whose decoder scales integers by another factor than the desktop
// renderer's sound-file library (positive 16-bit samples by 1/32767): read
// here, a sample has the value it has there, x / 2^(bits - 1), the integer
// first rounded to a float for 32 bits; 8-bit samples are unsigned. Returns
// null for anything else, which goes to the browser's decoder. Reads nothing
// beyond the file, whatever its chunks claim.
export function readWav(name, bytes) {
  const view = new DataView(bytes);
  const size = view.byteLength;
  const tag = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (size < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  let format = null;
  let data = null;
  for (let at = 12; at + 8 <= size;) {
    const length = view.getUint32(at + 4, true);
    const body = at + 8;
    const held = Math.min(length, size - body);
    if (tag(at) === 'fmt ' && held >= 16) {
      let code = view.getUint16(body, true);
      if (code === 0xfffe && held >= 26) code = view.getUint16(body + 24, true);
      format = {
        code,
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        align: view.getUint16(body + 12, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (tag(at) === 'data') {
      data = { at: body, length: held };
    }
    at = body + length + (length & 1);
  }
  if (!format || !data) return null;
  const { code, channels, rate, bits } = format;
  const width = bits / 8;
  const integer = code === 1 && [8, 16, 24, 32].includes(bits);
  const float = code === 3 && (bits === 32 || bits === 64);
  if (!(integer || float) || channels < 1 || format.align !== width * channels ||
      rate < kMinRate || rate > kMaxRate) {
    return null;
  }
  const frames = Math.floor(data.length / format.align);
  if (frames === 0) throw new Error(`“${name}” holds no sound (zero frames).`);
  const read = {
    8: (at) => (view.getUint8(at) - 128) / 128,
    16: (at) => view.getInt16(at, true) / 32768,
    24: (at) => ((view.getInt8(at + 2) << 16) | (view.getUint8(at + 1) << 8) |
      view.getUint8(at)) / 8388608,
    32: float ? (at) => view.getFloat32(at, true)
      : (at) => Math.fround(view.getInt32(at, true)) / 2147483648,
    64: (at) => view.getFloat64(at, true),
  }[bits];
  const count = Math.min(2, channels);
  const out = [];
  for (let c = 0; c < count; ++c) {
    const x = new Float32Array(frames);
    for (let i = 0, at = data.at + c * width; i < frames; ++i, at += format.align) x[i] = read(at);
    out.push(x);
  }
  const note = channels > 2 ? `it has ${channels} channels; the effect takes the first two` : '';
  return { name, rate, channels: out, note };
}


// Decodes a file into { name, rate, channels: [Float32Array, ...] } with one
// or two channels (a file with more keeps its first two, and says so in
// `note`). Throws an Error with a message for a person.
export async function decodeFile(name, bytes) {
  if (bytes.byteLength === 0) throw new Error(`“${name}” is empty: there is no sound in it.`);
  const wav = readWav(name, bytes);
  if (wav) return wav;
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
