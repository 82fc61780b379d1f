#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Windows downloads from the release folder that scripts/dist.sh
# writes:
#   Kresl5-<version>-setup.exe    the installer (NSIS, for 64-bit Windows)
#   Kresl5-<version>-windows.zip  the same files, with README.txt on where
#                                 each one goes, and LICENSE.txt
# Usage: scripts/installers.sh [DIST_DIR [OUT_DIR]]
#   DIST_DIR  what dist.sh wrote (default build/dist-check, made when missing)
#   OUT_DIR   where the two files go (default build/installers)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
dist="$(realpath -m "${1:-build/dist-check}")"
out="$(realpath -m "${2:-build/installers}")"
version="$(sed -n 's/^project(Kresl5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
bash scripts/setup.sh installers >/dev/null
[ -f "$dist/Kresl564.dll" ] || bash scripts/dist.sh "$dist"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="Kresl5-$version-windows"
payload="$work/$name"
crlf() { sed 's/$/\r/'; }

# The parts: id, folder in the zip (and the installer's payload), and where
# the installer puts its files (a folder variable of Kresl5.nsi). "programs"
# (the VST 2.4 factory programs) goes with either VST 2.4 part, "app" (the
# installed read-me and the licence) with every install.
parts=(
  "vst3|VST3|\$Vst3Dir"
  "vst3-presets|VST3 Presets|\$PresetDir"
  "clap|CLAP|\$ClapDir64"
  "vst2|VST2|\$INSTDIR"
  "vst2-32|VST2 32-bit|\$Vst2Dir32"
  "clap-32|CLAP 32-bit|\$ClapDir32"
  "programs|VST2 Presets|\$ProgramDir"
  "app|$work/app|\$AppDir"
)
folder() { local p; for p in "${parts[@]}"; do IFS='|' read -r id dir _ <<<"$p"; [ "$id" = "$1" ] && echo "$payload/$dir"; done; }

mkdir -p "$(folder vst3)/Kresl5.vst3/Contents" "$(folder clap)" "$(folder vst2)" \
         "$(folder vst2-32)" "$(folder clap-32)" "$(folder vst3-presets)" "$(folder programs)" "$work/app"
cp -R "$dist/Kresl5.vst3/Contents/x86_64-win" "$dist/Kresl5.vst3/Contents/x86-win" \
  "$(folder vst3)/Kresl5.vst3/Contents/"
cp "$dist/clap/windows-64/Kresl5.clap" "$(folder clap)/"
cp "$dist/clap/windows-32/Kresl5.clap" "$(folder clap-32)/"
cp "$dist/Kresl564.dll" "$(folder vst2)/"
cp "$dist/Kresl532.dll" "$(folder vst2-32)/"
# Factory presets, when the release folder has them: VST 3 presets go to the
# shared preset folder, the VST 2.4 programs (for both widths) into a folder
# of Kresl5's own.
if [ -d "$dist/presets/vst3" ]; then cp "$dist/presets/vst3"/*.vstpreset "$(folder vst3-presets)/"; fi
if [ -d "$dist/presets/fxp" ]; then cp "$dist/presets/fxp"/*.fxp "$(folder programs)/"; fi
rmdir "$(folder vst3-presets)" "$(folder programs)" 2>/dev/null || true

# The licence, with the notice of the run-time that the Windows files hold:
# in the zip, installed beside the read-me, and on the installer's licence page.
bash scripts/notices.sh --crlf "$payload/LICENSE.txt" mingw-w64
cp "$payload/LICENSE.txt" "$work/app/LICENSE.txt"

# The zip's read-me: where each folder goes when copied by hand.
crlf >"$payload/README.txt" <<TEXT
Kresl5 $version - stereo audio effect for Windows: VST 3, CLAP and VST 2.4
=========================================================================

The installer Kresl5-$version-setup.exe puts these files in place for you
and can remove them again (Settings > Apps). To copy them by hand instead,
put each folder's contents here:

VST3\\Kresl5.vst3          the whole folder into
                          C:\\Program Files\\Common Files\\VST3\\
                          (for 64-bit and 32-bit hosts alike)
CLAP\\Kresl5.clap          C:\\Program Files\\Common Files\\CLAP\\
VST2\\Kresl564.dll         the VST 2.4 plug-in folder your 64-bit hosts scan,
                          often C:\\Program Files\\VSTPlugins\\
VST2 32-bit\\Kresl532.dll  only for 32-bit hosts: their VST 2.4 folder, often
                          C:\\Program Files (x86)\\VSTPlugins\\
CLAP 32-bit\\Kresl5.clap   only for 32-bit hosts:
                          C:\\Program Files (x86)\\Common Files\\CLAP\\
VST3 Presets\\             factory presets, if any, into
                          C:\\ProgramData\\VST3 Presets\\oakenpress\\Kresl5\\
VST2 Presets\\             VST 2.4 factory programs (.fxp), if any: keep them
                          in a folder of their own and load them with your
                          host's "load preset" for the VST 2.4 plug-in

Pick the files that match your host, not Windows: a 64-bit host loads only
64-bit plug-ins, a 32-bit host only 32-bit ones. Then let the host scan its
plug-ins again: the effect appears as "Kresl5" by oakenpress, with the six
controls Kresl, Trim, Square, Bright, Bassis and Output. Settings saved by
one format load in the others where the host allows.

Kresl5 is free software under the MIT licence: see LICENSE.txt, which also
holds the notices of the MinGW-w64 run-time that the files are built with.
TEXT

# The installed read-me: what the installer put where.
crlf >"$work/app/README.txt" <<TEXT
Kresl5 $version - stereo audio effect for Windows: VST 3, CLAP and VST 2.4
=========================================================================

Kresl5 is a stereo effect for grit and lo-fi colour, with six controls:
Kresl, Trim, Square, Bright, Bassis and Output. Your hosts show it as
"Kresl5" by oakenpress. If a host does not list it, let the host scan its
plug-ins again (a rescan; most hosts have it in their plug-in settings).

The installer put the parts you chose here:

VST 3 (64-bit and 32-bit hosts)
    C:\\Program Files\\Common Files\\VST3\\Kresl5.vst3
    its presets in C:\\ProgramData\\VST3 Presets\\oakenpress\\Kresl5
CLAP (64-bit hosts)
    C:\\Program Files\\Common Files\\CLAP\\Kresl5.clap
VST 2.4 (64-bit hosts)
    Kresl564.dll in the VST 2.4 folder you chose
    (C:\\Program Files\\VSTPlugins unless you chose another)
VST 2.4, 32-bit, and CLAP, 32-bit (only if you chose them)
    Kresl532.dll in the 32-bit VST 2.4 folder you chose
    (C:\\Program Files (x86)\\VSTPlugins unless you chose another),
    C:\\Program Files (x86)\\Common Files\\CLAP\\Kresl5.clap
VST 2.4 factory programs (.fxp), with either VST 2.4 part
    C:\\Program Files\\Kresl5\\VST 2.4 presets
    load them with your host's "load preset" for the VST 2.4 plug-in
This read-me, the licence (LICENSE.txt) and the uninstaller
    C:\\Program Files\\Kresl5

Files that were there before the install, under the same names, were left as
they were, and Kresl5's own were not put in their place; the installer's
last page lists them in its details.

To remove Kresl5: Settings > Apps > Kresl5 > Uninstall (or "Programs and
Features" in the Control Panel). The uninstaller removes exactly the files
that the installer put there and that nobody has changed since, and the
folders it made, once they are empty; everything else stays.

Kresl5 is free software under the MIT licence: see LICENSE.txt, which also
holds the notices of the MinGW-w64 run-time that the plug-ins are built with.
TEXT

# The product's icon, for the installer, the uninstaller and the entry in
# the list of installed programs: the SVG drawn at the sizes Windows shows.
for size in 16 24 32 48 256; do
  rsvg-convert -w "$size" -h "$size" packaging/windows/Kresl5.svg -o "$work/icon-$size.png"
done
icotool -c -o "$work/Kresl5.ico" "$work"/icon-{16,24,32,48}.png -r "$work/icon-256.png"
# The welcome and finish pages' picture.
rsvg-convert packaging/windows/welcome.svg -o "$work/welcome.png"
pngtopnm "$work/welcome.png" | ppmtobmp -bpp 24 >"$work/welcome.bmp" 2>/dev/null

# The file list of each part: PutFile for every file, into its folder.
winpath() { sed 's|/|\\|g' <<<"$1"; }
lists="$work/lists"
mkdir -p "$lists"
for p in "${parts[@]}"; do
  IFS='|' read -r id dir to <<<"$p"
  files="$lists/files-$id.nsh"
  : >"$files"
  case "$dir" in /*) src="$dir" ;; *) src="$payload/$dir" ;; esac
  [ -d "$src" ] || continue
  while IFS= read -r f; do
    f="${f#./}"
    sub="$(dirname "$f")" target="$to"
    [ "$sub" = . ] || target="$to\\$(winpath "$sub")"
    echo "!insertmacro PutFile \"$target\" \"$(basename "$f")\" \"$src/$f\"" >>"$files"
  done < <(cd "$src" && find . -type f | sort)
done

mkdir -p "$out"
exe="$out/Kresl5-$version-setup.exe"
zip="$out/$name.zip"
rm -f "$exe" "$zip"
makensis -V2 -NOCD -DVERSION="$version" -DPAYLOAD="$payload" -DLISTS="$lists" \
  -DICON="$work/Kresl5.ico" -DWELCOME="$work/welcome.bmp" -DOUTFILE="$exe" packaging/windows/Kresl5.nsi
(cd "$work" && cmake -E tar cf "$zip" --format=zip "$name")
echo "installers.sh: wrote $exe"
echo "installers.sh: wrote $zip"
