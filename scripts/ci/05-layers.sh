#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layers of the house: the engine stands on the standard library alone;
# the plug-in core on the engine's public headers and the standard library;
# neither reaches into a plug-in format, a tool or the tests. Each format's
# interface layer (vst/abi, vst3/abi, clap/abi) stands on the standard library
# alone, apart from the core and the engine. Every source and header of each
# is compiled here with nothing but its own include paths, and fails the step
# when it
#   - does not compile that way (it needs a header from elsewhere),
#   - pulls in a project header from outside its own folders (a relative path
#     such as "../../vst/abi/..." or the engine's private headers from the core),
#   - includes a library header that is not part of the standard library
#     (<lv2/...>, <sndfile.h>, <windows.h>, ...); the compilers' intrinsics
#     headers (x86, <arm_neon.h>) are allowed.
# Usage: bash scripts/ci/05-layers.sh [SOURCE_ROOT]   (default: this checkout)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cxx=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "05-layers: $*" >&2; failures=$((failures + 1)); }

# check LAYER "INCLUDE_DIRS" "ALLOWED_DIRS"   (folders relative to the root)
check() {
  local layer=$1 includes=() allowed=() dir file dep n=0
  for dir in $2; do includes+=("-I$root/$dir"); done
  for dir in $3; do allowed+=("$root/$dir/"); done
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    local rel=${file#"$root/"}
    # Library headers: standard C++ names (no extension, no folder) only.
    while IFS= read -r dep; do
      fail "$rel includes <$dep>, which is not a standard library header"
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]*)>.*/\1/p' "$file" |
             grep -Ev '^([a-z_]+|[a-z]*intrin\.h|arm_neon\.h)$' || true)
    # A header is compiled as the one line of a source file that includes it.
    local unit=$file
    if [[ "$file" == *.h ]]; then
      unit="$work/header.cpp"
      printf '#include "%s"\n' "$file" >"$unit"
    fi
    if ! "$cxx" -std=c++17 -c -o "$work/unit.o" -ffp-contract=off -fno-fast-math \
         -Wall -Wextra -Werror "${includes[@]}" \
         -MMD -MT x -MF "$work/deps" "$unit" 2>"$work/errors"; then
      fail "$rel does not compile with only $2 on the include path:"
      sed 's/^/    /' "$work/errors" >&2
      continue
    fi
    # Project headers it pulled in, directly or not: all inside the layer.
    while IFS= read -r dep; do
      dep=$(realpath -m "$dep")
      local inside=0 a
      for a in "${allowed[@]}"; do [[ "$dep" == "$a"* ]] && inside=1; done
      [ "$inside" = 1 ] || fail "$rel reaches outside the $layer: ${dep#"$root/"}"
    done < <(sed -e 's/^x://' -e 's/\\$//' "$work/deps" | tr ' ' '\n' | grep . | tail -n +2 |
             grep -vxF "$file")
  done < <(find "${@:4}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  echo "05-layers: $layer: $n files, each compiled with only its own include paths"
}

# (A folder that is not there is not checked: the check's own test runs it on
# copies of a few folders.)
[ -d "$root/engine" ] && check engine "engine/include" "engine" "$root/engine"
[ -d "$root/core" ] && check core "core/include engine/include" "core engine/include" "$root/core"
for abi in vst/abi vst3/abi clap/abi; do
  [ -d "$root/$abi" ] && check "$abi layer" "$abi" "$abi" "$root/$abi"
done

# No format folder includes from another: every quoted include of a format's
# files names a file of that format, of the core or of the engine, or none in
# the tree at all (a system header), never one that only another format has.
# One pass: every file's path tails (c.h, b/c.h, a/b/c.h) per folder, then
# each include looked up among them.
formats=(vst vst3 clap lv2 au)
present=()
for f in "${formats[@]}" core engine; do [ -d "$root/$f" ] && present+=("$f"); done
while IFS= read -r line; do
  fail "$line"
done < <(
  for f in "${present[@]}"; do
    find "$root/$f" -type f | sed "s|^$root/\(.*\)|$f\t\1|"
  done >"$work/files"
  for f in "${formats[@]}"; do
    [ -d "$root/$f" ] || continue
    find "$root/$f" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
      while IFS= read -r -d '' file; do
        sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' "$file" |
          sed "s|^|$f\t${file#"$root/"}\t|"
      done
  done >"$work/includes"
  awk -F'\t' -v formats="${formats[*]}" '
    FNR == NR {
      n = split($2, part, "/"); tail = part[n]; owns[$1, tail] = 1
      for (i = n - 1; i >= 1; --i) { tail = part[i] "/" tail; owns[$1, tail] = 1 }
      next
    }
    {
      name = $3; sub(/^\.\//, "", name); base = name; sub(/^.*\.\.\//, "", base)
      if (owns[$1, base] || owns["core", name] || owns["engine", name]) next
      k = split(formats, list, " ")
      for (i = 1; i <= k; ++i)
        if (list[i] != $1 && owns[list[i], base])
          printf "%s includes \"%s\" from the %s folder\n", $2, $3, list[i]
    }' "$work/files" "$work/includes"
)
for f in "${formats[@]}"; do
  [ -d "$root/$f" ] && echo "05-layers: $f: no file includes another format's"
done

if [ "$failures" -ne 0 ]; then
  echo "05-layers: $failures faults" >&2
  exit 1
fi
echo "05-layers: the engine, the core and the interface layers include nothing from outside them; no format includes another"
