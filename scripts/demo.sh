#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the renderer and runs the built-in demo signal through the effect with
# a non-default setting. Usage: scripts/demo.sh [OUTPUT.wav]
# It installs only what the renderer needs (setup.sh's demo group) and builds
# only the renderer and what it is made of, in build/demo: no plug-ins, no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRESL5_WERROR=ON \
  -DKRESL5_BUILD_TESTS=OFF -DKRESL5_SKIP="au;lv2;vst3;clap;testhost;vst3host;claphost" >/dev/null
cmake --build build/demo --target kresl5
out="${1:-out/demo.wav}"
mkdir -p "$(dirname "$out")"
build/demo/tools/kresl5 render --demo "$out" --kresl 0.6 --trim 0.9 --square 0.3 --bright 0.5 --bassis 0.3
echo "demo rendered to $(realpath "$out")"
