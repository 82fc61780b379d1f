#!/usr/bin/env bash
# The web page: the WebAssembly build of the engine and the core into
# dist/web/, then the page's tests in headless Chromium, whose renders must
# match the desktop renderer's files byte for byte. The screenshot of the page
# with a file loaded is left in build/wasm/page.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm
# The renderer that the page is compared with.
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target kresl5
# puppeteer-core at the version in package-lock.json; it downloads no browser
# and drives the system's Chromium.
(cd web && npm ci --no-audit --no-fund --loglevel=error)
(cd web && KRESL5_WEB_OUT="$PWD/../build/wasm" npm test --silent)
echo "45-web: page tests passed; screenshot in build/wasm/page.png"
