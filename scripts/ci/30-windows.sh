#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows deliverables Kresl564.dll and Kresl532.dll, cross-built with
# MinGW-w64, and their tests: the engine's and the plug-in's tests run under
# Wine against each DLL, the DLLs' own checks, audio compared with the Linux
# plug-in's and chunks exchanged between the two widths.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The whole step runs with one Wine server, stopped when the step ends.
[ -n "${KRESL5_WINE_SESSION:-}" ] || exec bash scripts/wine.sh --session bash scripts/ci/30-windows.sh "$@"
# The Linux plug-in's reference output (usually built by the Linux step).
cmake --preset release >/dev/null
cmake --build --preset release --target kresl5_linux_reference kresl5-claphost
for preset in win64 win32; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# Both widths are built, so the tests that need the other build must run.
export KRESL5_REQUIRE_PEERS=1
for preset in win64 win32; do
  ctest --preset "$preset" -j"$(nproc)"
done
# The release folder, from the builds just tested: every file present, the
# stripped DLLs still export and import what they should and load in a host.
bash scripts/dist.sh build/dist-check
for f in Kresl564.dll Kresl532.dll Kresl5.so README.txt clap/windows-64/Kresl5.clap \
         clap/windows-32/Kresl5.clap clap/linux-x86_64/Kresl5.clap; do
  [ -s "build/dist-check/$f" ] || { echo "dist.sh did not write $f" >&2; exit 1; }
done
bash tests/windows/check_pe.sh x86_64-w64-mingw32-objdump build/dist-check/Kresl564.dll
bash tests/windows/check_pe.sh i686-w64-mingw32-objdump build/dist-check/Kresl532.dll
bash scripts/wine.sh build/win64/tools/testhost/kresl5-host.exe build/dist-check/Kresl564.dll >/dev/null
bash scripts/wine.sh build/win32/tools/testhost/kresl5-host.exe build/dist-check/Kresl532.dll >/dev/null
bash tests/windows/check_pe.sh x86_64-w64-mingw32-objdump build/dist-check/clap/windows-64/Kresl5.clap clap_entry
bash tests/windows/check_pe.sh i686-w64-mingw32-objdump build/dist-check/clap/windows-32/Kresl5.clap clap_entry
bash scripts/wine.sh build/win64/tools/claphost/kresl5-claphost.exe \
  build/dist-check/clap/windows-64/Kresl5.clap >/dev/null
bash scripts/wine.sh build/win32/tools/claphost/kresl5-claphost.exe \
  build/dist-check/clap/windows-32/Kresl5.clap >/dev/null
build/release/tools/claphost/kresl5-claphost build/dist-check/clap/linux-x86_64/Kresl5.clap >/dev/null
echo "30-windows: dist/ contents checked"
