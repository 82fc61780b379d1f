#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page: the WebAssembly build of the engine and the core into
# dist/web/, then the page's tests in headless Chromium, whose renders must
# match the desktop renderer's files byte for byte, and the module's own tests
# under Node. The screenshots are left in build/wasm/: page.png with a file
# loaded, page-390x844.png and page-1280x800.png at a phone's and a
# desktop's size. KRESL5_SOURCE_URL, when set, is the repository's address
# that the page links to for the downloads and the source.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm -DKRESL5_SOURCE_URL="${KRESL5_SOURCE_URL:-}" >/dev/null
cmake --build --preset wasm
# The renderer that the page is compared with.
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target kresl5
# puppeteer-core at the version in package-lock.json; it downloads no browser
# and drives the system's Chromium.
(cd web && npm ci --no-audit --no-fund --loglevel=error)
(cd web && KRESL5_WEB_OUT="$PWD/../build/wasm" npm test --silent)
echo "45-web: page tests passed; screenshots in build/wasm/page*.png"
