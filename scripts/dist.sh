#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the three VST 2.4 plug-in libraries, the LV2 bundle, the VST 3 bundle
# and the three CLAP plug-in files and gathers them, stripped of debugging information, in
# dist/ with a short README.txt, ready to zip:
#   dist/Kresl564.dll  64-bit Windows
#   dist/Kresl532.dll  32-bit Windows
#   dist/Kresl5.so     Linux (x86-64)
#   dist/Kresl5.lv2/   Linux (x86-64), LV2
#   dist/Kresl5.vst3/  VST 3 bundle: Linux (x86-64), 64-bit and 32-bit Windows
#   dist/clap/windows-64/Kresl5.clap, dist/clap/windows-32/Kresl5.clap,
#   dist/clap/linux-x86_64/Kresl5.clap   the CLAP plug-in, one per platform
#   dist/presets/vst3/*.vstpreset, dist/presets/fxp/*.fxp   the factory presets
#   dist/LICENSE.txt   the licence and the notices of other projects' code in them
# Usage: scripts/dist.sh [OUTPUT_DIR]   (default: dist)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-dist}"
case "$out" in "" | / | . | ..) echo "dist.sh: refusing to replace '$out'" >&2; exit 2 ;; esac

bash scripts/setup.sh windows
for preset in release win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target Kresl5 Kresl5VST3 Kresl5Clap
done
cmake --build --preset release --target kresl5_lv2 kresl5_preset_files

rm -rf "$out"
mkdir -p "$out"
x86_64-w64-mingw32-strip --strip-unneeded -o "$out/Kresl564.dll" build/win64/vst/Kresl564.dll
i686-w64-mingw32-strip --strip-unneeded -o "$out/Kresl532.dll" build/win32/vst/Kresl532.dll
strip --strip-unneeded -o "$out/Kresl5.so" build/release/vst/Kresl5.so
# The LV2 bundle whole, as the build made it (its data files and the
# library), the library stripped.
cp -R build/release/lv2/Kresl5.lv2 "$out/Kresl5.lv2"
strip --strip-unneeded "$out/Kresl5.lv2/Kresl5.so"
[ ! -f "$out/Kresl5.lv2/Kresl5_ui.so" ] || strip --strip-unneeded "$out/Kresl5.lv2/Kresl5_ui.so"
vst3="$out/Kresl5.vst3/Contents"
mkdir -p "$vst3/x86_64-linux" "$vst3/x86_64-win" "$vst3/x86-win"
strip --strip-unneeded -o "$vst3/x86_64-linux/Kresl5.so" \
  build/release/vst3/Kresl5.vst3/Contents/x86_64-linux/Kresl5.so
x86_64-w64-mingw32-strip --strip-unneeded -o "$vst3/x86_64-win/Kresl5.vst3" \
  build/win64/vst3/Kresl5.vst3/Contents/x86_64-win/Kresl5.vst3
i686-w64-mingw32-strip --strip-unneeded -o "$vst3/x86-win/Kresl5.vst3" \
  build/win32/vst3/Kresl5.vst3/Contents/x86-win/Kresl5.vst3
mkdir -p "$out/clap/windows-64" "$out/clap/windows-32" "$out/clap/linux-x86_64"
x86_64-w64-mingw32-strip --strip-unneeded -o "$out/clap/windows-64/Kresl5.clap" build/win64/clap/Kresl5.clap
i686-w64-mingw32-strip --strip-unneeded -o "$out/clap/windows-32/Kresl5.clap" build/win32/clap/Kresl5.clap
strip --strip-unneeded -o "$out/clap/linux-x86_64/Kresl5.clap" build/release/clap/Kresl5.clap
# The factory presets (made by the Linux build; the same files on every
# platform): VST 3 presets and VST 2.4 programs.
mkdir -p "$out/presets/vst3" "$out/presets/fxp"
cp build/release/presets/vst3/*.vstpreset "$out/presets/vst3/"
cp build/release/presets/vst/*.fxp "$out/presets/fxp/"

# The licence, with the notice of the run-time that the Windows files hold.
bash scripts/notices.sh "$out/LICENSE.txt" mingw-w64

cat >"$out/README.txt" <<'TEXT'
Kresl5 - stereo audio effect, VST 2.4, LV2, VST 3 and CLAP plug-in
==================================================================

Pick the file that matches your host (not your system): a 64-bit host loads
only 64-bit plug-ins, a 32-bit host only 32-bit ones.

Kresl564.dll   64-bit Windows hosts
               C:\Program Files\VSTPlugins\
               or the VST 2 plug-in folder set in your host.

Kresl532.dll   32-bit Windows hosts
               C:\Program Files (x86)\VSTPlugins\ on 64-bit Windows,
               C:\Program Files\VSTPlugins\ on 32-bit Windows,
               or the VST 2 plug-in folder set in your host.

Kresl5.so      64-bit Linux hosts
               ~/.vst/ (just for you) or /usr/lib/vst/ (every user),
               or the VST 2 folder your host scans (often listed in VST_PATH;
               Ardour reads LXVST_PATH and its preferences, and does not
               look in ~/.vst unless told to).

Kresl5.lv2/    64-bit Linux LV2 hosts; copy the whole folder
               ~/.lv2/ (just for you) or /usr/lib/lv2/ (every user),
               or a folder listed in LV2_PATH.

Kresl5.vst3/   VST 3 hosts, Linux (x86-64) and Windows (64-bit and 32-bit);
               copy the whole folder
               ~/.vst3/ or /usr/lib/vst3/ on Linux,
               C:\Program Files\Common Files\VST3\ on Windows.

Both Windows files are the same effect and need nothing but Windows itself;
settings saved by one load in the other. Copy the file (for LV2 the whole
folder), then let the host rescan its plug-ins: the effect appears as
"Kresl5" by oakenpress, with the six controls Kresl, Trim, Square, Bright,
Bassis and Output.

CLAP hosts: the clap folder holds the same effect as a CLAP plug-in, one
Kresl5.clap per platform; again pick the one that matches your host.

clap/windows-64/Kresl5.clap   64-bit Windows hosts
                              C:\Program Files\Common Files\CLAP\
clap/windows-32/Kresl5.clap   32-bit Windows hosts
                              C:\Program Files (x86)\Common Files\CLAP\
clap/linux-x86_64/Kresl5.clap 64-bit Linux hosts
                              ~/.clap/ (just for you) or /usr/lib/clap/

It appears as "Kresl5" by oakenpress (id com.oakenpress.kresl5), with the
same six controls.

Factory presets: presets/vst3/*.vstpreset go into the shared VST 3 preset
folder (C:\ProgramData\VST3 Presets\oakenpress\Kresl5\ on Windows,
~/.vst3/presets/oakenpress/Kresl5/ on Linux); presets/fxp/*.fxp are VST 2.4
programs, loaded through the host's "load preset" for the VST 2.4 plug-in.

Kresl5 is free software under the MIT licence: see LICENSE.txt, which also
holds the notices of the MinGW-w64 run-time that the Windows files are built
with.
TEXT
echo "dist.sh: wrote $(cd "$out" && pwd):"
ls -lR "$out"
