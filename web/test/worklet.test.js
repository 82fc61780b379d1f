// SPDX-License-Identifier: MIT
// The audio worklet processor driven as the browser drives it, under Node:
// its process() on 128-frame quanta with a-rate parameter arrays. A value that
// changes inside a quantum must reach the engine at that frame, which is the
// same as two blocks split there.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { instantiate } from '../page/engine.js';
import { dist } from './paths.js';

const bytes = readFileSync(`${dist}/kresl5.wasm`);
const engine = instantiate(bytes);
const controls = engine.controls();
const seeds = [2490677913, 3448036410];
const rate = 48000;
const kQuantum = 128;

// The worklet module's globals, as an AudioWorkletGlobalScope has them.
let Processor;
globalThis.sampleRate = rate;
globalThis.kresl5Controls = controls;
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { postMessage: (m) => this.port.sent.push(m), sent: [], onmessage: null };
  }
};
globalThis.registerProcessor = (name, cls) => {
  assert.equal(name, 'kresl5');
  Processor = cls;
};
await import('../page/worklet.js');

function signal(quanta, channel) {
  const x = new Float32Array(quanta * kQuantum);
  for (let i = 0; i < x.length; ++i) x[i] = Math.fround(0.6 * Math.sin(i * (0.013 + channel * 0.007)));
  return x;
}

// What the worklet outputs for a sequence of quanta, each with its parameter
// arrays ({ symbol: Float32Array of 1 or 128 values }).
function runWorklet(input, parameterList) {
  const p = new Processor({ processorOptions: { bytes, seeds } });
  const out = [new Float32Array(input[0].length), new Float32Array(input[0].length)];
  parameterList.forEach((parameters, q) => {
    const from = q * kQuantum;
    const inputs = [[input[0].slice(from, from + kQuantum), input[1].slice(from, from + kQuantum)]];
    const outputs = [[new Float32Array(kQuantum), new Float32Array(kQuantum)]];
    assert.equal(p.process(inputs, outputs, parameters), true);
    out[0].set(outputs[0][0], from);
    out[1].set(outputs[0][1], from);
  });
  return { processor: p, out };
}

function constantParameters(values) {
  const parameters = {};
  controls.forEach((c) => { parameters[c.symbol] = new Float32Array([values[c.index]]); });
  return parameters;
}

// The engine in blocks split at the given frames, the values changed there.
function runSplit(input, segments) {
  const instance = engine.create(rate, seeds[0], seeds[1]);
  const out = [new Float32Array(input[0].length), new Float32Array(input[0].length)];
  for (const { from, to, values } of segments) {
    values.forEach((v, i) => instance.set(i, v));
    instance.input[0].set(input[0].subarray(from, to));
    instance.input[1].set(input[1].subarray(from, to));
    instance.process(to - from);
    out[0].set(instance.output[0].subarray(0, to - from), from);
    out[1].set(instance.output[1].subarray(0, to - from), from);
  }
  instance.destroy();
  return out;
}

const defaults = controls.map((c) => c.defaultValue);
const setting = [0.4, 0.875, 0.25, 0.5, 0.3125, 0.75];

test('the worklet declares the six controls of the core as a-rate parameters', () => {
  assert.deepEqual(Processor.parameterDescriptors, controls.map((c) => ({
    name: c.symbol, defaultValue: c.defaultValue, minValue: c.min, maxValue: c.max,
    automationRate: 'a-rate',
  })));
  assert.deepEqual(controls.map((c) => c.name),
    ['Kresl', 'Trim', 'Square', 'Bright', 'Bassis', 'Output']);
});

// Each case: the quanta's parameter arrays and the blocks they must equal.
const cases = [
  {
    name: 'a constant setting from the first quantum',
    quanta: 4,
    parameters: () => [0, 1, 2, 3].map(() => constantParameters(setting)),
    segments: [{ from: 0, to: 512, values: setting }],
  },
  {
    name: 'each control changing at frame 37 of the second quantum',
    quanta: 3,
    parameters: () => {
      const inBlock = {};
      controls.forEach((c) => {
        const a = new Float32Array(kQuantum).fill(defaults[c.index]);
        a.fill(setting[c.index], 37);
        inBlock[c.symbol] = a;
      });
      return [constantParameters(defaults), inBlock, constantParameters(setting)];
    },
    segments: [
      { from: 0, to: 128 + 37, values: defaults },
      { from: 128 + 37, to: 384, values: setting },
    ],
  },
  {
    name: 'Kresl stepping at frames 5 and 100 of one quantum, the rest constant',
    quanta: 2,
    parameters: () => {
      const p = constantParameters(setting);
      const kresl = new Float32Array(kQuantum).fill(setting[0]);
      kresl.fill(0.2, 5);
      kresl.fill(0.7, 100);
      return [{ ...p, kresl }, constantParameters([0.7, ...setting.slice(1)])];
    },
    segments: [
      { from: 0, to: 5, values: setting },
      { from: 5, to: 100, values: [0.2, ...setting.slice(1)] },
      { from: 100, to: 256, values: [0.7, ...setting.slice(1)] },
    ],
  },
  {
    name: 'Trim, Square and Kresl changing at frames 20, 60 and 100 of one quantum',
    quanta: 2,
    parameters: () => {
      const p = constantParameters(setting);
      const at = (from, before, after) => new Float32Array(kQuantum).fill(before).fill(after, from);
      return [
        { ...p, trim: at(20, setting[1], 0.3), square: at(60, setting[2], 1), kresl: at(100, setting[0], 0.9) },
        constantParameters([0.9, 0.3, 1, ...setting.slice(3)]),
      ];
    },
    segments: [
      { from: 0, to: 20, values: setting },
      { from: 20, to: 60, values: [setting[0], 0.3, ...setting.slice(2)] },
      { from: 60, to: 100, values: [setting[0], 0.3, 1, ...setting.slice(3)] },
      { from: 100, to: 256, values: [0.9, 0.3, 1, ...setting.slice(3)] },
    ],
  },
];

for (const c of cases) {
  test(`worklet: ${c.name} gives the bits of the blocks split there`, () => {
    const input = [signal(c.quanta, 0), signal(c.quanta, 1)];
    const { out } = runWorklet(input, c.parameters());
    const expected = runSplit(input, c.segments);
    assert.deepEqual(out, expected);
    assert.notDeepEqual(out, input, 'the setting changes the sound');
  });
}

test('worklet: bypass passes the input through and reports no difference', () => {
  const input = [signal(2, 0), signal(2, 1)];
  const p = new Processor({ processorOptions: { bytes, seeds } });
  p.message({ type: 'bypass', on: true });
  const outputs = [[new Float32Array(kQuantum), new Float32Array(kQuantum)]];
  p.process([[input[0].slice(0, 128), input[1].slice(0, 128)]], outputs, constantParameters(setting));
  assert.deepEqual(outputs[0], [input[0].slice(0, 128), input[1].slice(0, 128)]);
  p.message({ type: 'stats' });
  const stats = p.port.sent.at(-1);
  assert.equal(stats.quanta, 1);
  assert.equal(stats.difference, 0);
  assert.ok(stats.level > 0.5);
});

// Both frame loops of the module give the same bits: the 128-bit SIMD loop
// that runs by default and the channel-by-channel one.
test('the module: the SIMD loop and the channel-by-channel loop give the same bits', () => {
  const settings = [
    [44100, defaults],
    [44100, setting],
    [48000, [0.9765815734863281, 0.3, 1, 0, 1, 0.5]],
    [96000, [0.2, 0.5, 0.8, 0.6, 0.45, 0.7]],
    [22050, [0, 0, 0.5, 0.9, 0.05, 1]],
  ];
  const input = [signal(40, 0), signal(40, 1)];
  // Tiny and huge samples too, where the substitution and the dither act.
  input[0].set([1e-30, -1e-30, 0, -0, 3e38, -3e38, 1e-45], 1000);
  for (const [rate, values] of settings) {
    const outputs = [0, 1].map((path) => {
      const instance = engine.create(rate, seeds[0], seeds[1]);
      assert.ok(instance.setPath(path));
      assert.equal(instance.path(), path);
      values.forEach((v, i) => instance.set(i, v));
      const out = [new Float32Array(input[0].length), new Float32Array(input[0].length)];
      for (let at = 0; at < input[0].length; at += 333) {
        const n = Math.min(333, input[0].length - at);
        instance.input[0].set(input[0].subarray(at, at + n));
        instance.input[1].set(input[1].subarray(at, at + n));
        instance.process(n);
        out[0].set(instance.output[0].subarray(0, n), at);
        out[1].set(instance.output[1].subarray(0, n), at);
      }
      instance.destroy();
      return out;
    });
    assert.deepEqual(outputs[1], outputs[0], `${rate} Hz, ${values}`);
  }
  assert.equal(engine.path(), 1, 'the SIMD loop is the default');
});
