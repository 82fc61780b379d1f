#!/usr/bin/env bash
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
#     (<lv2/...>, <sndfile.h>, <windows.h>, ...); the x86 intrinsics headers
#     are allowed.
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
             grep -Ev '^([a-z_]+|[a-z]*intrin\.h)$' || true)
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

check engine "engine/include" "engine" "$root/engine"
check core "core/include engine/include" "core engine/include" "$root/core"
for abi in vst/abi vst3/abi clap/abi; do
  [ -d "$root/$abi" ] && check "$abi layer" "$abi" "$abi" "$root/$abi"
done

# No format folder includes from another: every quoted include of a format's
# files names a file of that format, of the core or of the engine, or none in
# the tree at all (a system header), never one that only another format has.
formats=(vst vst3 clap lv2 au)
ownsHeader() { # FOLDER NAME: true when a file under FOLDER ends in /NAME
  [ -d "$root/$1" ] && find "$root/$1" -type f -path "*/$2" -print -quit | grep -q .
}
for format in "${formats[@]}"; do
  [ -d "$root/$format" ] || continue
  n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    rel=${file#"$root/"}
    while IFS= read -r name; do
      name=${name#./}
      ownsHeader "$format" "${name##*../}" && continue
      ownsHeader core "$name" || ownsHeader engine "$name" && continue
      for other in "${formats[@]}"; do
        [ "$other" = "$format" ] && continue
        if ownsHeader "$other" "${name##*../}"; then
          fail "$rel includes \"$name\" from the $other folder"
        fi
      done
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' "$file")
  done < <(find "$root/$format" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  echo "05-layers: $format: $n files, none includes another format's"
done

if [ "$failures" -ne 0 ]; then
  echo "05-layers: $failures faults" >&2
  exit 1
fi
echo "05-layers: the engine, the core and the interface layers include nothing from outside them; no format includes another"
