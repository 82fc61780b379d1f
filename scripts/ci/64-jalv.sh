#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real host: jalv runs the LV2 build on a JACK server with the dummy back end while a
# clip plays through it (three settings at 44.1 and 48 kHz); every recording,
# with the silence around the clip, must be the renderer's output. See
# tests/hosts/jalv_check.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
start=$(date +%s)
bash tests/hosts/jalv_check.sh build/release build/release/hosts/jalv
echo "64-jalv: passed in $(($(date +%s) - start)) s"
