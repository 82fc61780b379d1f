// The audio worklet's time per render quantum, measured in the page while it
// plays the demo signal in headless Chromium, against the quantum's real-time
// budget (128 frames at 48 kHz: 2.667 ms).
//
//   node web/bench/quantum.js [SECONDS]     (default 20; run scripts/web.sh's build first)
//
// The worklet times each quantum with the only clock its scope has, whole
// milliseconds; the mean over thousands of quanta is the mean time of one.
import { launch, openPage } from '../test/browser.js';
import { dist } from '../test/paths.js';

const seconds = Number(process.argv[2] ?? 20);
const session = await launch(dist);
try {
  const { page, problems } = await openPage(session);
  await page.click('#demo');
  // A setting with every stage at work.
  await page.$$eval('.control input', (inputs) => {
    [0.4, 0.8, 0.3, 0.5, 0.3, 0.8].forEach((v, i) => {
      inputs[i].value = String(v);
      inputs[i].dispatchEvent(new Event('input', { bubbles: true }));
    });
  });
  await page.click('#play');
  await page.waitForFunction(() => window.kresl5.page.node !== null);
  await page.evaluate(() => window.kresl5.page.stats()); // from here on
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const s = await page.evaluate(() => window.kresl5.page.stats());
  const rate = await page.evaluate(() => window.kresl5.page.context.sampleRate);
  if (problems.length) throw new Error(problems.join('\n'));
  const perQuantum = s.milliseconds / s.quanta;
  const budget48 = (128 / 48000) * 1000;
  console.log(`quanta measured:        ${s.quanta} (${seconds} s at ${rate} Hz, clock ${s.clock})`);
  console.log(`engine frame loop:      ${s.path === 0 ? 'portable' : 'packed (SIMD)'}`);
  console.log(`time per quantum:       ${(perQuantum * 1000).toFixed(1)} µs`);
  console.log(`budget at 48 kHz:       ${(budget48 * 1000).toFixed(1)} µs ` +
    `(${((perQuantum / budget48) * 100).toFixed(2)} % of it used)`);
} finally {
  await session.close();
}
