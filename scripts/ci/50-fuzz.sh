#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fuzz targets: built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery), the committed seed corpora and
# kept crash cases replayed, then every target fuzzed for a bounded time, as
# many targets side by side as there are cores. Any crash fails the step; its
# input is left under build/fuzz/run/artifacts/ (keep it in
# fuzz/regressions/<target>/ once the fault is mended).
# Usage: bash scripts/ci/50-fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-30}"
export CC=clang CXX=clang++
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"

cmake --preset fuzz
cmake --build --preset fuzz
# Seeds and regressions, once each (CTest runs each target with -runs=0).
ctest --preset fuzz

bin=build/fuzz/fuzz
run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run/artifacts"
# The list the build reads too: every line but blank ones and comments.
mapfile -t targets < <(grep -Ev '^[[:space:]]*(#|$)' fuzz/targets.txt | sed 's/[[:space:]]//g')
# One target per core at a time: each instrumented process holds some hundreds
# of megabytes, so all at once could exhaust a small machine.
slots=$(nproc)
declare -A pids
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do sleep 1; done
  # New inputs go to a scratch copy; the committed corpus stays as it is.
  mkdir -p "$run/corpus/$t"
  dirs=("$run/corpus/$t" "fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/$t-" "${dirs[@]}" >"$run/$t.log" 2>&1 &
  pids[$t]=$!
done

fail=0
for t in "${targets[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/$t.log" | tail -1 || true)"
  executed="$(grep -E '^stat::number_of_executed_units:' "$run/$t.log" | awk '{print $2}' || true)"
  echo "50-fuzz: $t: executions ${executed:-?}; ${done_line:-no final line}"
  if [ "$status" -ne 0 ]; then
    echo "50-fuzz: $t FAILED (exit $status); the end of its log:" >&2
    tail -n 60 "$run/$t.log" >&2
    ls "$run/artifacts" | grep "^$t-" | sed "s|^|50-fuzz: kept input $run/artifacts/|" >&2 || true
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "50-fuzz: ${#targets[@]} targets fuzzed ${seconds}s each, no crash"
exit "$fail"
