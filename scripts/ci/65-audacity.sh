#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real host: Audacity, on a virtual display and driven through its scripting pipe,
# applies the LV2 and Linux VST 2.4 builds to a file and exports it (three
# settings at 44.1 and 48 kHz, and a factory preset of the LV2 build); every
# export must be the renderer's output, sample for sample. See
# tests/hosts/audacity_check.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
start=$(date +%s)
bash tests/hosts/audacity_check.sh build/release build/release/hosts/audacity
echo "65-audacity: passed in $(($(date +%s) - start)) s"
