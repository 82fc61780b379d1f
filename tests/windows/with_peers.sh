#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows tests that need the output of another build (see
# peer_test.cpp). Exits 77, which CTest reports as skipped, when that build has
# not been made, unless KRESL5_REQUIRE_PEERS=1 (as in CI), which makes it fail.
#
# Usage: with_peers.sh linux  WINE TESTS.exe LINUX_REFERENCE_PROGRAM WORKDIR
#        with_peers.sh chunks WINE TESTS.exe OTHER_WIDTH_TESTS.exe WORKDIR
set -euo pipefail
mode=$1 wine=$2 tests=$3 peer=$4 work=$5

if [ ! -x "$peer" ] && [ ! -f "$peer" ]; then
  echo "not built: $peer"
  if [ "${KRESL5_REQUIRE_PEERS:-0}" = 1 ]; then exit 1; fi
  echo "(build that first; skipped)"
  exit 77
fi
mkdir -p "$work"
unset KRESL5_PLUGIN # each test program loads its own build's DLL

# Runs one test program; at least one test must have run and passed.
run() {
  local out
  out=$("$wine" "$@" 2>&1) || { printf '%s\n' "$out"; return 1; }
  printf '%s\n' "$out"
  grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' <<<"$out" || {
    echo "no test ran: $*" >&2
    return 1
  }
}

case "$mode" in
  linux)
    ref="$work/linux-reference.bin"
    rm -f "$ref"
    "$peer" "$ref"
    KRESL5_REFERENCE="$ref" run "$tests" --gtest_filter='Cases/LinuxReference.*'
    ;;
  chunks)
    rm -f "$work/chunk-this.bin" "$work/chunk-other.bin"
    echo "--- chunk saved by this width, loaded by the other"
    KRESL5_CHUNK_OUT="$work/chunk-this.bin" run "$tests" --gtest_filter=ChunkExchange.Save
    KRESL5_CHUNK_IN="$work/chunk-this.bin" run "$peer" --gtest_filter=ChunkExchange.Load
    echo "--- chunk saved by the other width, loaded by this one"
    KRESL5_CHUNK_OUT="$work/chunk-other.bin" run "$peer" --gtest_filter=ChunkExchange.Save
    KRESL5_CHUNK_IN="$work/chunk-other.bin" run "$tests" --gtest_filter=ChunkExchange.Load
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
