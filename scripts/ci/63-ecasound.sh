#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real host: ecasound, offline from file to file, runs the test signal through the LV2 build
# at 44.1 and 48 kHz (the defaults, every stage at work, values that are no
# round numbers); every output must be the renderer's, sample for sample.
# See tests/hosts/ecasound_check.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
start=$(date +%s)
bash tests/hosts/ecasound_check.sh build/release build/release/hosts/ecasound
echo "63-ecasound: passed in $(($(date +%s) - start)) s"
