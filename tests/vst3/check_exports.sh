#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a plug-in library exports exactly the given names.
# Usage: check_exports.sh elf|pe TOOL LIBRARY NAME...
#   elf: TOOL is nm; pe: TOOL is the MinGW objdump (export table, and the
#   imports must all be system DLLs).
set -euo pipefail
kind=$1 tool=$2 lib=$3
shift 3
want=$(printf '%s\n' "$@" | sort)
case "$kind" in
  elf)
    got=$("$tool" -D --defined-only "$lib" | awk '$2 ~ /^[TtWDBVu]$/ || NF == 3 {print $3}' | sort) ;;
  pe)
    dump=$("$tool" -p "$lib")
    got=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF; next} t {t=0}' <<<"$dump" | sort)
    bad=$(awk '/^\tDLL Name: / {print tolower($3)}' <<<"$dump" |
          grep -vE '^(kernel32|msvcrt|user32|gdi32|advapi32|ntdll|ucrtbase|api-ms-win-.*)\.dll$' || true)
    if [ -n "$bad" ]; then echo "FAIL: $lib imports $bad"; exit 1; fi ;;
  *) echo "usage: $0 elf|pe TOOL LIBRARY NAME..." >&2; exit 2 ;;
esac
if [ "$got" != "$want" ]; then
  echo "FAIL: $lib exports:"; echo "$got"; echo "expected:"; echo "$want"; exit 1
fi
echo "$lib exports exactly: $(echo $want)"
