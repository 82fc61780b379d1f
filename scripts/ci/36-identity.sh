#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cross-build identity table: every case of tests/identity/identity_cases.h
# (parameter sets of arbitrary floats, several sample rates, float and double
# blocks, fixed seeds) through the engine's literal reference chain, the
# engine, each build's VST 2.4, CLAP and VST 3 plug-in files (and the Linux
# builds' LV2 libraries, whose ports take the float cases) driven by that
# build's own program, and the renderer, on Linux x86-64 (natively and under
# qemu as processors with SSE2 alone and with AVX, so that each fast loop
# runs), Linux arm64 (qemu), 64-bit and 32-bit Windows (Wine). Every line of
# every build must equal the reference chain's. Reuses the builds of the
# earlier steps where they are there.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The whole step runs with one Wine server, stopped when the step ends.
[ -n "${KRESL5_WINE_SESSION:-}" ] || exec bash scripts/wine.sh --session bash scripts/ci/36-identity.sh "$@"
for preset in release linux-arm64 win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target kresl5-identity Kresl5 Kresl5Clap Kresl5VST3
done
cmake --build --preset release --target kresl5_lv2
cmake --build --preset linux-arm64 --target kresl5_lv2
cmake --build --preset release --target kresl5
cmake --build --preset linux-arm64 --target kresl5

out=build/identity
rm -rf "$out"
mkdir -p "$out"
arm() { qemu-aarch64 -L / "$@"; }
x86=build/release/tests/identity/kresl5-identity
$x86 reference >"$out/reference.txt"
$x86 engine >"$out/linux-x86_64-engine.txt"
$x86 vst build/release/vst/Kresl5.so >"$out/linux-x86_64-vst.txt"
$x86 clap build/release/clap/Kresl5.clap >"$out/linux-x86_64-clap.txt"
$x86 vst3 build/release/vst3/Kresl5.vst3 >"$out/linux-x86_64-vst3.txt"
# The LV2 libraries (float ports: the float cases), compared below with the
# reference chain's float lines.
mkdir -p "$out/lv2"
lv2=build/release/lv2/Kresl5.lv2/Kresl5.so
$x86 lv2 "$lv2" >"$out/lv2/linux-x86_64.txt"
# The same x86-64 files on processors that choose the other fast loop: under
# qemu, SSE2 without AVX (Nehalem: the packed loop) and AVX (qemu's max).
for cpu in Nehalem max; do
  want=1
  [ "$cpu" = max ] && want=2
  got=$(qemu-x86_64 -cpu "$cpu" $x86 loop)
  [ "$got" = "$want" ] || { echo "36-identity: -cpu $cpu runs loop $got, not $want" >&2; exit 1; }
  qemu-x86_64 -cpu "$cpu" $x86 engine >"$out/linux-x86_64-$cpu-engine.txt"
  qemu-x86_64 -cpu "$cpu" $x86 vst build/release/vst/Kresl5.so >"$out/linux-x86_64-$cpu-vst.txt"
  qemu-x86_64 -cpu "$cpu" $x86 clap build/release/clap/Kresl5.clap \
    >"$out/linux-x86_64-$cpu-clap.txt"
  qemu-x86_64 -cpu "$cpu" $x86 vst3 build/release/vst3/Kresl5.vst3 \
    >"$out/linux-x86_64-$cpu-vst3.txt"
  qemu-x86_64 -cpu "$cpu" $x86 lv2 "$lv2" >"$out/lv2/linux-x86_64-$cpu.txt"
done
arm build/linux-arm64/tests/identity/kresl5-identity engine >"$out/linux-arm64-engine.txt"
arm build/linux-arm64/tests/identity/kresl5-identity vst build/linux-arm64/vst/Kresl5.so \
  >"$out/linux-arm64-vst.txt"
arm build/linux-arm64/tests/identity/kresl5-identity clap build/linux-arm64/clap/Kresl5.clap \
  >"$out/linux-arm64-clap.txt"
arm build/linux-arm64/tests/identity/kresl5-identity vst3 build/linux-arm64/vst3/Kresl5.vst3 \
  >"$out/linux-arm64-vst3.txt"
arm build/linux-arm64/tests/identity/kresl5-identity lv2 build/linux-arm64/lv2/Kresl5.lv2/Kresl5.so \
  >"$out/lv2/linux-arm64.txt"
for w in 64 32; do
  bash scripts/wine.sh "build/win$w/tests/identity/kresl5-identity.exe" engine |
    tr -d '\r' >"$out/windows-$w-engine.txt"
  bash scripts/wine.sh "build/win$w/tests/identity/kresl5-identity.exe" vst \
    "build/win$w/vst/Kresl5$w.dll" | tr -d '\r' >"$out/windows-$w-vst.txt"
  bash scripts/wine.sh "build/win$w/tests/identity/kresl5-identity.exe" clap \
    "build/win$w/clap/Kresl5.clap" | tr -d '\r' >"$out/windows-$w-clap.txt"
  bash scripts/wine.sh "build/win$w/tests/identity/kresl5-identity.exe" vst3 \
    "build/win$w/vst3/Kresl5.vst3" | tr -d '\r' >"$out/windows-$w-vst3.txt"
done

# The renderer of each Linux build, case by case on WAV files of the inputs.
mkdir -p "$out/in" "$out/x86_64" "$out/arm64"
$x86 inputs "$out/in"
render() { # render BUILD-RUNNER RENDERER DIR
  local runner="$1" renderer="$2" dir="$3" name rate block k t s b ba o extra
  while read -r name rate block k t s b ba o; do
    extra=(--format float)
    [ "$block" = double ] && extra=(--double --format double)
    $runner "$renderer" render "$out/in/$name.wav" "$dir/$name.wav" --kresl "$k" --trim "$t" \
      --square "$s" --bright "$b" --bassis "$ba" --output "$o" --seeds 4294967255,4294948829 \
      "${extra[@]}" >/dev/null
  done < <($x86 cases)
}
render "" build/release/tools/kresl5 "$out/x86_64"
render arm build/linux-arm64/tools/kresl5 "$out/arm64"
$x86 digest "$out"/x86_64/*.wav >"$out/linux-x86_64-renderer.txt"
$x86 digest "$out"/arm64/*.wav >"$out/linux-arm64-renderer.txt"

fail=0
cases=$(wc -l <"$out/reference.txt")
for f in "$out"/*-*.txt; do
  if ! diff -q <(sort "$out/reference.txt") <(sort "$f") >/dev/null; then
    echo "36-identity: $(basename "$f" .txt) differs from the reference chain:" >&2
    diff <(sort "$out/reference.txt") <(sort "$f") | head -5 >&2
    fail=1
  fi
done
$x86 cases | awk '$3 == "float" { print $1 }' >"$out/float.cases"
awk 'NR == FNR { f[$1]; next } ($1 in f)' "$out/float.cases" "$out/reference.txt" \
  >"$out/reference.float"
for f in "$out"/lv2/*.txt; do
  if ! diff -q <(sort "$out/reference.float") <(sort "$f") >/dev/null; then
    echo "36-identity: LV2 $(basename "$f" .txt) differs from the reference chain:" >&2
    diff <(sort "$out/reference.float") <(sort "$f") | head -5 >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] &&
  echo "36-identity: $cases cases, the same bits from $(ls "$out"/*-*.txt | wc -l) builds and the reference chain;" \
    "the float cases from $(ls "$out"/lv2/*.txt | wc -l) LV2 libraries"
exit "$fail"
