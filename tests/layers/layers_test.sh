#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/ci/05-layers.sh against copies of the engine, the core and two
# formats, each with one include that reaches where it must not: every one
# must fail the check, with its own message; the untouched copy must pass.
# Usage: layers_test.sh SOURCE_ROOT
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A copy of the given folders beside stand-ins of a format and a tool header.
fresh() {
  rm -rf "$work/root"
  mkdir -p "$work/root/vst/abi" "$work/root/tools/loader/include"
  for folder in "$@"; do cp -r "$src/$folder" "$work/root/"; done
  echo '#pragma once' >"$work/root/vst/abi/aeffect.h"
  echo '#pragma once' >"$work/root/tools/loader/include/loader.h"
}

fresh engine core vst3 clap
bash "$src/scripts/ci/05-layers.sh" "$work/root" >"$work/out" 2>&1 ||
  { fail "the untouched layers fail the check:"; cat "$work/out"; }

# name | file given the line | the line | expected message
# (the engine and the core are copied for their own cases, two formats for
# the others, and the engine for the case that reaches it)
while IFS='|' read -r name file line message; do
  [ -n "$name" ] || continue
  case "$file" in
    engine/* | core/*) fresh engine core ;;
    clap/abi/*) fresh engine clap ;;
    *) fresh vst3 clap ;;
  esac
  printf '%s\n' "$line" >>"$work/root/$file"
  if bash "$src/scripts/ci/05-layers.sh" "$work/root" >"$work/out" 2>&1; then
    fail "$name: passed"
  elif ! grep -qF -- "$message" "$work/out"; then
    fail "$name: no '$message' in:"
    cat "$work/out"
  fi
done <<'CASES'
engine uses the core|engine/src/engine.cpp|#include "kresl5/core/parameters.h"|engine/src/engine.cpp does not compile
engine reaches a format by a relative path|engine/src/engine.cpp|#include "../../vst/abi/aeffect.h"|reaches outside the engine: vst/abi/aeffect.h
public engine header needs a private one|engine/include/kresl5/engine.h|#include "stages.h"|engine/include/kresl5/engine.h does not compile
core reaches the engine's private headers|core/src/state.cpp|#include "../../engine/src/stages.h"|reaches outside the core: engine/src/stages.h
core reaches a tool|core/src/instance.cpp|#include "../../tools/loader/include/loader.h"|reaches outside the core: tools/loader/include/loader.h
core header takes a library header|core/include/kresl5/core/parameters.h|#include <lv2/core/lv2.h>|includes <lv2/core/lv2.h>, which is not a standard library header
interface layer uses the core|vst3/abi/vst3_abi.h|#include "kresl5/core/parameters.h"|vst3/abi/vst3_abi.h does not compile
interface layer reaches the engine by a relative path|clap/abi/clap_abi.h|#include "../../engine/include/kresl5/parameters.h"|reaches outside the clap/abi layer: engine/include/kresl5/parameters.h
format takes another format's header|clap/src/plugin.cpp|#include "vst3_object.h"|clap/src/plugin.cpp includes "vst3_object.h" from the vst3 folder
format reaches another format by a relative path|vst3/src/module.cpp|#include "../../clap/src/plugin.h"|vst3/src/module.cpp includes "../../clap/src/plugin.h" from the clap folder
CASES

[ "$failures" -eq 0 ] && echo "05-layers: every reach found"
exit $((failures > 0))
