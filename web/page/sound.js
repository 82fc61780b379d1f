// SPDX-License-Identifier: MIT
// Sounds for the page: a file the browser decodes, kept at the file's own
// sample rate where the file says it, and the built-in demo signal.

// Rates outside these are taken as a damaged header.
const kFallbackRate = 48000;
const kMinRate = 8000;
const kMaxRate = 384000;
// The rates Opus decodes at: a file is decoded at the first that is not
// below the rate it was made from, as the renderer's sound-file library does.
const kOpusRates = [8000, 12000, 16000, 24000, 48000];

const tagAt = (bytes, at) => (at + 4 <= bytes.byteLength
  ? String.fromCharCode(...new Uint8Array(bytes, at, 4)) : '');

// An 80-bit extended float (AIFF's sample rate) at `at`.
function extended(view, at) {
  const exponent = (view.getUint16(at, false) & 0x7fff) - 16383;
  const high = view.getUint32(at + 2, false);
  const low = view.getUint32(at + 6, false);
  return (high * 2 ** 32 + low) * 2 ** (exponent - 63);
}

// The chunks of a RIFF or IFF file after its 12-byte head: { id, at (of the
// body), length (as declared), held (what the file holds of it) }.
function chunks(bytes, littleEndian) {
  const view = new DataView(bytes);
  const list = [];
  for (let at = 12; at + 8 <= view.byteLength;) {
    const length = view.getUint32(at + 4, littleEndian);
    const body = at + 8;
    list.push({ id: tagAt(bytes, at), at: body, length, held: Math.min(length, view.byteLength - body) });
    at = body + length + (length & 1);
  }
  return list;
}

// The rate of an MPEG audio file's first frame header (after any ID3v2 tag).
function mpegRate(bytes) {
  const b = new Uint8Array(bytes);
  let at = 0;
  if (b.length >= 10 && b[0] === 0x49 && b[1] === 0x44 && b[2] === 0x33) {
    at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f)) +
      (b[5] & 0x10 ? 10 : 0);
  }
  for (const end = Math.min(b.length - 3, at + 65536); at < end; ++at) {
    if (b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) continue;
    const version = (b[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const layer = (b[at + 1] >> 1) & 3;
    const bitrate = b[at + 2] >> 4;
    const rate = (b[at + 2] >> 2) & 3;
    if (version === 1 || layer === 0 || bitrate === 15 || rate === 3) continue;
    return [44100, 48000, 32000][rate] / (version === 3 ? 1 : version === 2 ? 2 : 4);
  }
  return 0;
}

// The rate of an Ogg file's first stream: Vorbis's own, or Opus's decoding
// rate for the rate it was made from.
function oggRate(bytes) {
  const b = new Uint8Array(bytes);
  if (b.length < 28) return 0;
  const packet = 27 + b[26];
  const view = new DataView(bytes);
  const text = (at, n) => String.fromCharCode(...b.subarray(at, at + n));
  if (packet + 16 > b.length) return 0;
  if (b[packet] === 1 && text(packet + 1, 6) === 'vorbis') return view.getUint32(packet + 12, true);
  if (text(packet, 8) === 'OpusHead') {
    const made = view.getUint32(packet + 12, true);
    return kOpusRates.find((r) => r >= made) ?? 48000;
  }
  return 0;
}

// The sample rate a file declares (WAV, AIFF, FLAC, MP3, Ogg Vorbis and Opus);
// 0 when it cannot tell. Decoding at that rate keeps the file's rate instead
// of the browser's own.
export function declaredRate(bytes) {
  const view = new DataView(bytes);
  const tag = (at) => tagAt(bytes, at);
  if ((tag(0) === 'RIFF' || tag(0) === 'RF64') && tag(8) === 'WAVE') {
    const fmt = chunks(bytes, true).find((c) => c.id === 'fmt ' && c.held >= 8);
    return fmt ? view.getUint32(fmt.at + 4, true) : 0;
  }
  if (tag(0) === 'FORM' && (tag(8) === 'AIFF' || tag(8) === 'AIFC')) {
    const comm = chunks(bytes, false).find((c) => c.id === 'COMM' && c.held >= 18);
    return comm ? Math.round(extended(view, comm.at + 8)) : 0;
  }
  if (tag(0) === 'fLaC' && view.byteLength >= 8 + 18) {
    // STREAMINFO: 20 bits of sample rate at byte 18 of the file.
    return (view.getUint8(18) << 12) | (view.getUint8(19) << 4) | (view.getUint8(20) >> 4);
  }
  if (tag(0) === 'OggS') return oggRate(bytes);
  return mpegRate(bytes);
}

// A sample's value as the desktop renderer's sound-file library reads it:
// x / 2^(bits - 1), the integer first rounded to a float for 32 bits; 8-bit
// WAV samples are unsigned, 8-bit AIFF samples signed.
function sampleReader(view, bits, float, littleEndian, unsigned8) {
  if (float) {
    return bits === 32 ? (at) => view.getFloat32(at, littleEndian)
      : (at) => view.getFloat64(at, littleEndian);
  }
  return {
    8: unsigned8 ? (at) => (view.getUint8(at) - 128) / 128 : (at) => view.getInt8(at) / 128,
    16: (at) => view.getInt16(at, littleEndian) / 32768,
    24: littleEndian
      ? (at) => ((view.getInt8(at + 2) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at)) /
        8388608
      : (at) => ((view.getInt8(at) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at + 2)) /
        8388608,
    32: (at) => Math.fround(view.getInt32(at, littleEndian)) / 2147483648,
  }[bits];
}

// The frames of sample data that start at `at`: { name, rate, channels, note }
// with the first two channels.
function readFrames(name, view, { at, frames, channels, rate, bits, read }) {
  if (frames === 0) throw new Error(`“${name}” holds no sound (zero frames).`);
  const width = bits / 8;
  const align = width * channels;
  const out = [];
  for (let c = 0; c < Math.min(2, channels); ++c) {
    const x = new Float32Array(frames);
    for (let i = 0, p = at + c * width; i < frames; ++i, p += align) x[i] = read(p);
    out.push(x);
  }
  const note = channels > 2 ? `it has ${channels} channels; the effect takes the first two` : '';
  return { name, rate, channels: out, note };
}

// A file whose header declares more sample data than it holds is refused, as
// the renderer refuses it, except for the largest 32-bit size, which writers
// that stream to a pipe give when they cannot know the length.
function checkHeld(name, chunk, skip, frameBytes) {
  if (chunk.length === 0xffffffff || chunk.held >= chunk.length) return;
  const declared = Math.floor(Math.max(0, chunk.length - skip) / frameBytes);
  const held = Math.floor(Math.max(0, chunk.held - skip) / frameBytes);
  throw new Error(`“${name}” is cut short or damaged: it declares ${declared} frames but ` +
    `holds ${held}.`);
}

// WAV files with integer or float samples are read here rather than by the
// browser, whose decoder scales integers by another factor than the desktop
// renderer's sound-file library (positive 16-bit samples by 1/32767). Returns
// null for anything else, which goes to the browser's decoder. Reads nothing
// beyond the file, whatever its chunks claim.
export function readWav(name, bytes) {
  const view = new DataView(bytes);
  if (view.byteLength < 12 || tagAt(bytes, 0) !== 'RIFF' || tagAt(bytes, 8) !== 'WAVE') return null;
  const list = chunks(bytes, true);
  const fmt = list.find((c) => c.id === 'fmt ' && c.held >= 16);
  const data = list.find((c) => c.id === 'data');
  if (!fmt || !data) return null;
  let code = view.getUint16(fmt.at, true);
  if (code === 0xfffe && fmt.held >= 26) code = view.getUint16(fmt.at + 24, true);
  const channels = view.getUint16(fmt.at + 2, true);
  const rate = view.getUint32(fmt.at + 4, true);
  const align = view.getUint16(fmt.at + 12, true);
  const bits = view.getUint16(fmt.at + 14, true);
  const integer = code === 1 && [8, 16, 24, 32].includes(bits);
  const float = code === 3 && (bits === 32 || bits === 64);
  if (!(integer || float) || channels < 1 || align !== (bits / 8) * channels ||
      rate < kMinRate || rate > kMaxRate) {
    return null;
  }
  checkHeld(name, data, 0, align);
  return readFrames(name, view, {
    at: data.at, frames: Math.floor(data.held / align), channels, rate, bits,
    read: sampleReader(view, bits, float, true, true),
  });
}

// AIFF and AIFF-C files with integer or float samples, read as WAV files are
// (AIFF-C's "NONE" and "twos" big-endian, "sowt" little-endian, "fl32" and
// "fl64" floats); null for anything else.
export function readAiff(name, bytes) {
  const view = new DataView(bytes);
  const kind = tagAt(bytes, 8);
  if (view.byteLength < 12 || tagAt(bytes, 0) !== 'FORM' || (kind !== 'AIFF' && kind !== 'AIFC')) {
    return null;
  }
  const list = chunks(bytes, false);
  const comm = list.find((c) => c.id === 'COMM' && c.held >= (kind === 'AIFC' ? 22 : 18));
  const ssnd = list.find((c) => c.id === 'SSND' && c.held >= 8);
  if (!comm || !ssnd) return null;
  const channels = view.getUint16(comm.at, false);
  const declaredFrames = view.getUint32(comm.at + 2, false);
  const bits = view.getUint16(comm.at + 6, false);
  const rate = Math.round(extended(view, comm.at + 8));
  const compression = kind === 'AIFC' ? tagAt(bytes, comm.at + 18).toLowerCase() : 'none';
  const float = compression === 'fl32' || compression === 'fl64';
  const littleEndian = compression === 'sowt';
  const integer = ['none', 'twos', 'sowt'].includes(compression) && [8, 16, 24, 32].includes(bits);
  const floatBits = { fl32: 32, fl64: 64 }[compression];
  if (!(integer || (float && (bits === floatBits || bits === 0))) || channels < 1 ||
      !(rate >= kMinRate && rate <= kMaxRate)) {
    return null;
  }
  const width = (float ? floatBits : bits) / 8;
  const frameBytes = width * channels;
  checkHeld(name, ssnd, 8, frameBytes);
  const offset = view.getUint32(ssnd.at, false);
  const start = ssnd.at + 8 + offset;
  const frames = Math.min(declaredFrames,
    Math.floor(Math.max(0, ssnd.at + ssnd.held - start) / frameBytes));
  return readFrames(name, view, {
    at: start, frames, channels, rate, bits: width * 8,
    read: sampleReader(view, width * 8, float, littleEndian, false),
  });
}

// The bits per sample of a FLAC file (from its STREAMINFO block), or 0.
function flacBits(bytes) {
  if (tagAt(bytes, 0) !== 'fLaC' || bytes.byteLength < 8 + 18) return 0;
  const b = new Uint8Array(bytes, 0, 8 + 18);
  return (((b[20] & 1) << 4) | (b[21] >> 4)) + 1;
}

// The browser's decoder gives samples of up to 16 bits as 16-bit integers
// scaled as its WAV reader scales them (positive ones by 1/32767, negative
// ones by 1/32768); the renderer's sound-file library scales both by 1/32768.
// The integer is recovered exactly and scaled again.
function rescale16(x) {
  for (let i = 0; i < x.length; ++i) if (x[i] > 0) x[i] = Math.round(x[i] * 32767) / 32768;
}

// Decodes a file into { name, rate, channels: [Float32Array, ...] } with one
// or two channels (a file with more keeps its first two, and says so in
// `note`), at the file's own rate. Throws an Error with a message for a
// person.
export async function decodeFile(name, bytes) {
  if (bytes.byteLength === 0) throw new Error(`“${name}” is empty: there is no sound in it.`);
  const own = readWav(name, bytes) ?? readAiff(name, bytes);
  if (own) return own;
  const declared = declaredRate(bytes);
  const rate = declared >= kMinRate && declared <= kMaxRate ? declared : kFallbackRate;
  const context = new OfflineAudioContext(1, 1, rate);
  let buffer;
  try {
    buffer = await context.decodeAudioData(bytes.slice(0));
  } catch (e) {
    throw new Error(`“${name}” could not be opened: this browser cannot decode it as sound. ` +
      'Try a WAV, AIFF, FLAC, Ogg or MP3 file, or convert it first.' +
      (e && e.message ? ` (The browser said: ${e.message})` : ''));
  }
  if (buffer.length === 0) throw new Error(`“${name}” holds no sound (zero frames).`);
  const count = Math.min(2, buffer.numberOfChannels);
  const channels = [];
  for (let c = 0; c < count; ++c) channels.push(new Float32Array(buffer.getChannelData(c)));
  if (flacBits(bytes) <= 16) channels.forEach(rescale16);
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
