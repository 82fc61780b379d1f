#!/usr/bin/env bash
# Kresl5 beside two simple effects, measured in one run through the test host,
# then the instruction count per stereo frame of Kresl5's float block under
# callgrind (repeatable on a busy machine). Run by hand:  bash bench/compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target plugin_bench engine_bench Kresl5
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
build/bench/bench/plugin_bench "$@"

frames=200000
echo
echo "instructions per stereo frame, float block, 512-frame blocks (callgrind):"
for config in defaults all; do
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='kresl5::processFloatBlock*' \
    build/bench/bench/plugin_bench --count build/bench/vst/Kresl5.so "$config" "$frames" >/dev/null 2>&1
  total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  rm -f "$out"
  awk -v t="$total" -v f="$frames" -v c="$config" 'BEGIN { printf "  %-9s %.1f\n", c, t / f }'
done
