// SPDX-License-Identifier: MIT
// The module's entry points with handles that are not live: never given,
// destroyed, or destroyed and their slot given to a new instance. Each call
// does nothing, answers its refusal and is counted; a live instance beside
// them renders what it renders alone. The module answers 0 to create when its
// memory is full, and the page's wrapper refuses every call after destroy().
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { instantiate } from '../page/engine.js';
import { dist } from './paths.js';

const bytes = readFileSync(`${dist}/kresl5.wasm`);
const kFrames = 4096;

// A live instance's next blocks of a fixed input at Kresl 0.5, with `between`
// called before each block.
function render(engine, between = () => {}) {
  const instance = engine.create(44100, 11, 22);
  instance.set(0, 0.5);
  const out = [];
  for (let block = 0; block < 3; ++block) {
    for (let i = 0; i < kFrames; ++i) {
      instance.input[0][i] = Math.sin((block * kFrames + i) * 0.01) * 0.5;
      instance.input[1][i] = Math.cos((block * kFrames + i) * 0.013) * 0.5;
    }
    between();
    instance.process(kFrames);
    out.push(Float32Array.from(instance.output[0]), Float32Array.from(instance.output[1]));
  }
  instance.destroy();
  return out;
}

test('calls with a handle that is not live do nothing, answer their refusal and are counted', () => {
  const engine = instantiate(bytes);
  const e = engine.exports;
  const alone = render(engine);

  const a = e.kresl5_create(44100, 1, 2);
  assert.ok(e.kresl5_destroy(a));
  const reused = e.kresl5_create(48000, 3, 4); // the same slot, a new generation
  assert.notEqual(reused, a);
  const bad = [['never given (0)', 0], ['destroyed', a], ['made up', 0x7fff_fff3],
    ['made up, every bit set', -1]];
  // Every entry that takes a handle, with its refusal.
  const calls = [
    ['kresl5_process', (h) => e.kresl5_process(h, kFrames), -1],
    ['kresl5_set', (h) => e.kresl5_set(h, 0, 0.1), 0],
    ['kresl5_get', (h) => e.kresl5_get(h, 0), NaN],
    ['kresl5_change', (h) => e.kresl5_change(h, 3, 0, 0.2), 0],
    ['kresl5_reseed', (h) => e.kresl5_reseed(h, 5, 6), 0],
    ['kresl5_input', (h) => e.kresl5_input(h, 0), 0],
    ['kresl5_output', (h) => e.kresl5_output(h, 1), 0],
    ['kresl5_set_path', (h) => e.kresl5_set_path(h, 0), 0],
    ['kresl5_instance_path', (h) => e.kresl5_instance_path(h), -1],
    ['kresl5_destroy', (h) => e.kresl5_destroy(h), 0],
  ];
  const before = e.kresl5_refused();
  const beside = render(engine, () => {
    for (const [, h] of bad) {
      for (const [name, call, refusal] of calls) assert.equal(call(h), refusal, name);
    }
  });
  assert.equal(e.kresl5_refused() - before, 3 * bad.length * calls.length);
  assert.deepEqual(beside, alone);
  // The instance in the reused slot is untouched and still live.
  assert.equal(e.kresl5_get(reused, 0), 1);
  assert.ok(e.kresl5_destroy(reused));
  assert.equal(e.kresl5_destroy(reused), 0);
});

test('create answers 0 when the memory is full, and works again once instances are destroyed', () => {
  const engine = instantiate(bytes);
  const e = engine.exports;
  const handles = [];
  for (let h; (h = e.kresl5_create(44100, 1, 2)) !== 0;) handles.push(h);
  assert.ok(handles.length >= 4, `${handles.length} instances`);
  assert.throws(() => engine.create(44100, 1, 2), /no room for another instance/);
  for (const h of handles) assert.ok(e.kresl5_destroy(h));
  assert.deepEqual(render(engine), render(instantiate(bytes)));
});

test('the wrapper refuses every call after destroy()', () => {
  const engine = instantiate(bytes);
  const instance = engine.create(44100, 1, 2);
  instance.destroy();
  const calls = [() => instance.process(128), () => instance.set(0, 0.5), () => instance.get(0),
    () => instance.change(0, 0, 0.5), () => instance.reseed(1, 2), () => instance.setPath(0),
    () => instance.path(), () => instance.destroy()];
  const refusedBefore = engine.exports.kresl5_refused();
  for (const call of calls) assert.throws(call, /destroyed/);
  assert.equal(engine.exports.kresl5_refused(), refusedBefore, 'no call reached the module');
  assert.equal(instance.input, null);
});
