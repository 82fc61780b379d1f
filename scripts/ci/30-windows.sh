#!/usr/bin/env bash
# The Windows deliverables Kresl564.dll and Kresl532.dll, cross-built with
# MinGW-w64, and their tests: the engine's and the plug-in's tests run under
# Wine against each DLL, the DLLs' own checks, audio compared with the Linux
# plug-in's and chunks exchanged between the two widths.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/wine.sh --prepare
# The Linux plug-in's reference output (usually built by the Linux step).
cmake --preset release >/dev/null
cmake --build --preset release --target kresl5_linux_reference
for preset in win64 win32; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# Both widths are built, so the tests that need the other build must run.
export KRESL5_REQUIRE_PEERS=1
for preset in win64 win32; do
  ctest --preset "$preset" -j"$(nproc)"
done
