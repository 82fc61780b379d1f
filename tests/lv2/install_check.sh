#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` with a prefix puts the whole bundle in <prefix>/lib/lv2,
# where lilv finds it.
# Usage: install_check.sh CMAKE BUILD_DIR SCRATCH_DIR LV2INFO
set -euo pipefail
cmake="$1" build="$2" prefix="$3" lv2info="$4"
rm -rf "$prefix"
"$cmake" --install "$build" --component lv2 --prefix "$prefix" >/dev/null
for f in manifest.ttl Kresl5.ttl Kresl5.so; do
  [ -s "$prefix/lib/lv2/Kresl5.lv2/$f" ] || { echo "install_check: no $f in $prefix/lib/lv2/Kresl5.lv2" >&2; exit 1; }
done
info=$(LV2_PATH="$prefix/lib/lv2" "$lv2info" urn:oakenpress:kresl5)
grep -q "Binary: *file://$prefix/lib/lv2/Kresl5.lv2/Kresl5.so" <<<"$info"
echo "install_check: bundle installed in $prefix/lib/lv2 and found there"
