// SPDX-License-Identifier: MIT
// Where the tests find what the build made, and where they leave what they
// write: KRESL5_WEB_DIST (the page, default dist/web), KRESL5_RENDER (the
// desktop renderer, default build/release/tools/kresl5) and KRESL5_WEB_OUT
// (screenshot and files, default build/wasm).
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const top = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const dist = resolve(process.env.KRESL5_WEB_DIST ?? `${top}/dist/web`);
export const renderer = resolve(process.env.KRESL5_RENDER ?? `${top}/build/release/tools/kresl5`);
export const out = resolve(process.env.KRESL5_WEB_OUT ?? `${top}/build/wasm`);
mkdirSync(out, { recursive: true });
