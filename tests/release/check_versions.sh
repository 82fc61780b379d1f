#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every built file that carries the project's version carries the same one,
# read the way its users read it:
#   --clap HOST FILE       the CLAP descriptor, through the CLAP test host
#   --vst3 HOST BUNDLE     the VST 3 class info of both classes, through the
#                          VST 3 test host
#   --lv2 BUNDLE           the LV2 manifest's minor and micro version (released:
#                          minor = 100 * major + 2 * minor, micro = 2 * patch)
#   --plist FILE           the Audio Unit bundle's version strings
#   --renderer PROGRAM     kresl5 --version
#   --deb FILE             the Debian package's Version and file name, and
#                          inside it the LV2 manifest (and, for this machine's
#                          architecture, the CLAP and VST 3 files and the
#                          renderer) with the hosts given before it
#   --named FILE           a download whose name carries the version
#   --windows-installer FILE   its name and its version resource
# Usage: check_versions.sh VERSION [CHECK ARGUMENTS]...
set -euo pipefail
version="$1"
shift
fail=0
checked=0
bad() { echo "check_versions: $*" >&2; fail=1; }
ok() { checked=$((checked + 1)); echo "  $1: $version"; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

clap_host="" vst3_host=""
clap() {
  local out
  out="$("$1" "$2")" || { bad "$1 cannot load $2"; return; }
  if grep -qxF "  version      \"$version\"" <<<"$out"; then ok "$2 (CLAP descriptor)"
  else bad "$2: the CLAP descriptor says $(grep -m1 '^  version ' <<<"$out")"; fi
}
vst3() {
  local out n
  out="$("$1" "$2")" || { bad "$1 cannot load $2"; return; }
  n="$(grep -c "^class [0-9].* version \"$version\" " <<<"$out" || true)"
  if [ "$n" -eq 2 ]; then ok "$2 (VST 3 class info, both classes)"
  else bad "$2: the VST 3 class info says: $(grep '^class ' <<<"$out")"; fi
}
lv2() {
  local triples minor micro
  triples="$(sordi -i turtle -o ntriples "$(realpath "$1")/manifest.ttl" 2>/dev/null)" ||
    { bad "$1/manifest.ttl does not parse"; return; }
  minor="$(sed -n 's|.*lv2core#minorVersion> "\([0-9]*\)".*|\1|p' <<<"$triples")"
  micro="$(sed -n 's|.*lv2core#microVersion> "\([0-9]*\)".*|\1|p' <<<"$triples")"
  if [ -z "$minor" ] || [ -z "$micro" ]; then bad "$1: no lv2:minorVersion and lv2:microVersion in the manifest"; return; fi
  if [ $((minor % 2)) -ne 0 ] || [ $((micro % 2)) -ne 0 ] || [ "$minor" -eq 0 ]; then
    bad "$1: LV2 version $minor.$micro is not a released one"; return
  fi
  local read="$((minor / 100)).$((minor % 100 / 2)).$((micro / 2))"
  if [ "$read" = "$version" ]; then ok "$1 (LV2 $minor.$micro)"
  else bad "$1: LV2 version $minor.$micro reads as $read"; fi
}
plist() {
  local n
  n="$(grep -A1 -E '<key>CFBundle(Short)?VersionString</key>|<key>CFBundleVersion</key>' "$1" |
       grep -c "<string>$version</string>" || true)"
  if [ "$n" -eq 2 ]; then ok "$1 (bundle version strings)"
  else bad "$1: the bundle's version strings are not both $version"; fi
}
renderer() {
  local out
  out="$("$@" --version)" || { bad "$* --version fails"; return; }
  if [ "$out" = "kresl5 $version" ]; then ok "$* --version"; else bad "$* --version says $out"; fi
}
named() {
  case "$(basename "$1")" in
    *"$version"*) [ -s "$1" ] && ok "$1 (name)" || bad "$1 is missing or empty" ;;
    *) bad "$1: the name does not carry $version" ;;
  esac
}
deb() {
  named "$1"
  local v arch root
  v="$(dpkg-deb -f "$1" Version)"
  [ "$v" = "$version" ] && ok "$1 (Version)" || bad "$1: Version $v"
  root="$tmp/$(basename "$1")"
  dpkg-deb -x "$1" "$root"
  lv2 "$root/usr/lib/lv2/Kresl5.lv2"
  arch="$(dpkg-deb -f "$1" Architecture)"
  if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    [ -n "$clap_host" ] && clap "$clap_host" "$root/usr/lib/clap/Kresl5.clap"
    [ -n "$vst3_host" ] && vst3 "$vst3_host" "$root/usr/lib/vst3/Kresl5.vst3"
    renderer "$root/usr/bin/kresl5"
  fi
}
windows_installer() {
  named "$1"
  # NSIS keeps the version resource as UTF-16 text.
  if strings -el "$1" | grep -A1 -x 'ProductVersion' | grep -qxF "$version"; then
    ok "$1 (version resource)"
  else
    bad "$1: the version resource does not say $version"
  fi
}

while [ $# -gt 0 ]; do
  case "$1" in
    --clap) clap_host="$2"; clap "$2" "$3"; shift 3 ;;
    --vst3) vst3_host="$2"; vst3 "$2" "$3"; shift 3 ;;
    --lv2) lv2 "$2"; shift 2 ;;
    --plist) plist "$2"; shift 2 ;;
    --renderer) renderer "$2"; shift 2 ;;
    --deb) deb "$2"; shift 2 ;;
    --named) named "$2"; shift 2 ;;
    --windows-installer) windows_installer "$2"; shift 2 ;;
    *) echo "check_versions: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$checked" -gt 0 ] || [ "$fail" -ne 0 ] || bad "nothing checked"
[ "$fail" -eq 0 ] && echo "check_versions: $checked places carry $version"
exit "$fail"
