#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The licence and the notices that a download must carry: Kresl5's licence
# always, and the notice of each other project whose code one of its files
# holds, found in the files themselves:
#   CLI11         its classes' type names (the renderer)
#   MinGW-w64     its run-time's messages and winpthreads' source names
#                 (every Windows binary)
#   libsndfile    its version text in a file that does not load it as a
#                 shared library (linked in: no package does that today, so
#                 there is no notice for it and such a file fails the check)
# Usage: notices.sh NAME FOLDER LICENCE_FILE
#   NAME          the download, for the messages
#   FOLDER        its unpacked files
#   LICENCE_FILE  the file in it that holds the licence and the notices
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
name="$1" folder="$2" licence="$3"
fail() { echo "notices: $name: $*" >&2; exit 1; }
[ -s "$licence" ] || fail "no licence file $licence"
text="$(tr -d '\r' <"$licence")"
holds() { # NOTICE_FILE: the licence file holds its whole text, line ends aside
  local notice
  notice="$(tr -d '\r' <"$1")"
  [[ "$text" == *"$notice"* ]]
}
holds "$repo/LICENSE" || fail "$(basename "$licence") lacks the licence (LICENSE)"
need=()
while IFS= read -r -d '' f; do
  if grep -aqF 'N3CLI5ErrorE' "$f"; then need+=("CLI11.txt:${f#"$folder/"}"); fi
  if grep -aqE 'Mingw-w64 runtime failure|winpthreads' "$f"; then need+=("mingw-w64.txt:${f#"$folder/"}"); fi
  if grep -aqE 'libsndfile-1\.[0-9]' "$f" && ! objdump -p "$f" 2>/dev/null | grep -qE 'NEEDED +libsndfile'; then
    fail "${f#"$folder/"} holds libsndfile, and there is no notice for it"
  fi
done < <(find "$folder" -type f -print0)
checked=()
# (written for the bash 3.2 of macOS too: empty arrays expanded with care)
for n in ${need[@]+"${need[@]}"}; do
  notice="${n%%:*}"
  holds "$repo/packaging/notices/$notice" || fail "$(basename "$licence") lacks the notice $notice, for ${n#*:}"
  checked+=("$notice")
done
found=""
[ ${#checked[@]} -eq 0 ] || found="$(printf '%s\n' "${checked[@]}" | sort -u | tr '\n' ' ')"
echo "notices: $name: the licence${found:+ and the notices }${found% }"
