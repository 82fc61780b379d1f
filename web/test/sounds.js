// SPDX-License-Identifier: MIT
// Test sounds for the page's readers and renders: a sweep with a little
// noise at a given integer width, so that every reader gets the same samples,
// written as WAV or as AIFF / AIFF-C the way other programs write them.
import { encodeWav } from '../page/wav.js';

// Planar channels of a sweep with noise, each sample a whole multiple of
// 1 / 2^(bits - 1).
export function testSignal(channels, frames, bits) {
  const scale = 2 ** (bits - 1);
  let s = 987654321;
  const data = [];
  for (let c = 0; c < channels; ++c) {
    const x = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
      s = (Math.imul(s, 1103515245) + 12345) >>> 0;
      const v = 0.55 * Math.sin(i * (0.002 + i * 2e-7) * (c + 1)) + 0.05 * (s / 2 ** 32 - 0.5);
      x[i] = Math.round(v * scale) / scale + 0; // never -0
    }
    data.push(x);
  }
  return data;
}

// A WAV file of 16-bit or 24-bit integers.
export function wavOf(data, rate, bits) {
  if (bits === 24) return Buffer.from(encodeWav(data, rate, 'pcm24'));
  const channels = data.length;
  const frames = data[0].length;
  const buffer = Buffer.alloc(44 + frames * channels * 2);
  buffer.write('RIFF', 0);
  buffer.writeUInt32LE(buffer.length - 8, 4);
  buffer.write('WAVEfmt ', 8);
  buffer.writeUInt32LE(16, 16);
  buffer.writeUInt16LE(1, 20);
  buffer.writeUInt16LE(channels, 22);
  buffer.writeUInt32LE(rate, 24);
  buffer.writeUInt32LE(rate * channels * 2, 28);
  buffer.writeUInt16LE(channels * 2, 32);
  buffer.writeUInt16LE(16, 34);
  buffer.write('data', 36);
  buffer.writeUInt32LE(frames * channels * 2, 40);
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) {
      buffer.writeInt16LE(Math.round(data[c][i] * 32768), 44 + (i * channels + c) * 2);
    }
  }
  return buffer;
}

// The 80-bit extended float of a whole positive number.
function extended(value) {
  const b = Buffer.alloc(10);
  const exponent = Math.floor(Math.log2(value));
  b.writeUInt16BE(16383 + exponent, 0);
  b.writeBigUInt64BE(BigInt(value) << BigInt(63 - exponent), 2);
  return b;
}

// An AIFF file (compression null) or an AIFF-C file ("NONE", "twos", "sowt",
// "fl32", "fl64") of the channels at the given integer width (ignored for
// floats), with an SSND offset of `offset` bytes before the samples.
export function aiffOf(data, rate, bits, compression = null, offset = 0) {
  const channels = data.length;
  const frames = data[0].length;
  const float = compression === 'fl32' || compression === 'fl64';
  const width = float ? (compression === 'fl32' ? 4 : 8) : bits / 8;
  const little = compression === 'sowt';
  const comm = Buffer.alloc(compression ? 24 : 18);
  comm.writeUInt16BE(channels, 0);
  comm.writeUInt32BE(frames, 2);
  comm.writeUInt16BE(width * 8, 6);
  extended(rate).copy(comm, 8);
  if (compression) comm.write(compression, 18, 'latin1');
  const samples = Buffer.alloc(offset + frames * channels * width);
  for (let i = 0, at = offset; i < frames; ++i) {
    for (let c = 0; c < channels; ++c, at += width) {
      const x = data[c][i];
      if (compression === 'fl32') samples.writeFloatBE(x, at);
      else if (compression === 'fl64') samples.writeDoubleBE(x, at);
      else if (little) samples.writeIntLE(Math.round(x * 2 ** (bits - 1)), at, width);
      else samples.writeIntBE(Math.round(x * 2 ** (bits - 1)), at, width);
    }
  }
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32BE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)]);
  };
  const ssndHead = Buffer.alloc(8);
  ssndHead.writeUInt32BE(offset, 0);
  const parts = [chunk('COMM', comm), chunk('SSND', Buffer.concat([ssndHead, samples]))];
  if (compression) {
    const fver = Buffer.alloc(4);
    fver.writeUInt32BE(0xa2805140, 0);
    parts.unshift(chunk('FVER', fver));
  }
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(12);
  head.write('FORM', 0, 'latin1');
  head.writeUInt32BE(body.length + 4, 4);
  head.write(compression ? 'AIFC' : 'AIFF', 8, 'latin1');
  return Buffer.concat([head, body]);
}
