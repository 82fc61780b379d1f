#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the stereo processing code computes its doubles in SSE2 and not
# in the x87 unit: an x87 result is rounded to 80 bits (or by the precision
# control word) and would not match the 64-bit builds bit for bit.
#
# Disassembles FILE (an object file or a DLL with its symbol table) and, inside
# every function whose name matches FUNCTIONS (an extended regular expression
# on the demangled name) and not EXCLUDE, reports x87 arithmetic and 80-bit
# loads and stores. Allowed, as they move or convert values without rounding
# them differently from SSE2:
#  - loads and stores of floats and doubles (fld, fst, fstp): the 32-bit
#    calling convention returns a float or double in st(0);
#  - exact operations (fabs, fchs, fxch, comparisons, constants 0 and 1);
#  - conversions between 64-bit integers and doubles (fild, fist, fistp,
#    fisttp and the control-word switch to truncation around them), which
#    32-bit x86 has only in the x87 unit, and the addition of a constant from
#    memory that corrects an unsigned 64-bit conversion (2^64 when the top bit
#    is set). Code built with SSE2 doubles uses x87 for nothing else; code
#    built without does its arithmetic there on stack or register operands.
#
# Usage: check_x87.sh OBJDUMP FILE FUNCTIONS EXCLUDE REQUIRED...
# REQUIRED names functions that must be found, so that the check cannot pass
# on a file that does not contain the code at all.
set -euo pipefail
objdump=$1 file=$2 functions=$3 exclude=$4
shift 4
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 1; }

listing=$("$objdump" -d -C --no-show-raw-insn "$file" |
  awk -v want="$functions" -v skip="$exclude" '
    /^[0-9a-f]+ <.*>:$/ {
      fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
      check = (fn ~ want) && !(skip != "" && fn ~ skip)
      if (check) print "FUNCTION " fn
      next
    }
    check && /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t"); insn = part[2]; split(insn, word, " "); m = word[1]
      if (m !~ /^f/) next
      if (m ~ /^(fld[sl]?|fstp?[sl]?|fabs|fchs|fxch|fldz|fld1|fn?stsw|fu?comi?p?|fwait|ffreep?|fnop)$/) next
      if (m ~ /^(fild[sl]?l?|fistp?[sl]?l?|fisttp[sl]?l?|fldcw|fn?stcw)$/) next
      if (m ~ /^fadd[sl]?$/ && word[2] ~ /^0x[0-9a-f]+$/) next
      print "X87 " fn " :: " insn
    }')

found=$(printf '%s\n' "$listing" | sed -n 's/^FUNCTION //p')
bad=$(printf '%s\n' "$listing" | sed -n 's/^X87 //p')
echo "checked $(printf '%s\n' "$found" | grep -c . || true) functions"
fail=0
for name in "$@"; do
  # A here-string, not a pipe: grep -q stops reading at the first match, and
  # under pipefail the writer's broken pipe would count as not found.
  if ! grep -qF -- "$name" <<<"$found"; then
    echo "FAIL: no function matching '$name' in $file" >&2
    fail=1
  fi
done
if [ -n "$bad" ]; then
  echo "FAIL: x87 arithmetic in the stereo path:" >&2
  printf '%s\n' "$bad" >&2
  fail=1
fi
exit $fail
