#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads a built plug-in DLL's export and import tables, as the Windows loader
# and a host see them, and checks that:
#  - it exports exactly the given entry names (by default the VST 2.4 pair
#    VSTPluginMain and main);
#  - it imports only the system's own DLLs (no MinGW run-time DLLs such as
#    libstdc++-6.dll, libgcc_s_*.dll or libwinpthread-1.dll, which a user's
#    machine does not have).
# Usage: check_pe.sh OBJDUMP FILE.dll [EXPORT...]
set -euo pipefail
objdump=$1
dll=$2
shift 2
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(VSTPluginMain main)
[ -f "$dll" ] || { echo "no such file: $dll" >&2; exit 1; }
dump=$("$objdump" -p "$dll")
fail=0

exports=$(printf '%s\n' "$dump" |
  awk '/^\[Ordinal\/Name Pointer\] Table/{t=1; next} t && /^\t\[/{sub(/^\t\[ *[0-9]+\] /, ""); print; next} t{t=0}' |
  sort)
expected=$(printf '%s\n' "${names[@]}" | sort)
echo "exports: $(echo $exports)"
if [ "$exports" != "$expected" ]; then
  echo "FAIL: the exported names must be exactly: $(echo $expected)" >&2
  fail=1
fi

imports=$(printf '%s\n' "$dump" | awk '/^\tDLL Name: /{print $3}')
echo "imports: $(echo $imports)"
[ -n "$imports" ] || { echo "FAIL: no import table found" >&2; fail=1; }
for name in $imports; do
  lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
  case "$lower" in
    kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | advapi32.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: imports $name, which is not a system DLL" >&2; fail=1 ;;
  esac
done
exit $fail
