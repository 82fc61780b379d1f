// SPDX-License-Identifier: MIT
// The effect's WebAssembly module, as the page and the audio worklet use it:
// one compiled module, any number of stereo instances, each with its own
// planar buffers inside the module's memory.

// The module asks its host for nothing but a way to stop, which it never
// takes in normal running; any other import is answered by a stand-in that
// says "not supported".
function importsFor(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[from] ??= {};
    imports[from][name] = name === 'proc_exit'
      ? (code) => { throw new Error(`the effect module stopped (code ${code})`); }
      : () => 52; // ENOSYS
  }
  return imports;
}

// Synchronous, for the audio worklet, which receives the module's bytes.
export function instantiate(moduleOrBytes) {
  const module = moduleOrBytes instanceof WebAssembly.Module
    ? moduleOrBytes : new WebAssembly.Module(moduleOrBytes);
  return new Engine(new WebAssembly.Instance(module, importsFor(module)));
}

export async function load(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  const module = await WebAssembly.compile(bytes);
  return { bytes, engine: new Engine(new WebAssembly.Instance(module, importsFor(module))) };
}

class Engine {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize?.();
    this.maxFrames = this.exports.kresl5_max_frames();
  }

  // A NUL-terminated UTF-8 text in the module's memory (the worklet's scope
  // may have no TextDecoder; it reads only ASCII names).
  text(pointer) {
    const bytes = new Uint8Array(this.exports.memory.buffer, pointer);
    let end = 0;
    while (bytes[end] !== 0) ++end;
    if (typeof TextDecoder !== 'undefined') return new TextDecoder().decode(bytes.subarray(0, end));
    let s = '';
    for (let i = 0; i < end; ++i) s += String.fromCharCode(bytes[i]);
    return s;
  }

  // The six controls as every plug-in presents them.
  controls() {
    const e = this.exports;
    const list = [];
    for (let i = 0; i < e.kresl5_parameter_count(); ++i) {
      list.push({
        index: i,
        name: this.text(e.kresl5_parameter_name(i)),
        symbol: this.text(e.kresl5_parameter_symbol(i)),
        min: e.kresl5_parameter_min(i),
        max: e.kresl5_parameter_max(i),
        defaultValue: e.kresl5_parameter_default(i),
      });
    }
    return list;
  }

  // The factory presets: { name, values } with one value per control.
  presets() {
    const e = this.exports;
    if (!e.kresl5_preset_count) return [];
    const list = [];
    for (let p = 0; p < e.kresl5_preset_count(); ++p) {
      const values = [];
      for (let i = 0; i < e.kresl5_parameter_count(); ++i) values.push(e.kresl5_preset_value(p, i));
      list.push({
        name: this.text(e.kresl5_preset_name(p)),
        description: this.text(e.kresl5_preset_description(p)),
        values,
      });
    }
    return list;
  }

  // The text the plug-ins show for a value of control `index`.
  display(index, value) { return this.text(this.exports.kresl5_display(index, value)); }

  // The same in a musician's words at a sample rate ("8 smp, 5513 Hz").
  words(index, value, sampleRate) {
    return this.text(this.exports.kresl5_value_text(index, value, sampleRate));
  }

  path() { return this.exports.kresl5_path(); }

  create(sampleRate, seedLeft, seedRight) {
    const handle = this.exports.kresl5_create(sampleRate, seedLeft >>> 0, seedRight >>> 0);
    if (!handle) throw new Error('the effect module has no room for another instance');
    return new Instance(this, handle);
  }
}

// One stereo instance. Its channel views stay valid for its life: the
// module's memory never grows. After destroy() every call throws: the handle
// is dead, and the module would refuse it anyway.
class Instance {
  constructor(engine, handle) {
    const e = engine.exports;
    this.e = e;
    this.handle = handle;
    const n = engine.maxFrames;
    const view = (pointer) => new Float32Array(e.memory.buffer, pointer, n);
    this.input = [view(e.kresl5_input(handle, 0)), view(e.kresl5_input(handle, 1))];
    this.output = [view(e.kresl5_output(handle, 0)), view(e.kresl5_output(handle, 1))];
    this.maxFrames = n;
  }
  // The handle, or an Error once the instance is destroyed.
  live() {
    if (!this.handle) throw new Error('this effect instance has been destroyed');
    return this.handle;
  }
  set(index, value) { this.e.kresl5_set(this.live(), index, value); }
  get(index) { return this.e.kresl5_get(this.live(), index); }
  // A change at a frame offset within the next process call.
  change(offset, index, value) { this.e.kresl5_change(this.live(), offset, index, value); }
  process(frames) { this.e.kresl5_process(this.live(), frames); }
  // Another frame loop (0 channel by channel, 1 SIMD), for tests and benchmarks.
  setPath(path) { return Boolean(this.e.kresl5_set_path(this.live(), path)); }
  path() { return this.e.kresl5_instance_path(this.live()); }
  reseed(seedLeft, seedRight) { this.e.kresl5_reseed(this.live(), seedLeft >>> 0, seedRight >>> 0); }
  destroy() {
    this.e.kresl5_destroy(this.live());
    this.handle = 0;
    this.input = null;
    this.output = null;
  }
}
