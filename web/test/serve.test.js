// SPDX-License-Identifier: MIT
// The page's server (scripts/web.sh runs it): the page's files with their
// types, nothing outside its folder, and it stays up after bad requests.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { test } from 'node:test';
import { serve } from '../serve.js';
import { dist, out } from './paths.js';

// A raw request, so that the path reaches the server exactly as written.
function get(url, path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(url);
    const r = request({ hostname, port, path, method }, (response) => {
      response.resume();
      response.on('end', () => resolve(response));
    });
    r.on('error', reject);
    r.end();
  });
}

test('the server gives the page files with their types and nothing outside the folder', async () => {
  // The site in a folder with a file beside it that must stay out of reach.
  const top = mkdtempSync(join(out, 'serve-'));
  const site = join(top, 'site');
  mkdirSync(site);
  for (const f of ['index.html', 'kresl5.wasm', 'worklet.js', 'style.css']) {
    copyFileSync(join(dist, f), join(site, f));
  }
  writeFileSync(join(top, 'secret.txt'), 'not for the web\n');
  const server = await serve(site);
  try {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    const cases = [
      ['/', 200, 'text/html; charset=utf-8'],
      ['/kresl5.wasm', 200, 'application/wasm'],
      ['/worklet.js', 200, 'text/javascript; charset=utf-8'],
      ['/style.css', 200, 'text/css; charset=utf-8'],
      ['/missing.js', 404],
      ['/../secret.txt', 404],
      ['/%2e%2e/secret.txt', 404],
      ['/..%2fsecret.txt', 404],
      ['/..%5csecret.txt', 404],
      ['/a%00b', 404],
      ['/%E0%A4%A', 400],
    ];
    for (const [path, status, type] of cases) {
      const response = await get(server.url, path);
      assert.equal(response.statusCode, status, path);
      if (type) assert.equal(response.headers['content-type'], type, path);
    }
    assert.equal((await get(server.url, '/', 'POST')).statusCode, 405);
    assert.equal((await get(server.url, '/')).statusCode, 200, 'still serving');
  } finally {
    await server.close();
    rmSync(top, { recursive: true, force: true });
  }
});
