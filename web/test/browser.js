// SPDX-License-Identifier: MIT
// Headless Chromium for the tests and the benchmark: the system's browser
// (puppeteer-core downloads none), with a fresh profile and no background
// traffic, and the page served from 127.0.0.1.
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.js';

// KRESL5_CHROMIUM names the browser; otherwise the first on PATH.
export function findChromium() {
  if (process.env.KRESL5_CHROMIUM) return process.env.KRESL5_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium found: install it (Debian: chromium) or set KRESL5_CHROMIUM');
}

export async function launch(folder) {
  const profile = mkdtempSync(join(tmpdir(), 'kresl5-chromium-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const server = await serve(folder);
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: findChromium(),
      headless: true,
      userDataDir: profile,
      args,
    });
  } catch (e) {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  return {
    browser,
    url: server.url,
    async close() {
      await browser.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page of the site with every console error, page error and failed request
// collected in `problems`, in a viewport of the given size (puppeteer's
// Viewport; its default is 800 × 600).
export async function openPage(session, query = '', viewport = null) {
  const page = await session.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.goto(`${session.url}index.html${query}`, { waitUntil: 'load' });
  await page.evaluate(() => window.kresl5.ready);
  return { page, problems };
}
