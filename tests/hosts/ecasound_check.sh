#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ecasound, offline from file to file, runs the test signal through the
# built LV2 bundle at 44.1 and 48 kHz with each setting of host_common.sh;
# every output must be `kresl5 render` of the same file with the same seeds,
# sample for sample.
#
# Usage: ecasound_check.sh BUILD WORK
#   BUILD  the release build folder
#   WORK   scratch folder, emptied first; it keeps every input, output,
#          reference and ecasound log for a look after a failure
#
# ecasound creates the plug-in twice (once to find its ports) and runs the
# second instance; with the fixed rand preloaded both draw the same seeds. It
# opens an existing output file for updating, so each output is deleted first.
set -euo pipefail
check=ecasound_check
build="$(cd "$1" && pwd)" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/host_common.sh"
command -v ecasound >/dev/null || { echo "$check: ecasound is not installed (scripts/setup.sh hosts)" >&2; exit 2; }
bundle="$build/lv2/Kresl5.lv2"
[ -d "$bundle" ] || { echo "$check: no LV2 bundle at $bundle" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
export LV2_PATH="$build/lv2" KRESL5_RAND="$rand_values"

# eca_run OUT LOG RATE V1..V6: one ecasound run into OUT (deleted first).
eca_run() {
  local out="$1" log="$2" rate="$3"
  shift 3
  rm -f "$out"
  timed "$log" 60 "[ -s '$out' ]" env LD_PRELOAD="$fixed_rand" \
    ecasound -q -b:1024 -f:f32_le,2,"$rate" -i "$work/in-$rate.wav" -f:f32_le,2,"$rate" -o "$out" \
    -elv2:urn:oakenpress:kresl5,"$(IFS=,; echo "$*")"
}

fail=0
for rate in 44100 48000; do
  # A second and a bit: blocks of 1024 frames and a last, partial one.
  "$sound" signal "$work/in-$rate.wav" "$rate" $((rate + 333))
  for s in "${settings[@]}"; do
    read -ra v <<<"${setting[$s]}"
    out="$work/$s-$rate.wav" ref="$work/$s-$rate.ref.wav"
    host_retry "$s at $rate Hz" eca_run "$out" "$work/$s-$rate.log" "$rate" "${v[@]}"
    reference "$work/in-$rate.wav" "$ref" "${v[@]}"
    if "$sound" same "$out" "$ref" >/dev/null 2>"$work/$s-$rate.compare.log"; then
      echo "$check: $rate Hz, $s: the output is the renderer's"
    else
      cat "$work/$s-$rate.compare.log" >&2
      echo "$check: $rate Hz, $s: the output differs from the renderer's (files in $work)" >&2
      fail=1
    fi
  done
done
echo "$check: $host_runs runs, $host_retried run again after a host failure"
exit "$fail"
