#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lv2apply, the LV2 host of the system's lilv utilities, renders test signals
# through the built bundle; every output must equal `kresl5 render` of the
# same file with the same control values, bit for bit. Both programs are fresh
# processes that draw the first two values of the C library's generator.
# Usage: lv2apply_check.sh LV2APPLY BUNDLE KRESL5 KRESL5_SOUND WORK_DIR
set -euo pipefail
lv2apply="$1" bundle="$2" kresl5="$3" sound="$4" work="$5"
rm -rf "$work"
mkdir -p "$work"
export LV2_PATH
LV2_PATH="$(dirname "$bundle")"

# rate, then the six control values in parameter order
cases=(
  "44100 1 1 0 1 0 1"
  "48000 0.35 0.8 0.4 0.6 0.3 0.9"
  "96000 0.1 0.5 1 0.2 0.7 0.5"
)
symbols=(kresl trim square bright bassis output)
fail=0
for c in "${cases[@]}"; do
  read -r rate values <<<"$c"
  read -ra v <<<"$values"
  name="${rate}_${values// /_}"
  "$sound" signal "$work/in-$rate.wav" "$rate" 20000
  controls=() options=()
  for i in "${!symbols[@]}"; do
    controls+=(-c "${symbols[$i]}" "${v[$i]}")
    options+=("--${symbols[$i]}" "${v[$i]}")
  done
  "$lv2apply" -i "$work/in-$rate.wav" -o "$work/lv2-$name.wav" "${controls[@]}" urn:oakenpress:kresl5
  "$kresl5" render "$work/in-$rate.wav" "$work/render-$name.wav" "${options[@]}" --format float >/dev/null
  if ! "$sound" same "$work/lv2-$name.wav" "$work/render-$name.wav"; then
    echo "lv2apply_check: $name: lv2apply and kresl5 render differ" >&2
    fail=1
  fi
done
exit "$fail"
