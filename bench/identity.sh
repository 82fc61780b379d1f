#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that a change leaves every output bit as it was: builds an earlier
# commit (exported into a scratch folder) and the working tree the same way,
# then compares
#   - the engine: every frame loop, float and double, and the one-channel
#     chain over a fixed set of cases (bench/engine_dump.cpp), each loop also
#     against every other;
#   - the renderer, the VST 2.4 plug-in (through the renderer's --plugin) and
#     the LV2 bundle (through lv2apply): a set of settings, float and double,
#     at three sample rates, sample for sample.
# The VST 3, CLAP and Audio Unit builds and the Windows files run the same
# core; their own tests hold their audio to the core's bit for bit.
# Run by hand:
#   bash bench/identity.sh [--baseline-rev REV]   (default: main; JOBS=N builds, default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
rev=main
[ "${1:-}" = "--baseline-rev" ] && rev=$2
scratch=build/identity
rm -rf "$scratch"
mkdir -p "$scratch/before-src" "$scratch/out"
git archive "$rev" | tar -x -C "$scratch/before-src"

build() { # SOURCE BUILD
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRESL5_BUILD_TESTS=OFF \
    -DKRESL5_SKIP="au;vst3;clap;bench" >/dev/null
  cmake --build "$2" -j "${JOBS:-4}" --target kresl5 Kresl5 kresl5_lv2 kresl5_engine >/dev/null
  g++ -O2 -std=c++17 -I"$1/engine/include" bench/engine_dump.cpp \
    "$2/engine/libkresl5_engine.a" -o "$2/engine_dump"
}
build "$scratch/before-src" "$scratch/before"
build . "$scratch/now"
echo "before: $(git rev-parse --short "$rev") $(git log -1 --format=%s "$rev" | cut -c1-70)"
echo "now:    the working tree at $(git rev-parse --short HEAD)"

fail=0
echo
echo "engine (frame loops by number; 'one channel': the one-channel chain):"
"$scratch/before/engine_dump" >"$scratch/out/engine-before.txt"
"$scratch/now/engine_dump" >"$scratch/out/engine-now.txt"
# A loop of the earlier build that this one no longer has must have given the
# bits that this build's loops give.
while read -r line; do
  if grep -qxF "$line" "$scratch/out/engine-now.txt"; then echo "  same     $line"
  elif ! grep -q "^${line% * *} " "$scratch/out/engine-now.txt" &&
       grep -q " $(cut -d' ' -f3- <<<"$line")\$" "$scratch/out/engine-now.txt"; then
    echo "  same     $line (a loop removed since; its bits are this build's)"
  else echo "  DIFFERS  $line"; fail=1; fi
done <"$scratch/out/engine-before.txt"
for kind in float double; do
  n=$(grep " $kind " "$scratch/out/engine-now.txt" | awk '{print $4}' | sort -u | wc -l)
  loops=$(grep -c " $kind " "$scratch/out/engine-now.txt")
  if [ "$n" -eq 1 ]; then echo "  all $loops loops of this build give the same $kind bits"
  else echo "  the loops of this build DIFFER in the $kind block"; fail=1; fi
done

# Inputs: the demo signal (44100 Hz) and a signal at 48000 and 96000 Hz.
python3 - "$scratch/out" <<'EOF'
import math, struct, sys
for rate in (48000, 96000):
    n = rate * 2
    frames = bytearray()
    for i in range(n):
        l = 0.6 * math.sin(0.011 * i) + 0.2 * math.sin(0.29 * i) + (1e-30 if i % 1000 < 50 else 0)
        r = 0.5 * math.cos(0.007 * i) * (0.0 if i % 4000 < 300 else 1.0)
        frames += struct.pack('<ff', l, r)
    head = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(frames), b'WAVE', b'fmt ', 16,
                       3, 2, rate, rate * 8, 8, 32, b'data', len(frames))
    open(f'{sys.argv[1]}/in{rate}.wav', 'wb').write(head + frames)
EOF
# The sample data of a WAV file (the chunks around it may carry a time).
samples() { python3 -c '
import sys
d = open(sys.argv[1], "rb").read(); i = 12
while i < len(d):
    size = int.from_bytes(d[i+4:i+8], "little")
    if d[i:i+4] == b"data": sys.stdout.buffer.write(d[i+8:i+8+size]); break
    i += 8 + size + (size & 1)' "$1"; }
compare() { # LABEL FILE-BEFORE FILE-NOW
  if [ "$(samples "$3" | wc -c)" -eq 0 ]; then echo "  NO OUTPUT: $1"; fail=1
  elif cmp -s <(samples "$2") <(samples "$3"); then same=$((same + 1))
  else echo "  DIFFERS: $1"; fail=1; fi
  total=$((total + 1))
}

settings=("1 1 0 1 0 1" "0.5 1 0 1 0 1" "1 0.5 0 1 0 1" "1 1 0.5 1 0 1" "1 1 0 0.5 0 1"
          "1 1 0 1 0.5 1" "1 1 0 1 0 0.5" "0.5 0.875 0.625 0.5 0.5 0.75" "0.6 0.9 0.3 0.37 0.41 0.8"
          "0 1 1 0 1 0.3")
same=0; total=0
for s in "${settings[@]}"; do
  read -r k t q b a o <<<"$s"
  args=(--kresl "$k" --trim "$t" --square "$q" --bright "$b" --bassis "$a" --output "$o")
  for block in float double; do
    extra=(); [ "$block" = double ] && extra=(--double)
    for input in demo in48000.wav in96000.wav; do
      for side in before now; do
        src=(--demo); [ "$input" != demo ] && src=("$scratch/out/$input")
        "$scratch/$side/tools/kresl5" render "${src[@]}" "$scratch/out/r-$side.wav" \
          --format float "${args[@]}" "${extra[@]}" >/dev/null 2>&1
        "$scratch/$side/tools/kresl5" render "${src[@]}" "$scratch/out/v-$side.wav" \
          --format float --plugin "$scratch/$side/vst/Kresl5.so" "${args[@]}" "${extra[@]}" \
          >/dev/null 2>&1
      done
      compare "renderer $s $block $input" "$scratch/out/r-before.wav" "$scratch/out/r-now.wav"
      compare "VST 2.4 $s $block $input" "$scratch/out/v-before.wav" "$scratch/out/v-now.wav"
    done
  done
  # LV2 through lv2apply (float ports), at the two file rates.
  for input in in48000.wav in96000.wav; do
    for side in before now; do
      LV2_PATH="$PWD/$scratch/$side/lv2" lv2apply -i "$scratch/out/$input" \
        -o "$scratch/out/l-$side.wav" -c kresl "$k" -c trim "$t" -c square "$q" -c bright "$b" \
        -c bassis "$a" -c output "$o" urn:oakenpress:kresl5 >/dev/null 2>&1
    done
    compare "LV2 $s $input" "$scratch/out/l-before.wav" "$scratch/out/l-now.wav"
  done
done
echo
echo "renderer, VST 2.4 and LV2: $same of $total outputs have the same samples"
[ "$fail" -eq 0 ] && echo "every output bit is unchanged" || { echo "SOME OUTPUT DIFFERS"; exit 1; }
