#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the licence file that a download carries: Kresl5's licence (LICENSE),
# then the notice of each other project whose code its binaries hold, from
# packaging/notices/.
# Usage: scripts/notices.sh [--crlf] OUTPUT [PART...]
#   --crlf  Windows line ends
#   PART    cli11 (the renderer), mingw-w64 (the Windows plug-ins' run-time)
# tests/install/notices.sh checks that a download holds the notices of what
# its binaries are made of.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
crlf=0
[ "${1:-}" = --crlf ] && { crlf=1; shift; }
[ $# -ge 1 ] || { sed -n '6,8s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out="$1"
shift
{
  cat "$here/LICENSE"
  for part in "$@"; do
    case "$part" in
      cli11) notice=CLI11.txt ;;
      mingw-w64) notice=mingw-w64.txt ;;
      *) echo "notices.sh: unknown part '$part' (cli11, mingw-w64)" >&2; exit 2 ;;
    esac
    printf '\n\n'
    cat "$here/packaging/notices/$notice"
  done
} | if [ "$crlf" -eq 1 ]; then sed 's/$/\r/'; else cat; fi >"$out"
