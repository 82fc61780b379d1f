#!/usr/bin/env bash
# The fused multiply-add unit must define nothing outside its own namespace:
# an inline function compiled there and chosen by the linker for the rest of
# the engine would run its instructions on processors that lack them.
# usage: check_fma_unit.sh NM OBJECT...
set -euo pipefail
nm=$1; shift
for o in "$@"; do
  case "$o" in *stereo_fma*) ;; *) continue ;; esac
  found=1
  stray=$("$nm" -C --defined-only "$o" | awk '$2 ~ /^[TtWwVvDdBbRr]$/ && $3 !~ /^\./' |
          grep -v ' kresl5::fma::' || true)
  if [ -n "$stray" ]; then
    echo "FAIL: $o defines code outside kresl5::fma:"
    echo "$stray"
    exit 1
  fi
done
[ -n "${found:-}" ] || { echo "no fused multiply-add unit among the objects"; exit 1; }
echo "ok"
