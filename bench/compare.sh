#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kresl5 beside two simple effects, measured in one run through the test host;
# its LV2 build beside the two lo-fi effects in Debian (mda Degrade, Calf
# Crusher), measured in one run through lilv; then the instruction count per
# stereo frame of Kresl5's float block under callgrind (repeatable on a busy
# machine). Run by hand:
#   bash bench/compare.sh [--baseline-rev REV] [plugin_bench options]
# With --baseline-rev, the plug-in is also built from that commit (exported
# into a scratch folder) and measured in the same run with the same settings:
# the table then shows both builds' figures and ratios side by side, and the
# instruction counts of both.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline_rev=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline-rev) baseline_rev=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

bash scripts/setup.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target plugin_bench engine_bench lv2_bench Kresl5

plugins=(build/bench/vst/Kresl5.so)
if [ -n "$baseline_rev" ]; then
  scratch=build/bench-baseline
  rm -rf "$scratch"
  mkdir -p "$scratch/src"
  git archive "$baseline_rev" | tar -x -C "$scratch/src"
  cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKRESL5_BUILD_TESTS=OFF -DKRESL5_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$scratch/build" -j "${JOBS:-4}" --target Kresl5 kresl5_lv2 >/dev/null
  plugins+=("$scratch/build/vst/Kresl5.so")
  args=(--baseline "$scratch/build/vst/Kresl5.so" "${args[@]}")
  echo "baseline: $(git rev-parse --short "$baseline_rev") $(git log -1 --format=%s "$baseline_rev")"
fi
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
build/bench/bench/plugin_bench "${args[@]}"

echo
echo "the LV2 build beside the lo-fi effects, through lilv:"
lv2_args=()
[ -n "$baseline_rev" ] && lv2_args=(--baseline "$scratch/build/lv2/Kresl5.lv2")
build/bench/bench/lv2_bench "${lv2_args[@]}"

echo
echo "the engine alone, float block, each frame loop (portable: channel by channel; packed: both"
echo "channels side by side in 128-bit vectors; avx: the packed loop in the AVX encoding):"
build/bench/bench/engine_bench --benchmark_filter='^float/(defaults|all)/' \
  --benchmark_min_time=0.2 --benchmark_counters_tabular=true 2>/dev/null | grep -E '^(Benchmark|float)'

frames=200000
echo
echo "instructions per stereo frame, float block, 512-frame blocks (callgrind; the avx loop):"
for plugin in "${plugins[@]}"; do
  for config in defaults all; do
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
      --toggle-collect='kresl5::processFloatBlock*' \
      build/bench/bench/plugin_bench --count "$plugin" "$config" "$frames" >/dev/null 2>&1
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    rm -f "$out"
    awk -v t="$total" -v f="$frames" -v c="$config" -v p="$plugin" \
      'BEGIN { printf "  %-9s %7.1f  %s\n", c, t / f, p }'
  done
done
