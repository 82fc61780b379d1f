#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The renderer beside a plain copy of the same file by sox, on a 10-minute
# 16-bit stereo WAV at 44100 Hz: sox IN OUT, then kresl5 render IN OUT at the
# default setting, then with every stage on, in pairs, one round after
# another in one run. Prints each round's times and ratios to sox, and the
# median ratios. Run by hand:
#   bash bench/render_vs_sox.sh [ROUNDS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"

bash scripts/setup.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target kresl5 engine_bench >/dev/null
kresl5=build/bench/tools/kresl5

work=build/bench/render-vs-sox
mkdir -p "$work"
in="$work/in.wav"
# Pink noise with a sine through it, a little wider on the right.
if [ ! -s "$in" ]; then
  sox -n -r 44100 -b 16 -c 2 "$in" synth 600 pinknoise synth 600 sine mix 440 gain -8
fi
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "input: $(soxi -d "$in") of $(soxi -c "$in") channels, $(soxi -b "$in")-bit, $(soxi -r "$in") Hz"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

all_on=(--kresl 0.6 --trim 0.9 --square 0.3 --bright 0.5 --bassis 0.3 --output 0.8)

# Seconds, with microseconds, that a command takes.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

# Warm the page cache and the programs once.
sox "$in" "$work/sox.wav"
"$kresl5" render "$in" "$work/kresl5.wav" >/dev/null

ratios_default=()
ratios_all=()
printf '%-6s %9s %15s %15s %9s %9s\n' round "sox (s)" "defaults (s)" "all on (s)" "ratio" "ratio on"
for ((r = 1; r <= rounds; r++)); do
  t_sox=$(seconds sox "$in" "$work/sox.wav")
  t_def=$(seconds "$kresl5" render "$in" "$work/kresl5.wav")
  t_all=$(seconds "$kresl5" render "$in" "$work/kresl5-all.wav" "${all_on[@]}")
  q_def=$(awk -v a="$t_def" -v b="$t_sox" 'BEGIN { printf "%.3f", a / b }')
  q_all=$(awk -v a="$t_all" -v b="$t_sox" 'BEGIN { printf "%.3f", a / b }')
  ratios_default+=("$q_def")
  ratios_all+=("$q_all")
  printf '%-6s %9s %15s %15s %9s %9s\n' "$r" "$t_sox" "$t_def" "$t_all" "$q_def" "$q_all"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median ratio to sox, defaults: $(median "${ratios_default[@]}") (target at most 1.3)"
echo "median ratio to sox, every stage on: $(median "${ratios_all[@]}") (target at most 1.6)"
rm -f "$work/sox.wav" "$work/kresl5.wav" "$work/kresl5-all.wav"

# The renders overlap reading, processing and writing, and with every stage on
# they share the engine's work out between those three threads: the engine
# alone on one thread, for comparison.
frames=$(soxi -s "$in")
echo
echo "the engine alone on those $frames frames, float block, each frame loop (the renderer runs the fastest the processor has):"
build/bench/bench/engine_bench --benchmark_filter='^float/(defaults|all)/.*/4096$' \
  --benchmark_min_time=0.2 2>/dev/null |
  awk -v n="$frames" '/^float/ { for (i = 1; i <= NF; ++i) if ($i ~ /^per_frame=/) {
      split($i, kv, "="); ns = kv[2] + 0; printf "  %-28s %6.2f s\n", $1, ns * n / 1e9 } }'

