#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The units compiled for an instruction set of their own (AVX, GFNI) must define nothing outside their own namespace: an inline function
# compiled there and chosen by the linker for the rest of the engine would run
# their instructions on processors that lack them.
# usage: check_isa_units.sh NM COUNT OBJECT...   (COUNT: the units this build has)
set -euo pipefail
nm=$1; count=$2; shift 2
declare -A namespace=([stereo_avx]=avx [noise_gfni]=ahead::gfni)
found=0
for o in "$@"; do
  unit=""
  for u in "${!namespace[@]}"; do
    case "$o" in *"$u"*) unit=$u ;; esac
  done
  [ -n "$unit" ] || continue
  found=$((found + 1))
  # nm failing to read the object fails the check.
  symbols=$("$nm" -C --defined-only "$o")
  # Only symbols the linker can choose among units count: global and weak
  # ones (local ones serve their own unit alone), apart from the exception
  # tables' reference to the C++ personality routine, which holds no code.
  stray=$(awk '$2 ~ /^[TWVDBR]$/ && $3 !~ /^\./ && $3 != "DW.ref.__gxx_personality_v0"' \
          <<<"$symbols" | grep -v " kresl5::${namespace[$unit]}::" || true)
  if [ -n "$stray" ]; then
    echo "FAIL: $o defines code outside kresl5::${namespace[$unit]}:"
    echo "$stray"
    exit 1
  fi
done
[ "$found" -eq "$count" ] || { echo "expected $count instruction-set units, found $found"; exit 1; }
echo "ok"
