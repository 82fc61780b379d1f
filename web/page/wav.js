// SPDX-License-Identifier: MIT
// WAV files as the desktop renderer writes them, byte for byte: 32-bit float
// (format 3, with a fact chunk and a PEAK chunk of each channel's peak and its
// frame) or 24-bit integer (format 1). Channels are planar Float32Arrays of
// equal length.

const ascii = (view, at, text) => {
  for (let i = 0; i < text.length; ++i) view.setUint8(at + i, text.charCodeAt(i));
};

// RIFF and the format chunk: the first 36 bytes.
function header(view, format, channels, rate, bytesPerSample) {
  ascii(view, 0, 'RIFF');
  view.setUint32(4, view.byteLength - 8, true);
  ascii(view, 8, 'WAVE');
  ascii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, format, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * bytesPerSample, true);
  view.setUint16(32, channels * bytesPerSample, true);
  view.setUint16(34, bytesPerSample * 8, true);
}

// A sample as a 24-bit integer the way the renderer's sound-file library
// makes one: scaled to 32 bits in float arithmetic, clipped at full scale,
// rounded to the nearest integer (ties to even) and then cut to its top 24
// bits. A sample that is not a number is written as silence.
export function to24(x) {
  if (Number.isNaN(x)) return 0;
  const scaled = Math.fround(x * 2147483648);
  if (scaled >= 2147483647) return 0x7fffff;
  if (scaled <= -2147483648) return -0x800000;
  let r = Math.round(scaled);
  // Math.round takes halves up; the library's rounding takes them to even.
  if (r - scaled === 0.5 && r % 2 !== 0) r -= 1;
  return r >> 8;
}

export function encodeWav(channels, rate, format, timestamp = Math.floor(Date.now() / 1000)) {
  const count = channels.length;
  const frames = count ? channels[0].length : 0;
  if (format === 'float') {
    const dataBytes = frames * count * 4;
    // RIFF and fmt (36 bytes), fact (12), PEAK (16 and 8 a channel), data.
    const buffer = new ArrayBuffer(36 + 12 + 16 + 8 * count + 8 + dataBytes);
    const view = new DataView(buffer);
    header(view, 3, count, rate, 4);
    let at = 36;
    ascii(view, at, 'fact');
    view.setUint32(at + 4, 4, true);
    view.setUint32(at + 8, frames, true);
    at += 12;
    ascii(view, at, 'PEAK');
    view.setUint32(at + 4, 8 + 8 * count, true);
    view.setUint32(at + 8, 1, true);
    view.setUint32(at + 12, timestamp >>> 0, true);
    at += 16;
    for (const samples of channels) {
      let peak = 0;
      let where = 0;
      for (let i = 0; i < frames; ++i) {
        const a = Math.abs(samples[i]);
        if (a > peak) {
          peak = a;
          where = i;
        }
      }
      view.setFloat32(at, peak, true);
      view.setUint32(at + 4, where, true);
      at += 8;
    }
    ascii(view, at, 'data');
    view.setUint32(at + 4, dataBytes, true);
    at += 8;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < count; ++c, at += 4) view.setFloat32(at, channels[c][i], true);
    }
    return buffer;
  }
  if (format === 'pcm24') {
    const dataBytes = frames * count * 3;
    const pad = dataBytes & 1;
    const buffer = new ArrayBuffer(44 + dataBytes + pad);
    const view = new DataView(buffer);
    header(view, 1, count, rate, 3);
    ascii(view, 36, 'data');
    view.setUint32(40, dataBytes, true);
    let at = 44;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < count; ++c, at += 3) {
        const v = to24(channels[c][i]);
        view.setUint8(at, v & 0xff);
        view.setUint8(at + 1, (v >> 8) & 0xff);
        view.setUint8(at + 2, (v >> 16) & 0xff);
      }
    }
    return buffer;
  }
  throw new Error(`unknown sample format ${format}`);
}

// Where the PEAK chunk's time stamp lies in a float file: the one part of the
// file that depends on the clock, not on the sound.
export const kFloatTimestampOffset = 60;
