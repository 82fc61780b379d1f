// The page's WAV reader takes files from anyone: damaged and cut files give
// a sound or a plain message, never a read past the file's end.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readWav } from '../page/sound.js';
import { encodeWav } from '../page/wav.js';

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
