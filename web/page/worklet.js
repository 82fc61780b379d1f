// SPDX-License-Identifier: MIT
// The audio worklet processor: one stereo instance of the effect on the
// browser's render quanta. The six controls are a-rate parameters; a value
// that changes inside a quantum reaches the engine as a change at that frame.
//
// process() runs on the browser's audio thread and allocates nothing: every
// buffer and view is made in the constructor. Messages from the page (bypass,
// a request for the timing figures) are handled between quanta.
import { instantiate } from './engine.js';

// Chromium's worklet scope has no performance.now, only Date.now's whole
// milliseconds. A quantum takes far less than one, so each measures 0 or 1;
// the clock's ticks fall at random moments against the quanta, so the mean
// over many quanta is still the mean time of one (the benchmark takes
// thousands).
const now = globalThis.performance?.now
  ? () => globalThis.performance.now()
  : () => Date.now();

class Kresl5Processor extends AudioWorkletProcessor {
  // The page runs a one-line module that sets kresl5Controls (the core's
  // table) before this one.
  static get parameterDescriptors() {
    return globalThis.kresl5Controls.map((c) => ({
      name: c.symbol,
      defaultValue: c.defaultValue,
      minValue: c.min,
      maxValue: c.max,
      automationRate: 'a-rate',
    }));
  }

  constructor(options) {
    super();
    const { bytes, seeds } = options.processorOptions;
    this.engine = instantiate(bytes);
    this.instance = this.engine.create(sampleRate, seeds[0], seeds[1]);
    this.controls = globalThis.kresl5Controls;
    this.last = new Float32Array(this.controls.length);
    for (const c of this.controls) this.last[c.index] = c.defaultValue;
    this.arrays = this.controls.map(() => null); // each quantum's parameter arrays
    this.bypass = false;
    this.quanta = 0;
    this.busy = 0; // milliseconds spent in the engine since the last report
    this.difference = 0; // largest |output - input| since the last report
    this.level = 0; // largest |input|
    this.port.onmessage = (event) => this.message(event.data);
  }

  message(data) {
    if (data.type === 'bypass') {
      this.bypass = Boolean(data.on);
    } else if (data.type === 'path') {
      this.instance.setPath(data.path); // for the benchmark
    } else if (data.type === 'stats') {
      this.port.postMessage({
        type: 'stats',
        quanta: this.quanta,
        milliseconds: this.busy,
        difference: this.difference,
        level: this.level,
        clock: globalThis.performance?.now ? 'performance.now' : 'Date.now',
        path: this.instance.path(),
      });
      this.quanta = 0;
      this.busy = 0;
      this.difference = 0;
      this.level = 0;
    }
  }

  process(inputs, outputs, parameters) {
    const output = outputs[0];
    if (!output || output.length === 0) return true;
    const input = inputs[0];
    const frames = output[0].length;
    const instance = this.instance;
    const inL = input && input.length > 0 ? input[0] : null;
    const inR = input && input.length > 1 ? input[1] : inL;
    const engineL = instance.input[0];
    const engineR = instance.input[1];
    for (let i = 0; i < frames; ++i) {
      engineL[i] = inL ? inL[i] : 0;
      engineR[i] = inR ? inR[i] : 0;
    }
    // The changes in time order, frame by frame: a constant parameter comes
    // as one value, an automated one as a value for every frame.
    const controls = this.controls;
    const last = this.last;
    const arrays = this.arrays;
    for (let c = 0; c < controls.length; ++c) arrays[c] = parameters[controls[c].symbol];
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < controls.length; ++c) {
        const values = arrays[c];
        if (i >= values.length) continue;
        if (values[i] !== last[c]) {
          last[c] = values[i];
          instance.change(i, c, values[i]);
        }
      }
    }
    const start = now();
    instance.process(frames);
    const spent = now() - start;
    this.busy += spent;
    ++this.quanta;

    const outL = instance.output[0];
    const outR = instance.output[1];
    const toL = output[0];
    const toR = output.length > 1 ? output[1] : null;
    let difference = this.difference;
    let level = this.level;
    for (let i = 0; i < frames; ++i) {
      const l = this.bypass ? engineL[i] : outL[i];
      const r = this.bypass ? engineR[i] : outR[i];
      toL[i] = l;
      if (toR) toR[i] = r;
      const d = Math.max(Math.abs(l - engineL[i]), Math.abs(r - engineR[i]));
      if (d > difference) difference = d;
      const a = Math.max(Math.abs(engineL[i]), Math.abs(engineR[i]));
      if (a > level) level = a;
    }
    this.difference = difference;
    this.level = level;
    return true;
  }
}

registerProcessor('kresl5', Kresl5Processor);
