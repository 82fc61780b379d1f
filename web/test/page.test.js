// The page in headless Chromium, served from 127.0.0.1: it loads cleanly,
// every control is reached from the keyboard and does what it says, a file the
// browser cannot decode gets a plain message, and a render through the page
// gives the bytes of the desktop renderer with the same setting and seeds.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { encodeWav, kFloatTimestampOffset } from '../page/wav.js';
import { launch, openPage } from './browser.js';
import { dist, out, renderer } from './paths.js';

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

test('the page loads with no errors and shows the six controls as the plug-ins do', async () => {
  const { page, problems } = await openPage(session);
  const rows = await page.$$eval('.control', (rs) => rs.map((r) => ({
    label: r.querySelector('label').textContent,
    labelled: r.querySelector('label').htmlFor === r.querySelector('input').id,
    min: r.querySelector('input').min,
    max: r.querySelector('input').max,
    value: r.querySelector('input').value,
    text: r.querySelector('output').textContent,
  })));
  assert.deepEqual(rows.map((r) => [r.label, r.labelled, r.min, r.max, r.value, r.text]), [
    ['Kresl', true, '0', '1', '1', '1.000000'],
    ['Trim', true, '0', '1', '1', '1.000000'],
    ['Square', true, '0', '1', '0', '0.000000'],
    ['Bright', true, '0', '1', '1', '1.000000'],
    ['Bassis', true, '0', '1', '0', '0.000000'],
    ['Output', true, '0', '1', '1', '1.000000'],
  ]);
  // The core's factory presets, "Default" first; choosing one moves every
  // control to its values.
  const presets = await page.evaluate(() => window.kresl5.page.engine.presets());
  assert.equal(presets[0].name, 'Default');
  assert.equal(await page.$eval('#preset-row', (e) => e.hidden), false);
  assert.deepEqual(await page.$$eval('#preset option', (os) => os.slice(1).map((o) => o.textContent)),
    presets.map((p) => p.name));
  for (const [i, p] of presets.entries()) {
    await page.select('#preset', String(i));
    assert.deepEqual(await page.$$eval('.control output', (os) => os.map((o) => o.textContent)),
      await page.evaluate((v) => v.map((x, c) => window.kresl5.page.engine.display(c, x)),
        p.values), p.name);
    assert.equal(await text(page, '#preset-about'), p.description);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('every control is reached with Tab and changes what it should', async () => {
  const { page, problems } = await openPage(session);
  await page.click('#demo');
  // Focus order from the top of the page.
  await page.evaluate(() => {
    document.body.tabIndex = -1;
    document.body.focus();
  });
  const order = [];
  for (let i = 0; i < 30; ++i) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement?.id ?? '');
    if (id === '' || order.includes(id)) break;
    order.push(id);
  }
  for (const id of ['file', 'demo', 'play', 'loop', 'bypass', 'preset', 'control-kresl', 'control-trim',
    'control-square', 'control-bright', 'control-bassis', 'control-output', 'defaults',
    'format', 'render']) {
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
    ['kresl', 'Home', '0.000000', 0], ['trim', 'Home', '0.000000', 0],
    ['square', 'End', '1.000000', 1], ['bright', 'Home', '0.000000', 0],
    ['bassis', 'End', '1.000000', 1], ['output', 'Home', '0.000000', 0],
  ];
  for (const [symbol, key, shown, value] of moves) {
    const before = await pictures(page);
    await page.focus(`#control-${symbol}`);
    await page.keyboard.press(key);
    assert.equal(await text(page, `#control-${symbol}-text`), shown, symbol);
    await until(`the ${symbol} parameter`, () => page.evaluate((s, v) => window.kresl5.page.node
      .parameters.get(s).value === v, symbol, value));
    await until(`new pictures for ${symbol}`, async () => (await pictures(page)) !== before);
  }
  // A step of one arrow key shows the value's text as the plug-ins show it.
  await page.focus('#control-output');
  for (let i = 0; i < 7; ++i) await page.keyboard.press('ArrowRight');
  assert.equal(await text(page, '#control-output-text'),
    await page.evaluate(() => window.kresl5.page.engine.display(5, 0.007)));
  await page.focus('#defaults');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.$$eval('.control output', (os) => os.map((o) => o.textContent)),
    ['1.000000', '1.000000', '0.000000', '1.000000', '0.000000', '1.000000']);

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

test('a file the browser cannot decode gets a plain message', async () => {
  const dir = mkdtempSync(join(out, 'undecodable-'));
  const cases = [
    ['notes.wav', Buffer.from('This is a text file, not a sound.\n'), /could not be opened/],
    ['empty.flac', Buffer.alloc(0), /is empty/],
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
      assert.equal(await page.$eval('#render', (e) => e.disabled), true);
      await page.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// A test sound: a sweep with a little noise, in the given channels, rate and
// integer width (16 or 24 bits), so that both programs read the same samples.
function testSound(channels, rate, frames, bits) {
  const scale = 2 ** (bits - 1);
  let s = 987654321;
  const data = [];
  for (let c = 0; c < channels; ++c) {
    const x = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
      s = (Math.imul(s, 1103515245) + 12345) >>> 0;
      const v = 0.55 * Math.sin(i * (0.002 + i * 2e-7) * (c + 1)) + 0.05 * (s / 2 ** 32 - 0.5);
      x[i] = Math.round(v * scale) / scale;
    }
    data.push(x);
  }
  if (bits === 24) return Buffer.from(encodeWav(data, rate, 'pcm24'));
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
      buffer.writeInt16LE(Math.round(data[c][i] * scale), 44 + (i * channels + c) * 2);
    }
  }
  return buffer;
}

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
];

test('a render through the page gives the bytes of kresl5 render with the same seeds', async () => {
  const dir = mkdtempSync(join(out, 'render-'));
  try {
    for (const r of renders) {
      const input = join(dir, 'input.wav');
      writeFileSync(input, testSound(r.channels, r.rate, r.frames, r.bits));
      const downloads = mkdtempSync(join(dir, 'downloads-'));
      const { page, problems } = await openPage(session, `?seeds=${r.seeds.join(',')}`);
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await (await page.$('#file')).uploadFile(input);
      await until('the sound', () => page.$eval('#render', (e) => !e.disabled));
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
      execFileSync(renderer, ['render', input, desktop, '--format', r.format,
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
