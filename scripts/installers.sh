#!/usr/bin/env bash
# Makes the Windows downloads from the release folder that scripts/dist.sh
# writes:
#   Kresl5-<version>-setup.exe    the installer (NSIS, for 64-bit Windows)
#   Kresl5-<version>-windows.zip  the same files, with README.txt on where
#                                 each one goes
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

# The parts: id, folder in the zip (and the installer's payload), where the
# installer puts it (the folder variable of Kresl5.nsi), and the variable
# that holds that folder when an earlier install is removed.
parts=(
  "vst3|VST3|\$Vst3Dir|\$Vst3Dir"
  "vst3-presets|VST3 Presets|\$PresetDir|\$PresetDir"
  "clap|CLAP|\$ClapDir64|\$ClapDir64"
  "vst2|VST2|\$INSTDIR|\$OldVst2Dir"
  "vst2-32|VST2 32-bit|\$Vst2Dir32|\$OldVst2Dir32"
  "clap-32|CLAP 32-bit|\$ClapDir32|\$ClapDir32"
)
folder() { local p; for p in "${parts[@]}"; do IFS='|' read -r id dir _ _ <<<"$p"; [ "$id" = "$1" ] && echo "$payload/$dir"; done; }

mkdir -p "$(folder vst3)/Kresl5.vst3/Contents" "$(folder clap)" "$(folder vst2)" \
         "$(folder vst2-32)" "$(folder clap-32)" "$(folder vst3-presets)"
cp -R "$dist/Kresl5.vst3/Contents/x86_64-win" "$dist/Kresl5.vst3/Contents/x86-win" \
  "$(folder vst3)/Kresl5.vst3/Contents/"
cp "$dist/clap/windows-64/Kresl5.clap" "$(folder clap)/"
cp "$dist/clap/windows-32/Kresl5.clap" "$(folder clap-32)/"
cp "$dist/Kresl564.dll" "$(folder vst2)/"
cp "$dist/Kresl532.dll" "$(folder vst2-32)/"
# Factory presets, when the release folder has them: VST 3 presets go to the
# shared preset folder, VST 2.4 program files beside each VST 2.4 plug-in.
if [ -d "$dist/presets/vst3" ]; then cp "$dist/presets/vst3"/*.vstpreset "$(folder vst3-presets)/"; fi
if [ -d "$dist/presets/fxp" ]; then
  cp "$dist/presets/fxp"/*.fxp "$(folder vst2)/"
  cp "$dist/presets/fxp"/*.fxp "$(folder vst2-32)/"
fi

cat >"$payload/README.txt" <<TEXT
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
*.fxp                     VST 2.4 factory programs, if any: beside the .dll

Pick the files that match your host, not Windows: a 64-bit host loads only
64-bit plug-ins, a 32-bit host only 32-bit ones. Then let the host scan its
plug-ins again: the effect appears as "Kresl5" by oakenpress, with the six
controls Kresl, Trim, Square, Bright, Bassis and Output. Settings saved by
one format load in the others where the host allows.
TEXT
rmdir "$(folder vst3-presets)" 2>/dev/null || true

# The file lists of each part: what the installer puts where, and what the
# uninstaller takes away again (files, then the part's own subfolders,
# deepest first; the part's folder itself only when the install made it).
winpath() { sed 's|/|\\|g' <<<"$1"; }
lists="$work/lists"
mkdir -p "$lists"
for p in "${parts[@]}"; do
  IFS='|' read -r id dir to from <<<"$p"
  files="$lists/files-$id.nsh" remove="$lists/remove-$id.nsh"
  : >"$files"
  : >"$remove"
  [ -d "$payload/$dir" ] || continue
  echo "!insertmacro MakeDir \"$to\"" >>"$files"
  while IFS= read -r sub; do
    sub="${sub#./}"
    target="$to"
    [ "$sub" = . ] || target="$to\\$(winpath "$sub")"
    mapfile -t here_files < <(cd "$payload/$dir/$sub" && find . -maxdepth 1 -type f | sort)
    [ ${#here_files[@]} -gt 0 ] || continue
    echo "SetOutPath \"$target\"" >>"$files"
    for f in "${here_files[@]}"; do
      f="${f#./}"
      echo "File \"$payload/$dir/$sub/$f\"" >>"$files"
      rel="$f"; [ "$sub" = . ] || rel="$sub/$f"
      echo "Delete \"$from\\$(winpath "$rel")\"" >>"$remove"
    done
  done < <(cd "$payload/$dir" && find . -type d | sort)
  while IFS= read -r sub; do
    echo "RMDir \"$from\\$(winpath "${sub#./}")\"" >>"$remove"
  done < <(cd "$payload/$dir" && find . -mindepth 1 -type d | sort -r)
done

mkdir -p "$out"
exe="$out/Kresl5-$version-setup.exe"
zip="$out/$name.zip"
rm -f "$exe" "$zip"
makensis -V2 -NOCD -DVERSION="$version" -DPAYLOAD="$payload" -DLISTS="$lists" \
  -DOUTFILE="$exe" packaging/windows/Kresl5.nsi
(cd "$work" && cmake -E tar cf "$zip" --format=zip "$name")
echo "installers.sh: wrote $exe"
echo "installers.sh: wrote $zip"
