// The page: a sound (a file or the demo signal), playback through the audio
// worklet, the six controls, the pictures and the offline render.
import { load } from './engine.js';
import { decodeFile, demoSignal } from './sound.js';
import { drawSpectrum, drawWaveform, spectrum } from './view.js';
import { encodeWav } from './wav.js';

const $ = (id) => document.getElementById(id);

// The generator states of every instance on the page: those that the desktop
// renderer's engine starts from, so that a render here and there give the
// same file. `?seeds=LEFT,RIGHT` sets others (for testing).
function seedsFromAddress() {
  const text = new URLSearchParams(location.search).get('seeds');
  if (text) {
    const parts = text.split(',').map((s) => Number(s.trim()));
    if (parts.length === 2 && parts.every((n) => Number.isInteger(n) && n > 0 && n < 2 ** 32)) {
      return parts;
    }
    console.warn(`ignoring seeds=${text}: give two whole numbers from 1 to 4294967295`);
  }
  return [2490677913, 3448036410];
}

const kPreviewFrames = 65536;

class Page {
  constructor(engine, bytes) {
    this.engine = engine;
    this.bytes = bytes;
    this.controls = engine.controls();
    this.values = this.controls.map((c) => c.defaultValue);
    this.seeds = seedsFromAddress();
    this.sound = null;
    this.context = null;
    this.node = null;
    this.source = null;
    this.preview = null; // { rate, instance }
    this.previewPending = false;
    this.statsWaiters = [];
    this.buildControls();
    this.buildPresets();
    this.wire();
  }

  buildControls() {
    const box = $('controls');
    this.sliders = this.controls.map((c) => {
      const row = document.createElement('div');
      row.className = 'control';
      const id = `control-${c.symbol}`;
      row.innerHTML = `<label for="${id}"></label>
        <input type="range" id="${id}" min="${c.min}" max="${c.max}" step="0.001">
        <output for="${id}" id="${id}-text"></output>
        <span class="words" id="${id}-words"></span>`;
      row.querySelector('label').textContent = c.name;
      const slider = row.querySelector('input');
      slider.value = String(c.defaultValue);
      slider.addEventListener('input', () => this.setControl(c.index, Number(slider.value)));
      box.append(row);
      return slider;
    });
    this.controls.forEach((c) => this.showValue(c.index));
  }

  buildPresets() {
    const presets = this.engine.presets();
    if (presets.length === 0) return;
    const select = $('preset');
    const none = document.createElement('option');
    none.value = '';
    none.textContent = '(choose a preset)';
    select.append(none);
    presets.forEach((p, i) => {
      const o = document.createElement('option');
      o.value = String(i);
      o.textContent = p.name;
      o.title = p.description;
      select.append(o);
    });
    select.addEventListener('change', () => {
      const preset = presets[Number(select.value)];
      $('preset-about').textContent = select.value === '' ? '' : preset.description;
      if (select.value !== '') preset.values.forEach((v, i) => this.setControl(i, v, true));
    });
    $('preset-row').hidden = false;
  }

  // The value as the plug-ins show it, and in words at the sound's rate.
  showValue(index) {
    const slider = this.sliders[index];
    const text = this.engine.display(index, this.values[index]);
    const words = this.engine.words(index, this.values[index], this.sound?.rate ?? 44100);
    $(`${slider.id}-text`).textContent = text;
    $(`${slider.id}-words`).textContent = words;
    slider.setAttribute('aria-valuetext', `${text}, ${words}`);
  }

  setControl(index, value, moveSlider = false) {
    this.values[index] = value;
    if (moveSlider) this.sliders[index].value = String(value);
    this.showValue(index);
    if (this.node) {
      this.node.parameters.get(this.controls[index].symbol)
        .setValueAtTime(value, this.context.currentTime);
    }
    this.schedulePreview();
  }

  wire() {
    $('file').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (!file) return;
      this.status(`Opening “${file.name}”…`);
      try {
        this.useSound(await decodeFile(file.name, await file.arrayBuffer()));
      } catch (e) {
        this.fail(e.message);
      }
    });
    $('demo').addEventListener('click', () => this.useSound(demoSignal()));
    $('play').addEventListener('click', () => this.play().catch((e) => this.fail(e.message)));
    $('stop').addEventListener('click', () => this.stop());
    $('loop').addEventListener('change', () => {
      if (this.source) this.source.loop = $('loop').checked;
    });
    $('bypass').addEventListener('change', () => {
      this.node?.port.postMessage({ type: 'bypass', on: $('bypass').checked });
    });
    $('defaults').addEventListener('click', () => {
      this.controls.forEach((c) => this.setControl(c.index, c.defaultValue, true));
    });
    $('render').addEventListener('click', () => this.render().catch((e) => this.fail(e.message)));
  }

  status(text) { $('source').textContent = text; }

  fail(message) {
    const box = $('error');
    box.textContent = message;
    box.hidden = false;
    this.status(this.sound ? `Loaded: ${this.describe(this.sound)}` : 'No sound loaded.');
  }

  describe(sound) {
    const seconds = sound.channels[0].length / sound.rate;
    const layout = sound.channels.length === 1 ? 'mono' : 'stereo';
    return `${sound.name}, ${seconds.toFixed(1)} s, ${layout}, ${sound.rate} Hz` +
      (sound.note ? ` (${sound.note})` : '');
  }

  useSound(sound) {
    this.stop();
    this.sound = sound;
    $('error').hidden = true;
    this.status(`Loaded: ${this.describe(sound)}`);
    this.controls.forEach((c) => this.showValue(c.index));
    $('play').disabled = false;
    $('render').disabled = false;
    $('render-status').textContent = '';
    $('progress').value = 0;
    this.schedulePreview();
  }

  async audio() {
    if (this.context) return;
    const context = new AudioContext({ latencyHint: 'interactive' });
    const table = `globalThis.kresl5Controls = ${JSON.stringify(this.controls)};`;
    const url = URL.createObjectURL(new Blob([table], { type: 'text/javascript' }));
    await context.audioWorklet.addModule(url);
    URL.revokeObjectURL(url);
    await context.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(context, 'kresl5', {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: { bytes: this.bytes, seeds: this.seeds },
    });
    node.port.onmessage = (event) => {
      if (event.data.type === 'stats') this.statsWaiters.splice(0).forEach((w) => w(event.data));
    };
    node.onprocessorerror = () => this.fail('The effect stopped with an error; reload the page.');
    this.controls.forEach((c) => {
      node.parameters.get(c.symbol).setValueAtTime(this.values[c.index], context.currentTime);
    });
    node.port.postMessage({ type: 'bypass', on: $('bypass').checked });
    node.connect(context.destination);
    this.context = context;
    this.node = node;
  }

  async play() {
    if (!this.sound) return;
    await this.audio();
    await this.context.resume();
    this.stop();
    const { channels, rate } = this.sound;
    const buffer = this.context.createBuffer(channels.length, channels[0].length, rate);
    channels.forEach((samples, c) => buffer.copyToChannel(samples, c));
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.loop = $('loop').checked;
    source.connect(this.node);
    source.onended = () => {
      if (this.source === source) this.stop();
    };
    source.start();
    this.source = source;
    $('stop').disabled = false;
    $('play').textContent = 'Play from the start';
  }

  stop() {
    const source = this.source;
    this.source = null;
    if (source) {
      source.onended = null;
      source.stop();
      source.disconnect();
    }
    $('stop').disabled = true;
    $('play').textContent = 'Play';
  }

  // The worklet's figures since the last call: quanta, milliseconds in the
  // engine, the largest |output - input| and the largest |input|.
  stats() {
    if (!this.node) return Promise.resolve(null);
    return new Promise((resolve) => {
      this.statsWaiters.push(resolve);
      this.node.port.postMessage({ type: 'stats' });
    });
  }

  // The whole sound, or the preview excerpt, through a fresh instance at the
  // sound's own rate.
  run(instance, channels, from, to, out) {
    const left = channels[0];
    const right = channels.length > 1 ? channels[1] : channels[0];
    for (let at = from; at < to; at += instance.maxFrames) {
      const n = Math.min(instance.maxFrames, to - at);
      instance.input[0].set(left.subarray(at, at + n));
      instance.input[1].set(right.subarray(at, at + n));
      instance.process(n);
      out[0].set(instance.output[0].subarray(0, n), at - from);
      if (out.length > 1) out[1].set(instance.output[1].subarray(0, n), at - from);
    }
  }

  fresh(rate) {
    const instance = this.engine.create(rate, this.seeds[0], this.seeds[1]);
    this.values.forEach((v, i) => instance.set(i, v));
    return instance;
  }

  schedulePreview() {
    if (this.previewPending || !this.sound) return;
    this.previewPending = true;
    requestAnimationFrame(() => {
      this.previewPending = false;
      this.drawPreview();
    });
  }

  drawPreview() {
    const { channels, rate } = this.sound;
    const length = channels[0].length;
    const n = Math.min(kPreviewFrames, length);
    const from = length > 2 * n ? Math.floor((length - n) / 2) : 0;
    const input = channels.map((c) => c.subarray(from, from + n));
    const output = channels.map(() => new Float32Array(n));
    const instance = this.fresh(rate);
    try {
      this.run(instance, channels, from, from + n, output);
    } finally {
      instance.destroy();
    }
    drawWaveform($('waveform'), input, output);
    drawSpectrum($('spectrum'), rate, spectrum(input), spectrum(output));
    $('view-note').textContent =
      `${(n / rate).toFixed(2)} s from ${(from / rate).toFixed(2)} s; the output as rendered`;
  }

  async render() {
    const sound = this.sound;
    if (!sound) return;
    const button = $('render');
    const progress = $('progress');
    const format = $('format').value;
    button.disabled = true;
    $('error').hidden = true;
    try {
      const length = sound.channels[0].length;
      const out = sound.channels.map(() => new Float32Array(length));
      const instance = this.fresh(sound.rate);
      try {
        const step = instance.maxFrames * 16;
        for (let at = 0; at < length; at += step) {
          this.run(instance, sound.channels, at, Math.min(length, at + step),
            out.map((c) => c.subarray(at)));
          progress.value = Math.min(length, at + step) / length;
          $('render-status').textContent = `Rendering: ${Math.floor(progress.value * 100)} %`;
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
      } finally {
        instance.destroy();
      }
      const wav = encodeWav(out, sound.rate, format);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
      link.download = `${sound.name.replace(/\.[^.]*$/, '').replace(/^the /, '')}-kresl5.wav`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      $('render-status').textContent = `Rendered ${link.download} (${(wav.byteLength / 1e6)
        .toFixed(1)} MB).`;
    } finally {
      button.disabled = false;
    }
  }
}

// For the tests and the benchmark: the page once it is ready.
window.kresl5 = {
  ready: (async () => {
    try {
      const { engine, bytes } = await load('kresl5.wasm');
      const page = new Page(engine, bytes);
      window.kresl5.page = page;
      return true;
    } catch (e) {
      const box = $('error');
      box.textContent = `The effect could not be started: ${e.message}`;
      box.hidden = false;
      throw e;
    }
  })(),
};
