#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the pictures of what each control does: builds the renderer, renders
# short test signals through the effect and plots input against output.
# Usage: scripts/docs.sh [--keep DIR] [OUTDIR [BUILDDIR]]
#   --keep DIR  also keep the test signals in DIR, where the README's render
#               commands run as they are written
#   OUTDIR      where the PNG files go (default: docs/ of the repository)
#   BUILDDIR    build directory for the renderer (default: the release preset's)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
keep=()
if [ "${1:-}" = "--keep" ]; then
  [ $# -ge 2 ] || { echo "docs.sh: --keep needs a directory" >&2; exit 2; }
  keep=(--keep "$(realpath -m "$2")")
  shift 2
fi
out="$(realpath -m "${1:-$here/docs}")"
build="$(realpath -m "${2:-$here/build/release}")"
cd "$here"
bash scripts/setup.sh docs
if [ "$build" = "$here/build/release" ]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRESL5_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target kresl5
# Debian's own interpreter: the one that its matplotlib package is installed for.
/usr/bin/python3 scripts/docs_figures.py --renderer "$build/tools/kresl5" --out "$out" "${keep[@]}"
