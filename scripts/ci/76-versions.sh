#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One version everywhere: the plug-ins, the renderer and the Audio Unit
# bundle's data of the release build, and the packages the earlier steps made
# (the Debian packages of 35-arm64 and 70-package, the Windows installer and
# zip of 72-installers), each read the way its users read it and compared
# with the version of the top CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target kresl5-claphost kresl5-vst3host kresl5 Kresl5Clap Kresl5VST3 \
  kresl5_lv2 >/dev/null
version="$(sed -n 's/^project(Kresl5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
b=build/release
args=(--clap "$b/tools/claphost/kresl5-claphost" "$b/clap/Kresl5.clap"
      --vst3 "$b/tools/vst3host/kresl5-vst3host" "$b/vst3/Kresl5.vst3"
      --lv2 "$b/lv2/Kresl5.lv2" --plist "$b/au/Info.plist" --renderer "$b/tools/kresl5")
missing=0
for f in "build/package/kresl5_${version}_$(dpkg --print-architecture).deb" \
         "build/package-arm64/kresl5_${version}_arm64.deb"; do
  if [ -f "$f" ]; then args+=(--deb "$f"); else echo "76-versions: no $f (made by an earlier step)" >&2; missing=1; fi
done
if [ -f "build/installers/Kresl5-$version-setup.exe" ]; then
  args+=(--windows-installer "build/installers/Kresl5-$version-setup.exe"
         --named "build/installers/Kresl5-$version-windows.zip")
else
  echo "76-versions: no build/installers/Kresl5-$version-setup.exe (made by 72-installers)" >&2; missing=1
fi
status=0
bash tests/release/check_versions.sh "$version" "${args[@]}" || status=$?
[ "$missing" -eq 0 ] && [ "$status" -eq 0 ] && echo "76-versions: every built file and package carries $version"
[ "$missing" -eq 0 ] && exit "$status"
exit 1
