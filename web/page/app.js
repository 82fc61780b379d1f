// SPDX-License-Identifier: MIT
// The page: a sound (a file or the demo signal), playback through the audio
// worklet, the six controls, the pictures and the offline render.
import { load } from './engine.js';
import { decodeFile, demoSignal } from './sound.js';
import { site } from './site.js';
import { drawCloseUp, drawSpectrum, spectrum } from './view.js';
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

// The excerpt the pictures are made from, and the close-up's lengths (ms).
const kPreviewFrames = 65536;
const kCloseUps = [1, 2, 5, 10, 20, 50];
const kCloseUpDefault = 2;

// What each control does to the sound, in a line.
const kHear = {
  kresl: 'Grit: the lower, the coarser and more metallic. Off at 1.',
  trim: 'Lets the grit run on through the turns of the waveform: lower is rougher. '
    + 'Try 0.9 with Kresl at 0.3.',
  square: 'Soft ramps (0) or hard steps (1) between the held values; acts while Kresl or Trim is '
    + 'below 1.',
  bright: 'Takes off the treble and softens sharp edges. Off at 1.',
  bassis: 'Thins out the bass; higher values reach further up. Off at 0.',
  output: 'The level, applied last: 0.5 is −6 dB, 0 is silence.',
};

// Arrow-key steps: one that you hear, and a fine one with Shift.
const kStep = 0.05;
const kFineStep = 0.01;

// The files the release workflow makes, with what each is for.
const kDownloads = [
  ['kresl5_{v}_amd64.deb', 'Linux, 64-bit PC: the Debian 12 package (LV2, VST 3, VST 2.4, CLAP '
    + 'and the kresl5 program)'],
  ['kresl5_{v}_arm64.deb', 'Linux, 64-bit ARM: the Debian 12 package'],
  ['Kresl5-{v}-setup.exe', 'Windows: the installer (VST 3, CLAP, VST 2.4, 64-bit and 32-bit)'],
  ['Kresl5-{v}-windows.zip', 'Windows: the same files in a zip, to put in place yourself'],
  ['Kresl5-{v}-macos.zip', 'macOS: the Audio Unit'],
  ['SHA256SUMS', 'the SHA-256 sums of the files above'],
];

const round3 = (x) => Math.round(x * 1000) / 1000;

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
    this.previewPending = false;
    this.closeUp = kCloseUpDefault;
    this.statsWaiters = [];
    this.buildControls();
    this.buildPresets();
    this.buildDownloads();
    this.wire();
    this.useSound(demoSignal());
  }

  buildControls() {
    const box = $('controls');
    this.sliders = this.controls.map((c) => {
      const row = document.createElement('div');
      row.className = 'control';
      const id = `control-${c.symbol}`;
      row.innerHTML = `<label for="${id}"></label>
        <input type="range" id="${id}" min="${c.min}" max="${c.max}" step="0.001"
          aria-describedby="${id}-hear">
        <output for="${id}" id="${id}-text"></output>
        <span class="position" id="${id}-position"></span>
        <p class="hear" id="${id}-hear"></p>`;
      row.querySelector('label').textContent = c.name;
      row.querySelector('.hear').textContent = kHear[c.symbol] ?? '';
      const slider = row.querySelector('input');
      slider.value = String(c.defaultValue);
      slider.addEventListener('input', () => this.setControl(c.index, Number(slider.value)));
      slider.addEventListener('keydown', (event) => this.arrow(c.index, event));
      box.append(row);
      return slider;
    });
    this.controls.forEach((c) => this.showValue(c.index));
  }

  // Arrow keys move by a step that you hear, with Shift by a fine one; the
  // other keys keep the slider's own meaning (Home, End, Page Up and Down).
  arrow(index, event) {
    const sign = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
    if (!sign || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const c = this.controls[index];
    const step = event.shiftKey ? kFineStep : kStep;
    const value = Math.min(c.max, Math.max(c.min, round3(this.values[index] + sign * step)));
    this.setControl(index, value, true);
  }

  buildPresets() {
    this.presetList = this.engine.presets();
    if (this.presetList.length === 0) return;
    const select = $('preset');
    const own = document.createElement('option');
    own.value = '';
    own.textContent = '(your own setting)';
    select.append(own);
    this.presetList.forEach((p, i) => {
      const o = document.createElement('option');
      o.value = String(i);
      o.textContent = p.name;
      o.title = p.description;
      select.append(o);
    });
    select.addEventListener('change', () => {
      if (select.value === '') return;
      this.presetList[Number(select.value)].values.forEach((v, i) => this.setControl(i, v, true));
    });
    $('preset-row').hidden = false;
    this.showPreset();
  }

  // The menu names the preset whose values the controls hold (as stored: 32-bit
  // floats), or says the setting is one's own.
  showPreset() {
    if (!this.presetList?.length) return;
    const at = this.presetList.findIndex((p) => p.values.every((v, i) =>
      Math.fround(v) === Math.fround(this.values[i])));
    $('preset').value = at < 0 ? '' : String(at);
    $('preset-about').textContent = at < 0 ? '' : this.presetList[at].description;
  }

  buildDownloads() {
    const version = site.version;
    const release = site.source ? `${site.source}/releases/download/v${version}/` : '';
    const list = $('downloads');
    for (const [pattern, about] of kDownloads) {
      const name = pattern.replace('{v}', version);
      const item = document.createElement('li');
      const file = document.createElement(release ? 'a' : 'code');
      if (release) file.href = release + name;
      file.textContent = name;
      item.append(file, `: ${about}`);
      list.append(item);
    }
    if (site.source) {
      $('release-note').textContent = `Version ${version}, from the project's releases `;
      const all = document.createElement('a');
      all.href = `${site.source}/releases`;
      all.textContent = '(every release)';
      $('release-note').append(all, ':');
      const source = document.createElement('a');
      source.href = site.source;
      source.textContent = site.source;
      $('source-line').append('The source, with how to build and test it: ', source, '.');
      $('source-link').href = site.source;
    } else {
      $('release-note').textContent = `Version ${version}: the project's releases hold these files.`;
      $('source-line').textContent = 'This copy of the page was built without the address of the '
        + 'project\'s repository; the source is the repository it was built from.';
    }
  }

  // The value in the plug-ins' words at the sound's rate, and its position.
  showValue(index) {
    const slider = this.sliders[index];
    const words = this.engine.words(index, this.values[index], this.sound?.rate ?? 44100);
    const position = this.values[index].toFixed(3);
    $(`${slider.id}-text`).textContent = words;
    $(`${slider.id}-position`).textContent = position;
    slider.setAttribute('aria-valuetext', `${words} (${position})`);
  }

  setControl(index, value, moveSlider = false) {
    this.values[index] = value;
    if (moveSlider) this.sliders[index].value = String(value);
    this.showValue(index);
    this.showPreset();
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
    const zoom = (by) => {
      this.closeUp = Math.min(kCloseUps.length - 1, Math.max(0, this.closeUp + by));
      this.schedulePreview();
    };
    $('zoom-in').addEventListener('click', () => zoom(-1));
    $('zoom-out').addEventListener('click', () => zoom(1));
    $('where').addEventListener('input', () => this.schedulePreview());
    let width = window.innerWidth;
    window.addEventListener('resize', () => {
      if (window.innerWidth !== width) this.schedulePreview();
      width = window.innerWidth;
    });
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

  // The close-up: a few milliseconds of the left channel from the point that
  // "Where in the sound" gives, rendered from the start of the excerpt around
  // it, so that the engine has settled; the spectra of the whole excerpt.
  drawPreview() {
    const { channels, rate } = this.sound;
    const length = channels[0].length;
    const stretch = Math.max(2, Math.min(length, Math.round((kCloseUps[this.closeUp] / 1000) * rate)));
    const at = Math.min(length - stretch, Math.floor((Number($('where').value) / 1000) * length));
    const n = Math.min(kPreviewFrames, length);
    const from = Math.max(0, Math.min(length - n, at + Math.floor(stretch / 2) - Math.floor(n / 2)));
    const input = channels.map((c) => c.subarray(from, from + n));
    const output = channels.map(() => new Float32Array(n));
    const instance = this.fresh(rate);
    try {
      this.run(instance, channels, from, from + n, output);
    } finally {
      instance.destroy();
    }
    const inside = at - from;
    // Kept for the tests: what the close-up shows.
    this.shown = { at, input: input[0].subarray(inside, inside + stretch),
      output: output[0].subarray(inside, inside + stretch) };
    drawCloseUp($('waveform'), rate, at, this.shown.input, this.shown.output);
    drawSpectrum($('spectrum'), rate, spectrum(input), spectrum(output));
    $('where').setAttribute('aria-valuetext', `${(at / rate).toFixed(2)} s`);
    $('zoom-text').textContent = `${kCloseUps[this.closeUp]} ms`;
    $('zoom-in').disabled = this.closeUp === 0;
    $('zoom-out').disabled = this.closeUp === kCloseUps.length - 1;
    $('view-note').textContent = `${kCloseUps[this.closeUp]} ms of the left channel from ` +
      `${(at / rate).toFixed(3)} s; below, the spectrum of ${(n / rate).toFixed(2)} s around it`;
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
