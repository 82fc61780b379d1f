// SPDX-License-Identifier: MIT
// The page in headless Chromium, served from 127.0.0.1: it loads cleanly with
// the demo signal, every control is reached from the keyboard and does what it
// says in the plug-ins' words, the close-up shows holds and steps, a file the
// page cannot read gets a plain message, files are read at their own rate, a
// render through the page gives the bytes of the desktop renderer with the
// same setting and seeds, the layout works on a phone and a desktop, and the
// downloads are the release's files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { readWav } from '../page/sound.js';
import { kFloatTimestampOffset } from '../page/wav.js';
import { launch, openPage } from './browser.js';
import { aiffOf, testSignal, wavOf } from './sounds.js';
import { dist, out, renderer, top } from './paths.js';

let session;
before(async () => { session = await launch(dist); });
after(async () => { await session?.close(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, check, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const pictures = (page) => page.evaluate(() => ['waveform', 'spectrum']
  .map((id) => document.getElementById(id).toDataURL()).join());
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const valueTexts = (page) => page.$$eval('.control output', (os) => os.map((o) => o.textContent));
// The plug-ins' words for values of the six controls at a rate.
const words = (page, values, rate = 44100) => page.evaluate((v, r) =>
  v.map((x, c) => window.kresl5.page.engine.words(c, x, r)), values, rate);
const kDefaults = [1, 1, 0, 1, 0, 1];

// A test sound as a WAV file: 16 or 24 bits.
const testSound = (channels, rate, frames, bits) =>
  wavOf(testSignal(channels, frames, bits), rate, bits);

test('the page loads with the demo signal and shows the six controls as the plug-ins do', async () => {
  const { page, problems } = await openPage(session);
  // Before any file is opened, the demo signal is the sound and is drawn.
  assert.match(await text(page, '#source'), /^Loaded: the demo signal, 4\.0 s, stereo, 44100 Hz/);
  assert.equal(await page.$eval('#play', (e) => e.disabled), false);
  await until('the pictures', () => page.evaluate(() => window.kresl5.page.shown !== undefined));
  const blank = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = document.getElementById('waveform').width;
    c.height = document.getElementById('waveform').height;
    return c.toDataURL();
  });
  assert.notEqual(await page.$eval('#waveform', (c) => c.toDataURL()), blank);

  const rows = await page.$$eval('.control', (rs) => rs.map((r) => ({
    label: r.querySelector('label').textContent,
    labelled: r.querySelector('label').htmlFor === r.querySelector('input').id,
    range: [r.querySelector('input').min, r.querySelector('input').max],
    value: r.querySelector('input').value,
    position: r.querySelector('.position').textContent,
    hear: r.querySelector('.hear').textContent,
  })));
  assert.deepEqual(rows.map((r) => [r.label, r.labelled, r.range, r.value, r.position]), [
    ['Kresl', true, ['0', '1'], '1', '1.000'],
    ['Trim', true, ['0', '1'], '1', '1.000'],
    ['Square', true, ['0', '1'], '0', '0.000'],
    ['Bright', true, ['0', '1'], '1', '1.000'],
    ['Bassis', true, ['0', '1'], '0', '0.000'],
    ['Output', true, ['0', '1'], '1', '1.000'],
  ]);
  assert.deepEqual(await valueTexts(page),
    ['1 smp, 44100 Hz', '+0.0 smp', '100.0% ramp', 'off', 'off', '0.00 dB']);
  assert.ok(rows.every((r) => r.hear.length > 20), 'a line of what you hear under each control');
  // The core's factory presets, "Default" first: the menu names the one the
  // controls hold, and choosing one moves every control to its values.
  const presets = await page.evaluate(() => window.kresl5.page.engine.presets());
  assert.equal(presets[0].name, 'Default');
  assert.equal(await page.$eval('#preset-row', (e) => e.hidden), false);
  assert.deepEqual(await page.$$eval('#preset option', (os) => os.slice(1).map((o) => o.textContent)),
    presets.map((p) => p.name));
  const chosen = () => page.$eval('#preset', (e) => e.selectedOptions[0].textContent);
  assert.equal(await chosen(), 'Default');
  for (const [i, p] of presets.entries()) {
    await page.select('#preset', String(i));
    assert.deepEqual(await valueTexts(page), await words(page, p.values), p.name);
    assert.equal(await text(page, '#preset-about'), p.description);
    assert.equal(await chosen(), p.name);
  }
  // Moved by hand, the setting is one's own; back to the defaults, the menu
  // says "Default" again.
  await page.focus('#control-kresl');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await chosen(), '(your own setting)');
  assert.equal(await text(page, '#preset-about'), '');
  await page.click('#defaults');
  assert.equal(await chosen(), 'Default');
  assert.deepEqual(await valueTexts(page), await words(page, kDefaults));
  assert.deepEqual(problems, []);
  await page.close();
});

test('every control is reached with Tab and changes what it should', async () => {
  const { page, problems } = await openPage(session);
  // Focus order from the top of the page.
  await page.evaluate(() => {
    document.body.tabIndex = -1;
    document.body.focus();
  });
  const order = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement?.id ?? '');
    if (id === '' || order.includes(id)) break;
    order.push(id);
  }
  for (const id of ['download-link', 'source-link', 'file', 'demo', 'play', 'loop', 'bypass', 'preset',
    'control-kresl', 'control-trim',
    'control-square', 'control-bright', 'control-bassis', 'control-output', 'defaults',
    'zoom-in', 'zoom-out', 'where', 'format', 'render']) {
    assert.ok(order.includes(id), `Tab reaches #${id} (order: ${order.join(' ')})`);
  }

  // Each control moved to the end of its range from the keyboard: its text is
  // the plug-ins' text, the worklet's parameter follows, and the pictures of
  // the output change. Square acts only while Kresl reduces, so Kresl goes
  // first and stays.
  await page.focus('#play');
  await page.keyboard.press('Enter');
  await until('the worklet', () => page.evaluate(() => window.kresl5.page.node !== null));
  const moves = [
    ['kresl', 'Home', 0], ['trim', 'Home', 0], ['square', 'End', 1], ['bright', 'Home', 0],
    ['bassis', 'End', 1], ['output', 'Home', 0],
  ];
  for (const [i, [symbol, key, value]] of moves.entries()) {
    const before = await pictures(page);
    await page.focus(`#control-${symbol}`);
    await page.keyboard.press(key);
    const values = [0, 0, 1, 0, 1, 0].map((v, c) => (c <= i ? v : kDefaults[c]));
    assert.equal(await text(page, `#control-${symbol}-text`), (await words(page, values))[i], symbol);
    await until(`the ${symbol} parameter`, () => page.evaluate((s, v) => window.kresl5.page.node
      .parameters.get(s).value === v, symbol, value));
    await until(`new pictures for ${symbol}`, async () => (await pictures(page)) !== before);
  }
  // Arrow keys: a step you hear, a fine step with Shift, and never past the
  // ends.
  const steps = [
    ['ArrowRight', false, 0.05], ['ArrowUp', false, 0.1], ['ArrowRight', true, 0.11],
    ['ArrowLeft', true, 0.1], ['ArrowDown', false, 0.05], ['ArrowLeft', false, 0],
    ['ArrowLeft', false, 0],
  ];
  await page.focus('#control-output');
  for (const [key, shift, value] of steps) {
    if (shift) await page.keyboard.down('Shift');
    await page.keyboard.press(key);
    if (shift) await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => window.kresl5.page.values[5]), value, `${key} to ${value}`);
    assert.equal(await text(page, '#control-output-text'),
      await page.evaluate((v) => window.kresl5.page.engine.words(5, v, 44100), value));
    assert.equal(await text(page, '#control-output-position'), value.toFixed(3));
  }
  await page.focus('#defaults');
  await page.keyboard.press('Enter');
  assert.deepEqual(await valueTexts(page), await words(page, kDefaults));

  // Playing: the worklet hears the sound; with Kresl down it changes it, and
  // bypass passes it through unchanged; Stop silences it.
  const stats = () => page.evaluate(() => window.kresl5.page.stats());
  await page.focus('#control-kresl');
  await page.keyboard.press('Home');
  await stats();
  await until('the effect in the worklet', async () => {
    const s = await stats();
    return s.level > 0.1 && s.difference > 0.01;
  });
  await page.focus('#bypass');
  await page.keyboard.press('Space');
  await stats();
  await sleep(300);
  const bypassed = await stats();
  assert.ok(bypassed.quanta > 0 && bypassed.level > 0.1, JSON.stringify(bypassed));
  assert.equal(bypassed.difference, 0);
  await page.focus('#loop');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => window.kresl5.page.source.loop), false);
  await page.focus('#stop');
  await page.keyboard.press('Enter');
  await stats();
  await sleep(300);
  assert.equal((await stats()).level, 0);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the close-up shows a few milliseconds, zooms, and shows holds and steps', async () => {
  const { page, problems } = await openPage(session);
  const shown = () => page.evaluate(() => {
    const { at, input, output } = window.kresl5.page.shown;
    return { at, input: Array.from(input), output: Array.from(output) };
  });
  // Runs of equal output samples: the holds.
  const longestHold = (x) => {
    let best = 1;
    for (let i = 1, run = 1; i < x.length; ++i) best = Math.max(best, (run = x[i] === x[i - 1] ? run + 1 : 1));
    return best;
  };
  await until('the close-up', () => page.evaluate(() => window.kresl5.page.shown !== undefined));
  const s = await shown();
  assert.equal(s.input.length, Math.round(0.005 * 44100)); // 5 ms
  // At the defaults the output is the input, but for the float dither far
  // below hearing.
  assert.ok(s.output.every((y, i) => Math.abs(y - s.input[i]) < 1e-6));
  assert.equal(await text(page, '#zoom-text'), '5 ms');
  // Kresl 0.3 with Square at 1: a staircase of holds some tens of samples long.
  await page.evaluate(() => {
    window.kresl5.page.setControl(0, 0.3, true);
    window.kresl5.page.setControl(2, 1, true);
  });
  await until('the new close-up', async () => longestHold((await shown()).output) >= 10);
  // Zoomed in to the shortest stretch and out to the longest.
  const lengths = [];
  for (const [button, times] of [['#zoom-in', 2], ['#zoom-out', 5]]) {
    for (let i = 0; i < times; ++i) {
      const before = (await shown()).input.length;
      await page.click(button);
      await until('the zoom', async () => (await shown()).input.length !== before);
      lengths.push((await shown()).input.length);
    }
    assert.equal(await page.$eval(button, (e) => e.disabled), true, `${button} at its end`);
  }
  assert.deepEqual(lengths, [2, 1, 2, 5, 10, 20, 50].map((ms) => Math.round((ms / 1000) * 44100)));
  // Where in the sound moves the stretch.
  await page.$eval('#where', (e) => {
    e.value = '100';
    e.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await until('the stretch moved', async () => (await shown()).at === Math.floor(0.1 * 4 * 44100));
  assert.deepEqual(problems, []);
  await page.close();
});

// A 16-bit WAV or AIFF file with a header that declares 100 frames more
// than it holds, as a copy cut short leaves it.
function cutShort(file) {
  const b = Buffer.from(file);
  const riff = b.toString('latin1', 0, 4) === 'RIFF';
  const id = riff ? 'data' : 'SSND';
  const at = b.indexOf(id, 12, 'latin1');
  const frameBytes = riff ? b.readUInt16LE(32) : 2 * b.readUInt16BE(b.indexOf('COMM', 12, 'latin1') + 8);
  const size = riff ? b.readUInt32LE(at + 4) : b.readUInt32BE(at + 4);
  if (riff) b.writeUInt32LE(size + 100 * frameBytes, at + 4);
  else b.writeUInt32BE(size + 100 * frameBytes, at + 4);
  return b;
}

test('a file the page cannot read gets a plain message, and the sound before it stays', async () => {
  const dir = mkdtempSync(join(out, 'undecodable-'));
  const wav = testSound(2, 44100, 1000, 16);
  const cases = [
    ['notes.wav', Buffer.from('This is a text file, not a sound.\n'), /could not be opened/],
    ['empty.flac', Buffer.alloc(0), /is empty/],
    ['cut.wav', cutShort(wav), /is cut short or damaged: it declares 1100 frames but holds 1000/],
    ['cut.aiff', cutShort(aiffOf(testSignal(2, 1000, 16), 44100, 16)),
      /is cut short or damaged: it declares 1100 frames but holds 1000/],
  ];
  try {
    for (const [name, bytes, message] of cases) {
      const { page } = await openPage(session);
      writeFileSync(join(dir, name), bytes);
      const input = await page.$('#file');
      await input.uploadFile(join(dir, name));
      await until('the message', () => page.$eval('#error', (e) => !e.hidden));
      const shown = await text(page, '#error');
      assert.match(shown, message);
      assert.ok(shown.includes(name), shown);
      assert.equal(await page.$eval('#error', (e) => e.getAttribute('role')), 'alert');
      assert.match(await text(page, '#source'), /^Loaded: the demo signal/);
      await page.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('lossy files are decoded at their own rate, to the samples the renderer decodes', async () => {
  const dir = mkdtempSync(join(out, 'lossy-'));
  const cases = [['mp3', 44100], ['ogg', 44100], ['mp3', 22050], ['ogg', 22050], ['opus', 48000]];
  try {
    for (const [type, rate] of cases) {
      const wav = join(dir, `${rate}.wav`);
      const file = join(dir, `${rate}.${type}`);
      const back = join(dir, `${rate}-${type}.wav`);
      writeFileSync(wav, testSound(2, rate, rate, 16));
      execFileSync(renderer, ['render', wav, file, '--force'], { stdio: 'pipe' });
      execFileSync(renderer, ['render', file, back, '--force', '--format', 'float'], { stdio: 'pipe' });
      const bytes = readFileSync(back);
      const desktop = readWav('back.wav', bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
      const { page, problems } = await openPage(session);
      await (await page.$('#file')).uploadFile(file);
      await until('the sound', async () => (await text(page, '#source')).startsWith(
        `Loaded: ${basename(file)}, `));
      const sound = await page.evaluate(() => {
        const { rate: r, channels } = window.kresl5.page.sound;
        return { rate: r, channels: channels.map((c) => Array.from(c)) };
      });
      const what = `${type} at ${rate} Hz`;
      assert.equal(sound.rate, desktop.rate, what);
      assert.equal(sound.channels[0].length, desktop.channels[0].length, what);
      // Two decoders of one lossy file agree to far below hearing (the
      // renderer adds its float dither besides).
      let most = 0;
      sound.channels.forEach((x, c) => x.forEach((v, i) => {
        most = Math.max(most, Math.abs(v - desktop.channels[c][i]));
      }));
      assert.ok(most < 1e-3, `${what}: the decoded samples differ by up to ${most}`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Settings at three-decimal values, as the sliders give them.
const renders = [
  { name: 'stereo 24-bit at 44100 Hz into float', channels: 2, rate: 44100, frames: 30000,
    bits: 24, format: 'float', values: [0.5, 0.75, 0.5, 0.5, 0.25, 0.5], seeds: [5, 77777] },
  { name: 'stereo 16-bit at 48000 Hz into 24-bit', channels: 2, rate: 48000, frames: 40000,
    bits: 16, format: 'pcm24', values: [0.37, 0.81, 0.23, 0.66, 0.41, 0.9],
    seeds: [123456789, 4000000000] },
  { name: 'mono 24-bit at 96000 Hz, an odd length, into 24-bit', channels: 1, rate: 96000,
    frames: 20001, bits: 24, format: 'pcm24', values: [0.123, 1, 0.9, 0.2, 0.7, 1],
    seeds: [2490677913, 3448036410] },
  // Values no slider step gives, set through the page's own control path:
  // among them one whose cube the C libraries round differently.
  { name: 'stereo 24-bit at 44100 Hz, arbitrary values, into 24-bit', channels: 2, rate: 44100,
    frames: 30000, bits: 24, format: 'pcm24', direct: true,
    values: [0.9765815734863281, 0.8123456789, 0.9765815734863281, 0.31415926, 0.2718281828,
      0.87654321],
    seeds: [1, 4294967295] },
  // Other types, read at their own rate as the renderer reads them.
  { name: 'AIFF, stereo 24-bit at 44100 Hz, into float', type: 'aiff', channels: 2, rate: 44100,
    frames: 30000, bits: 24, format: 'float', values: [0.6, 0.9, 0.3, 0.5, 0.3, 1],
    seeds: [2490677913, 3448036410] },
  { name: 'AIFF-C little-endian, mono 16-bit at 22050 Hz, into 24-bit', type: 'aiff',
    compression: 'sowt', channels: 1, rate: 22050, frames: 15000, bits: 16, format: 'pcm24',
    values: [0.5, 1, 1, 1, 0, 0.7], seeds: [9, 10] },
  { name: 'FLAC, stereo 16-bit at 44100 Hz, into 24-bit', type: 'flac', channels: 2, rate: 44100,
    frames: 30000, bits: 16, format: 'pcm24', values: [0.4, 0.95, 0.6, 0.7, 0.2, 0.8],
    seeds: [31, 41] },
  { name: 'FLAC, stereo 24-bit at 44100 Hz, into float', type: 'flac', channels: 2, rate: 44100,
    frames: 30000, bits: 24, format: 'float', values: [0.55, 1, 0, 0.5, 0.5, 1],
    seeds: [59, 26] },
];

// The input file of a render case, in `dir`.
function renderInput(dir, r) {
  const data = testSignal(r.channels, r.frames, r.bits);
  if (r.type === 'aiff') {
    const file = join(dir, 'input.aiff');
    writeFileSync(file, aiffOf(data, r.rate, r.bits, r.compression ?? null));
    return file;
  }
  const wav = join(dir, 'input.wav');
  writeFileSync(wav, wavOf(data, r.rate, r.bits));
  if (r.type !== 'flac') return wav;
  // The renderer at its defaults with integer output changes no sample.
  const flac = join(dir, 'input.flac');
  execFileSync(renderer, ['render', wav, flac, '--format', `pcm${r.bits}`, '--force'], { stdio: 'pipe' });
  return flac;
}

test('a render through the page gives the bytes of kresl5 render with the same seeds', async () => {
  const dir = mkdtempSync(join(out, 'render-'));
  try {
    for (const r of renders) {
      const input = renderInput(dir, r);
      const downloads = mkdtempSync(join(dir, 'downloads-'));
      const { page, problems } = await openPage(session, `?seeds=${r.seeds.join(',')}`);
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await (await page.$('#file')).uploadFile(input);
      await until('the sound', async () => (await text(page, '#source')).startsWith(
        `Loaded: ${basename(input)}, `));
      assert.match(await text(page, '#source'), new RegExp(`, ${r.rate} Hz$`));
      for (const [i, v] of r.values.entries()) {
        if (r.direct) {
          await page.evaluate((i, v) => window.kresl5.page.setControl(i, v, true), i, v);
        } else {
          await page.$$eval('.control input', (inputs, i, v) => {
            inputs[i].value = String(v);
            inputs[i].dispatchEvent(new Event('input', { bubbles: true }));
          }, i, v);
        }
      }
      await page.select('#format', r.format);
      if (r === renders[0]) {
        await sleep(200);
        await page.screenshot({ path: join(out, 'page.png'), fullPage: true });
      }
      await page.click('#render');
      const file = await until('the download', () => {
        const done = readdirSync(downloads).filter((f) => f.endsWith('.wav'));
        return done.length === 1 ? join(downloads, done[0]) : null;
      }, 30000);
      assert.equal(await page.$eval('#progress', (e) => e.value), 1);
      assert.deepEqual(problems, []);
      await page.close();

      const desktop = join(dir, 'desktop.wav');
      const names = ['kresl', 'trim', 'square', 'bright', 'bassis', 'output'];
      execFileSync(renderer, ['render', input, desktop, '--force', '--format', r.format,
        '--seeds', r.seeds.join(','), ...names.flatMap((n, i) => [`--${n}`, String(r.values[i])])],
      { stdio: 'pipe' });
      const web = readFileSync(file);
      const expected = readFileSync(desktop);
      // A float file's PEAK chunk carries the moment it was written.
      if (r.format === 'float') {
        web.fill(0, kFloatTimestampOffset, kFloatTimestampOffset + 4);
        expected.fill(0, kFloatTimestampOffset, kFloatTimestampOffset + 4);
      }
      assert.equal(web.length, expected.length, r.name);
      assert.ok(web.equals(expected), `${r.name}: the files differ first at byte ${
        web.findIndex((b, i) => b !== expected[i])}`);
      rmSync(downloads, { recursive: true, force: true });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Every control one can touch, as its touch area: a check box with its label,
// the file input with the label that stands for it.
const touchAreas = (page) => page.evaluate(() => {
  const seen = new Set();
  const areas = [];
  for (const e of document.querySelectorAll('button, select, input, a[href]')) {
    const area = e.closest('label.check, label.file') ?? e;
    if (seen.has(area) || area.closest('[hidden]')) continue;
    seen.add(area);
    const r = area.getBoundingClientRect();
    areas.push({ id: e.id || e.textContent.trim(), x: r.x + scrollX, y: r.y + scrollY,
      width: r.width, height: r.height });
  }
  return areas;
});

const overlap = (a, b) => a.x < b.x + b.width - 0.5 && b.x < a.x + a.width - 0.5 &&
  a.y < b.y + b.height - 0.5 && b.y < a.y + a.height - 0.5;

test('the layout works on a phone (390 × 844) and a desktop (1280 × 800)', async () => {
  const sizes = [
    { width: 390, height: 844, isMobile: true, hasTouch: true, touch: 44, slider: 330 },
    { width: 1280, height: 800, isMobile: false, hasTouch: false, touch: 30, slider: 400 },
  ];
  for (const size of sizes) {
    const what = `${size.width}×${size.height}`;
    const { page, problems } = await openPage(session, '', { width: size.width,
      height: size.height, deviceScaleFactor: 1, isMobile: size.isMobile, hasTouch: size.hasTouch });
    // A setting that shows holds and ramps in the close-up.
    await page.evaluate(() => [0.4, 0.95, 0.5, 1, 0, 1]
      .forEach((v, i) => window.kresl5.page.setControl(i, v, true)));
    await sleep(300);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
      `${what}: nothing wider than the screen`);

    const areas = await touchAreas(page);
    assert.ok(areas.length >= 20, `${what}: ${areas.length} controls`);
    for (const a of areas) {
      assert.ok(a.x >= 0 && a.x + a.width <= size.width, `${what}: #${a.id} inside the screen`);
      assert.ok(a.height >= size.touch, `${what}: #${a.id} is ${a.height} px high`);
      assert.ok(a.width >= size.touch, `${what}: #${a.id} is ${a.width} px wide`);
    }
    for (const [i, a] of areas.entries()) {
      for (const b of areas.slice(i + 1)) assert.ok(!overlap(a, b), `${what}: #${a.id} overlaps #${b.id}`);
    }
    // Every control is reached: scrolled to, the point at its middle is its own.
    for (const a of areas) {
      const hit = await page.evaluate(({ x, y, width, height }) => {
        window.scrollTo(0, Math.max(0, y - innerHeight / 2));
        const e = document.elementFromPoint(x + width / 2 - scrollX, y + height / 2 - scrollY);
        const r = e?.closest('label.check, label.file') ?? e;
        return r ? (r.id || r.querySelector('input')?.id || r.textContent.trim()) : '';
      }, a);
      assert.equal(hit, a.id, `${what}: the middle of #${a.id} is #${a.id}'s`);
    }
    // Each control's parts: the slider of a usable width, its name, value,
    // position and line of what you hear side by side or above each other,
    // never over each other, and every text whole.
    const rows = await page.$$eval('.control', (rs) => rs.map((r) => {
      const part = (s) => {
        const e = r.querySelector(s);
        const b = e.getBoundingClientRect();
        return { s, x: b.x, y: b.y, width: b.width, height: b.height,
          whole: e.scrollWidth <= Math.ceil(b.width) };
      };
      return ['label', 'input', 'output', '.position', '.hear'].map(part);
    }));
    for (const parts of rows) {
      const slider = parts[1];
      assert.ok(slider.width >= size.slider, `${what}: a slider ${slider.width} px wide`);
      for (const [i, p] of parts.entries()) {
        assert.ok(p.whole, `${what}: the text of ${p.s} is cut`);
        for (const q of parts.slice(i + 1)) assert.ok(!overlap(p, q), `${what}: ${p.s} overlaps ${q.s}`);
      }
    }
    if (size.isMobile) {
      assert.ok(rows.every((parts) => parts[1].y >= parts[0].y + parts[0].height - 0.5),
        `${what}: each slider on a line of its own under its name`);
    }
    // The pictures have a pixel for every pixel they show, so their labels
    // are drawn at the size one reads.
    assert.deepEqual(await page.$$eval('canvas', (cs) => cs.map((c) => c.width === c.clientWidth)),
      [true, true], what);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: join(out, `page-${size.width}x${size.height}.png`), fullPage: true });
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('the page lists the release\'s downloads and links them and the source', async () => {
  // The files the release workflow attaches, in its own words.
  const workflow = readFileSync(join(top, '.github/workflows/release.yml'), 'utf8');
  const version = readFileSync(join(top, 'CMakeLists.txt'), 'utf8')
    .match(/project\(Kresl5 VERSION ([0-9.]+)/)[1];
  const released = workflow.match(/for f in ([^;]+); do/)[1].replace(/\\\n/g, ' ')
    .split(/\s+/).filter(Boolean).map((f) => f.replace(/"/g, '').replace('${VERSION}', version))
    .concat(['SHA256SUMS']);
  assert.equal(released.length, 6);
  const source = 'https://example.org/kresl5/kresl5';
  for (const address of ['', source]) {
    const page = await session.browser.newPage();
    // The build writes the repository's address into site.js; here both kinds.
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!request.url().endsWith('/site.js')) return request.continue();
      return request.respond({ contentType: 'text/javascript',
        body: `export const site = { version: '${version}', source: '${address}' };` });
    });
    await page.goto(`${session.url}index.html`, { waitUntil: 'load' });
    await page.evaluate(() => window.kresl5.ready);
    const items = await page.$$eval('#downloads li', (ls) => ls.map((l) => ({
      name: l.querySelector('a, code').textContent, href: l.querySelector('a')?.href ?? null })));
    assert.deepEqual(items.map((i) => i.name), released);
    if (address) {
      assert.deepEqual(items.map((i) => i.href),
        released.map((f) => `${source}/releases/download/v${version}/${f}`));
      assert.equal(await page.$eval('#source-link', (a) => a.href), source);
      assert.equal(await page.$eval('#source-line a', (a) => a.href), source);
    } else {
      assert.deepEqual(items.map((i) => i.href), released.map(() => null));
      assert.match(await text(page, '#source-line'), /built without the address/);
    }
    await page.close();
  }
});
