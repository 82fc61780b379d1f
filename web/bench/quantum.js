// SPDX-License-Identifier: MIT
// The audio worklet's time per render quantum, measured in the page while it
// plays the demo signal in headless Chromium, on each of the engine's frame
// loops, against the quantum's real-time budget (128 frames at 48 kHz:
// 2.667 ms).
//
//   node web/bench/quantum.js [SECONDS]     (default 20 a loop; after scripts/web.sh's build)
//
// The worklet times each quantum with the only clock its scope has, whole
// milliseconds; the mean over thousands of quanta is the mean time of one,
// with whatever the machine's other work takes from the audio thread. The
// same module on the page's own thread, with its finer clock, shows the
// engine's time alone.
import { launch, openPage } from '../test/browser.js';
import { dist } from '../test/paths.js';

const seconds = Number(process.argv[2] ?? 20);
const loops = ['channel by channel', 'SIMD, both channels at once'];
const setting = [0.4, 0.8, 0.3, 0.5, 0.3, 0.8]; // every stage at work
const budget = (128 / 48000) * 1e6;
const line = (what, us) => console.log(`${what.padEnd(52)} ${us.toFixed(1).padStart(7)} µs ` +
  `(${((us / budget) * 100).toFixed(2)} % of the budget)`);

const session = await launch(dist);
try {
  const { page, problems } = await openPage(session);
  await page.click('#demo');
  await page.evaluate((values) => values.forEach((v, i) => window.kresl5.page.setControl(i, v, true)),
    setting);
  await page.click('#play');
  await page.waitForFunction(() => window.kresl5.page.node !== null);
  const rate = await page.evaluate(() => window.kresl5.page.context.sampleRate);
  console.log(`budget of one quantum at 48 kHz: ${budget.toFixed(1)} µs; the page plays at ${rate} Hz`);
  for (const path of [1, 0]) {
    await page.evaluate((p) => window.kresl5.page.node.port.postMessage({ type: 'path', path: p }),
      path);
    await page.evaluate(() => window.kresl5.page.stats()); // from here on
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const s = await page.evaluate(() => window.kresl5.page.stats());
    if (s.path !== path) throw new Error(`the worklet runs loop ${s.path}, not ${path}`);
    line(`worklet, ${loops[path]} (${s.quanta} quanta)`, (s.milliseconds / s.quanta) * 1000);
  }
  await page.click('#stop');
  const alone = await page.evaluate((values) => {
    const { engine } = window.kresl5.page;
    const result = [];
    for (const path of [1, 0]) {
      const instance = engine.create(48000, 1, 2);
      instance.setPath(path);
      values.forEach((v, i) => instance.set(i, v));
      for (let i = 0; i < 128; ++i) {
        instance.input[0][i] = Math.sin(i * 0.05) * 0.5;
        instance.input[1][i] = Math.cos(i * 0.03) * 0.5;
      }
      for (let k = 0; k < 5000; ++k) instance.process(128);
      const n = 50000;
      const start = performance.now();
      for (let k = 0; k < n; ++k) instance.process(128);
      result.push(((performance.now() - start) / n) * 1000);
      instance.destroy();
    }
    return result;
  }, setting);
  line(`page thread, engine alone, ${loops[1]}`, alone[0]);
  line(`page thread, engine alone, ${loops[0]}`, alone[1]);
  if (problems.length) throw new Error(problems.join('\n'));
} finally {
  await session.close();
}
