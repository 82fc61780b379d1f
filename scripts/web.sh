#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page (the effect in WebAssembly) into dist/web/ and serves it
# on this machine; open the address it prints in a browser.
#   bash scripts/web.sh [PORT]     (default 8000)
# KRESL5_SOURCE_URL, when set, is the repository's address that the page
# links to for the downloads and the source.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh web
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm -DKRESL5_SOURCE_URL="${KRESL5_SOURCE_URL:-}" >/dev/null
cmake --build --preset wasm
exec node web/serve.js dist/web "${1:-8000}"
