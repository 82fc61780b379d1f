#!/usr/bin/env bash
# Builds the renderer and runs the built-in demo signal through the effect with
# a non-default setting. Usage: scripts/demo.sh [OUTPUT.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh base
cmake --preset release >/dev/null
cmake --build --preset release --target kresl5
out="${1:-out/demo.wav}"
mkdir -p "$(dirname "$out")"
build/release/tools/kresl5 render --demo "$out" --kresl 0.6 --trim 0.9 --square 0.3 --bright 0.5 --bassis 0.3
echo "demo rendered to $(realpath "$out")"
