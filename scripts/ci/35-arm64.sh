#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Linux on arm64: every Linux deliverable cross-built with Debian's
# g++-aarch64-linux-gnu (the linux-arm64 preset), the engine, core and format
# tests run under qemu-aarch64, the test hosts run on the built files, and the
# Debian package kresl5_<version>_arm64.deb built and checked.
#
# The preset's tests leave out the few that start the target's programs from
# a shell or a pipe, or run this machine's own programs on the target's files
# (the VST 2.4 transcripts, the install checks, the Qtractor scanner, the real
# hosts, the renderer's pipe and other-user cases); the test hosts below run
# the target's programs on the built files instead. The whole sweep of the power function runs on x86-64 only;
# here every significand at a few exponents.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux-arm64
cmake --build --preset linux-arm64
ctest --preset linux-arm64 -j"$(nproc)"

b=build/linux-arm64
# The loader and the C library come from the multiarch libc6:arm64 (see the
# toolchain file).
target() { qemu-aarch64 -L / "$@"; }
fail=0
expect() { # expect WHAT PATTERN TEXT
  grep -q -- "$2" <<<"$3" || { echo "35-arm64: $1" >&2; fail=1; }
}
for f in "$b/vst/Kresl5.so" "$b/lv2/Kresl5.lv2/Kresl5.so" "$b/vst3/Kresl5.vst3/Contents/aarch64-linux/Kresl5.so" \
         "$b/clap/Kresl5.clap" "$b/au/Kresl5AU.so" "$b/tools/kresl5"; do
  expect "$f is not an arm64 file" "ARM aarch64" "$(file -L "$f")"
done

# Each format's test host on its built file.
expect "the VST 2.4 host does not load Kresl5.so" "uniqueID       ksl5" \
  "$(target $b/tools/testhost/kresl5-host $b/vst/Kresl5.so)"
expect "the CLAP host's checks fail" "checks: [0-9]* passed, 0 failed" \
  "$(target $b/tools/claphost/kresl5-claphost $b/clap/Kresl5.clap)"
expect "the VST 3 host does not load the bundle" "state            24 bytes" \
  "$(target $b/tools/vst3host/kresl5-vst3host $b/vst3/Kresl5.vst3)"
# The renderer: the demo through the engine and through the VST 2.4 library.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
target $b/tools/kresl5 render --demo "$tmp/engine.wav" --kresl 0.6 --square 0.3 --seeds 7,11 >/dev/null
target $b/tools/kresl5 render --demo "$tmp/plugin.wav" --kresl 0.6 --square 0.3 \
  --plugin $b/vst/Kresl5.so >/dev/null
[ -s "$tmp/engine.wav" ] && [ -s "$tmp/plugin.wav" ] || { echo "35-arm64: the renderer wrote nothing" >&2; fail=1; }

# The package.
out=build/package-arm64
rm -rf "$out"
cpack --config $b/CPackConfig.cmake -B "$out" >/dev/null
version="$(sed -n 's/^project(Kresl5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
deb="$out/kresl5_${version}_arm64.deb"
[ -f "$deb" ] || { echo "35-arm64: no $deb" >&2; exit 1; }
expect "$deb is not for arm64" "Architecture: arm64" "$(dpkg-deb -I "$deb")"
dpkg-deb -x "$deb" "$tmp/root"
for f in usr/bin/kresl5 usr/lib/vst/Kresl5.so usr/lib/lv2/Kresl5.lv2/Kresl5.so \
         usr/lib/vst3/Kresl5.vst3/Contents/aarch64-linux/Kresl5.so usr/lib/clap/Kresl5.clap; do
  [ -s "$tmp/root/$f" ] || { echo "35-arm64: no /$f in the package" >&2; fail=1; continue; }
  expect "/$f in the package is not an arm64 file" "ARM aarch64" "$(file -L "$tmp/root/$f")"
done
expect "the packaged renderer does not run" "kresl5 $version" "$(target "$tmp/root/usr/bin/kresl5" --version)"
bash tests/install/notices.sh "the arm64 Debian package" "$tmp/root" "$tmp/root/usr/share/doc/kresl5/copyright" || fail=1
[ "$fail" -eq 0 ] && echo "35-arm64: arm64 build tested under qemu; $(basename "$deb") built and checked"
exit "$fail"
