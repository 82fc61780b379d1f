#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real host: Qtractor, headless on a JACK server with the dummy back end,
# plays a stereo clip through the CLAP, LV2 and Linux VST 2.4 builds at 44.1
# and 48 kHz (defaults, a setting with every stage at work, a setting only in
# the plug-in's saved state, and that session as Qtractor saved it, loaded
# again); every recording must be the renderer's output, sample for sample.
# See tests/hosts/qtractor/qtractor_check.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
start=$(date +%s)
bash tests/hosts/qtractor/qtractor_check.sh build/release build/release/hosts/qtractor
echo "62-qtractor: Qtractor runs passed in $(($(date +%s) - start)) s"
