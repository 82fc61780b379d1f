// SPDX-License-Identifier: MIT
// The page's WAV and AIFF readers take files from anyone: they read samples
// as the renderer does, refuse files cut short as it does, and damaged files
// give a sound, null or a plain message, never a read past the file's end.
// The rate a file declares is read from its header for the browser's
// decoder.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { declaredRate, readAiff, readWav } from '../page/sound.js';
import { encodeWav } from '../page/wav.js';
import { aiffOf, testSignal, wavOf } from './sounds.js';

const sample = (n, c) => Math.fround(Math.sin(n * 0.1 + c) * 0.5);
const left = Float32Array.from({ length: 50 }, (_, i) => sample(i, 0));
const right = Float32Array.from({ length: 50 }, (_, i) => sample(i, 1));

test('WAV files are read as the desktop renderer reads them', () => {
  // Hand-made 8-, 16- and 32-bit files beside the page's own 24-bit and float.
  const file = (code, bits, samples) => {
    const width = bits / 8;
    const b = Buffer.alloc(44 + samples.length * width);
    b.write('RIFF', 0); b.writeUInt32LE(b.length - 8, 4); b.write('WAVEfmt ', 8);
    b.writeUInt32LE(16, 16); b.writeUInt16LE(code, 20); b.writeUInt16LE(1, 22);
    b.writeUInt32LE(22050, 24); b.writeUInt32LE(22050 * width, 28); b.writeUInt16LE(width, 32);
    b.writeUInt16LE(bits, 34); b.write('data', 36); b.writeUInt32LE(samples.length * width, 40);
    samples.forEach((s, i) => {
      if (bits === 8) b.writeUInt8(s, 44 + i);
      if (bits === 16) b.writeInt16LE(s, 44 + i * 2);
      if (bits === 32) b.writeInt32LE(s, 44 + i * 4);
    });
    return new Uint8Array(b).buffer;
  };
  const cases = [
    ['8-bit unsigned', file(1, 8, [0, 128, 255]), [-1, 0, 127 / 128]],
    ['16-bit', file(1, 16, [-32768, 0, 32767]), [-1, 0, 32767 / 32768]],
    ['32-bit, rounded to float first', file(1, 32, [2147483647, -5, 16777217]),
      [1, -5 / 2 ** 31, 16777216 / 2 ** 31]],
  ];
  for (const [name, bytes, expected] of cases) {
    const sound = readWav('t.wav', bytes);
    assert.equal(sound.rate, 22050, name);
    assert.deepEqual(Array.from(sound.channels[0]), expected, name);
  }
  const float = readWav('f.wav', encodeWav([left, right], 44100, 'float'));
  assert.deepEqual(float.channels, [left, right]);
  assert.equal(readWav('n.ogg', new TextEncoder().encode('OggS and so on').buffer), null);
});

test('damaged WAV files give a sound, null or a plain message, never a read past the end', () => {
  const good = new Uint8Array(encodeWav([left, right], 44100, 'pcm24'));
  let state = 2463534242;
  const next = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  };
  let sounds = 0;
  for (let round = 0; round < 3000; ++round) {
    const bytes = good.slice(0, next() % 2 ? good.length : next() % good.length);
    for (let k = next() % 6; k > 0; --k) bytes[next() % Math.min(48, bytes.length || 1)] = next();
    try {
      const sound = readWav('d.wav', bytes.buffer);
      if (sound) {
        ++sounds;
        assert.ok(sound.channels.length >= 1 && sound.channels.length <= 2);
        assert.ok(sound.channels.every((c) => c.length === sound.channels[0].length));
      }
    } catch (e) {
      assert.ok(!(e instanceof RangeError), `round ${round}: ${e.stack}`);
      assert.match(e.message, /d\.wav/);
    }
  }
  assert.ok(sounds > 0);
});

const buffer = (b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.length);

test('AIFF and AIFF-C files are read as the renderer reads them', () => {
  const data16 = testSignal(2, 300, 16);
  const data24 = testSignal(1, 300, 24);
  const data8 = testSignal(2, 300, 8);
  const cases = [
    ['AIFF 16-bit', aiffOf(data16, 44100, 16), data16, 44100],
    ['AIFF 24-bit', aiffOf(data24, 96000, 24), data24, 96000],
    ['AIFF 8-bit, signed', aiffOf(data8, 8000, 8), data8, 8000],
    ['AIFF 32-bit', aiffOf(data24, 48000, 32), data24, 48000],
    ['AIFF-C NONE', aiffOf(data16, 22050, 16, 'NONE'), data16, 22050],
    ['AIFF-C twos', aiffOf(data16, 22050, 16, 'twos'), data16, 22050],
    ['AIFF-C sowt (little-endian)', aiffOf(data16, 32000, 16, 'sowt'), data16, 32000],
    ['AIFF-C fl32', aiffOf(data16, 44100, 0, 'fl32'), data16, 44100],
    ['AIFF-C fl64', aiffOf(data24, 44100, 0, 'fl64'), data24, 44100],
    ['AIFF with an SSND offset', aiffOf(data16, 44100, 16, null, 7), data16, 44100],
  ];
  for (const [name, file, expected, rate] of cases) {
    const sound = readAiff('t.aiff', buffer(file));
    assert.equal(sound.rate, rate, name);
    assert.equal(declaredRate(buffer(file)), rate, name);
    assert.deepEqual(sound.channels, expected, name);
  }
  // What the page does not read itself goes to the browser.
  const ulaw = aiffOf(data16, 8000, 16, 'ulaw');
  assert.equal(readAiff('u.aiff', buffer(ulaw)), null);
  assert.equal(readAiff('w.wav', buffer(wavOf(data16, 8000, 16))), null);
});

test('WAV and AIFF files cut short are refused with what they declare and hold', () => {
  const data = testSignal(2, 1000, 16);
  // The sample data's chunk given a size, as a file header.
  const sized = (file, id, size) => {
    const b = Buffer.from(file);
    const at = b.indexOf(id, 12, 'latin1') + 4;
    if (id === 'data') b.writeUInt32LE(size, at);
    else b.writeUInt32BE(size, at);
    return buffer(b);
  };
  const wav = wavOf(data, 44100, 16);
  const aiff = aiffOf(data, 44100, 16);
  const cases = [
    ['WAV cut', () => readWav('c.wav', buffer(wav.subarray(0, 44 + 4 * 600))), /declares 1000 frames but holds 600/],
    ['WAV declaring more', () => readWav('c.wav', sized(wav, 'data', 4 * 1500)), /declares 1500 frames but holds 1000/],
    ['AIFF cut', () => readAiff('c.aiff', buffer(aiff.subarray(0, aiff.length - 4 * 250))), /declares 1000 frames but holds 750/],
    ['AIFF declaring more', () => readAiff('c.aiff', sized(aiff, 'SSND', 8 + 4 * 1200)), /declares 1200 frames but holds 1000/],
  ];
  for (const [name, read, message] of cases) {
    assert.throws(read, (e) => message.test(e.message) && /is cut short or damaged/.test(e.message), name);
  }
  // A writer to a pipe marks the length as the largest size: what is there
  // is read.
  assert.equal(readWav('p.wav', sized(wav, 'data', 0xffffffff)).channels[0].length, 1000);
});

test('the rate a file declares, for the browser to decode at', () => {
  const u8 = (...parts) => new Uint8Array(parts.flat()).buffer;
  const le32 = (v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, (v >>> 24) & 0xff];
  // An Ogg page whose first packet starts with `head`.
  const ogg = (head) => u8([...'OggS'].map((c) => c.charCodeAt(0)), 0, 2, Array(20).fill(0), 1,
    head.length, head);
  const vorbis = (rate) => ogg([1, ...[...'vorbis'].map((c) => c.charCodeAt(0)), 0, 0, 0, 0, 2,
    ...le32(rate), Array(12).fill(0)]);
  const opus = (rate) => ogg([...[...'OpusHead'].map((c) => c.charCodeAt(0)), 1, 2, 0, 0,
    ...le32(rate), 0, 0, 0]);
  // An MPEG audio frame header, with an ID3v2 tag of 20 bytes before it.
  const mpeg = (b1, b2) => u8([0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 20], Array(20).fill(0),
    0xff, b1, b2, 0x00, Array(8).fill(0));
  const cases = [
    ['Ogg Vorbis', vorbis(44100), 44100],
    ['Opus made from 44100 Hz decodes at 48000', opus(44100), 48000],
    ['Opus made from 16000 Hz', opus(16000), 16000],
    ['Opus made from 11025 Hz decodes at 12000', opus(11025), 12000],
    ['MPEG-1 layer III at 44100', mpeg(0xfb, 0x90), 44100],
    ['MPEG-1 at 48000', mpeg(0xfb, 0x94), 48000],
    ['MPEG-2 at 22050', mpeg(0xf3, 0x90), 22050],
    ['MPEG-2.5 at 11025', mpeg(0xe3, 0x90), 11025],
    ['no header', u8(Array(40).fill(7)), 0],
  ];
  for (const [name, bytes, rate] of cases) assert.equal(declaredRate(bytes), rate, name);
});

test('damaged AIFF files give a sound, null or a plain message, never a read past the end', () => {
  const good = new Uint8Array(aiffOf(testSignal(2, 40, 16), 44100, 16, 'sowt'));
  let state = 88172645;
  const next = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  };
  for (let round = 0; round < 3000; ++round) {
    const bytes = good.slice(0, next() % 2 ? good.length : next() % good.length);
    for (let k = next() % 6; k > 0; --k) bytes[next() % Math.min(80, bytes.length || 1)] = next();
    try {
      const sound = readAiff('d.aiff', bytes.buffer);
      declaredRate(bytes.buffer);
      if (sound) assert.ok(sound.channels.every((c) => c.length === sound.channels[0].length));
    } catch (e) {
      assert.ok(!(e instanceof RangeError), `round ${round}: ${e.stack}`);
      assert.match(e.message, /d\.aiff/);
    }
  }
});
