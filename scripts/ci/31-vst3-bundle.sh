#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The VST 3 bundle of the release folder (made by scripts/dist.sh, which the
# Windows step runs): all three libraries present, each exporting exactly its
# entry points, and each loaded from the bundle by the test host of its own
# platform (the Windows ones under Wine).
set -euo pipefail
cd "$(dirname "$0")/../.."
# The whole step runs with one Wine server, stopped when the step ends.
[ -n "${KRESL5_WINE_SESSION:-}" ] || exec bash scripts/wine.sh --session bash scripts/ci/31-vst3-bundle.sh "$@"
dist=build/dist-check
[ -d "$dist/Kresl5.vst3" ] || bash scripts/dist.sh "$dist"
bundle="$dist/Kresl5.vst3"
tests=tests/vst3
bash $tests/check_exports.sh elf nm "$bundle/Contents/x86_64-linux/Kresl5.so" GetPluginFactory ModuleEntry ModuleExit
bash $tests/check_exports.sh pe x86_64-w64-mingw32-objdump "$bundle/Contents/x86_64-win/Kresl5.vst3" \
  GetPluginFactory InitDll ExitDll
bash $tests/check_exports.sh pe i686-w64-mingw32-objdump "$bundle/Contents/x86-win/Kresl5.vst3" \
  GetPluginFactory InitDll ExitDll
for preset in release win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target kresl5-vst3host
done
build/release/tools/vst3host/kresl5-vst3host "$bundle" >/dev/null
bash scripts/wine.sh build/win64/tools/vst3host/kresl5-vst3host.exe "$bundle" >/dev/null
bash scripts/wine.sh build/win32/tools/vst3host/kresl5-vst3host.exe "$bundle" >/dev/null
echo "31-vst3-bundle: the bundle's three libraries load from $bundle"
